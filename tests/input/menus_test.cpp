/*
 * Checks the menu table cell by cell against a second, hand-written table, then checks the same
 * behaviour with keys typed through the keyboard. The first tests set a known state, run an action
 * or a key code, and compare the globals with what a small model, apply_effect, makes of the state
 * before. The later ones store raw keys, make passes with read_and_dispatch and look at the menu,
 * help panel, output, pending command and quit flag. All of them work on the program's global
 * state, so a test that loops over cases sets it afresh or relies on what the last round left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/menu_table.h"
#include "input_fixture.h"

namespace {

// The fixture resets the program state before and after each test, but not between the rounds of a
// loop inside one.
class MenusTest : public InputTest {};

// One kind for each sort of change an action can make; apply_effect holds the meaning of each.
enum class Kind { help, output, menu, command, quit, none };

// What one cell of the table must do, and the argument fixed for it.
struct Effect {
    // The kind decides how the two numbers are read: first is a page for help, a menu number for
    // menu and a category for command. Only command uses second, as the code; elsewhere both are
    // 0.
    Kind kind;
    int16_t first;
    int16_t second;
};

// The label is compared character for character, so its leading and trailing blanks count.
struct Cell {
    const char* label;
    Effect effect;
};

// The page equals the number of the menu in each row of the table below, so F1 in menu 2 must
// select page 2.
constexpr Effect help(int16_t page) {
    return {Kind::help, page, 0};
}
constexpr Effect menu(int16_t number) {
    return {Kind::menu, number, 0};
}
// Only the posting of the command is expected here; carrying it out is left to
// apply_pending_command.
constexpr Effect command(int16_t category, int16_t code) {
    return {Kind::command, category, code};
}
constexpr Effect QUIT = {Kind::quit, 0, 0};
constexpr Effect NONE = {Kind::none, 0, 0};
// F2 has the same blank label as an unused key, so the label check cannot tell the two apart; only
// the effect does.
constexpr Cell OUTPUT = {"       ", {Kind::output, 0, 0}};
constexpr Cell UNUSED = {"       ", NONE};

// clang-format off
const Cell expected_table[MENU_COUNT][MENU_KEY_COUNT] = {
    {{" Help  ", help(0)}, OUTPUT, {" Freq. ", menu(MENU_FREQUENCY)}, {" Wave. ", menu(MENU_WAVEFORM)},
     {" Level ", menu(MENU_LEVEL)}, {" Mode  ", menu(MENU_MODE)}, UNUSED, UNUSED, UNUSED,
     {" Quit ", QUIT}},
    {{" Help  ", help(1)}, OUTPUT, {"  Up   ", command(CAT_FREQUENCY, CODE_UP)},
     {" Down  ", command(CAT_FREQUENCY, CODE_DOWN)}, {" x10Hz ", command(CAT_FREQUENCY, RANGE_X10HZ)},
     {" x100  ", command(CAT_FREQUENCY, RANGE_X100)}, {" x1kHz ", command(CAT_FREQUENCY, RANGE_X1KHZ)},
     {" x10k  ", command(CAT_FREQUENCY, RANGE_X10K)}, UNUSED, {" Exit ", menu(MENU_MAIN)}},
    {{" Help  ", help(2)}, OUTPUT, {" Sine  ", command(CAT_WAVEFORM, WAVE_SINE)},
     {"  Squ. ", command(CAT_WAVEFORM, WAVE_SQUARE)}, {"  Tri. ", command(CAT_WAVEFORM, WAVE_TRIANGLE)},
     {" SawUp ", command(CAT_WAVEFORM, WAVE_SAW_UP)}, {" SawDn ", command(CAT_WAVEFORM, WAVE_SAW_DOWN)},
     UNUSED, UNUSED, {" Exit ", menu(MENU_MAIN)}},
    {{" Help  ", help(3)}, OUTPUT, {" 0dBm  ", command(CAT_LEVEL, LEVEL_0DBM)},
     {" -10dB ", command(CAT_LEVEL, LEVEL_MINUS10)}, {" -20dB ", command(CAT_LEVEL, LEVEL_MINUS20)},
     UNUSED, UNUSED, UNUSED, UNUSED, {" Exit ", menu(MENU_MAIN)}},
    {{" Help  ", help(4)}, OUTPUT, {" Cont. ", command(CAT_MODE, MODE_CONTINUOUS)},
     {"  One  ", command(CAT_MODE, MODE_ONE_BURST)}, {" Rept. ", command(CAT_MODE, MODE_REPEATED)},
     {" Set B ", menu(MENU_BURST_TIME)}, {" Set R ", menu(MENU_REPEAT_TIME)}, UNUSED, UNUSED,
     {" Exit ", menu(MENU_MAIN)}},
    {{" Help  ", help(5)}, OUTPUT, {"  Up   ", command(CAT_BURST_TIME, CODE_UP)},
     {" Down  ", command(CAT_BURST_TIME, CODE_DOWN)}, {" x0.1s ", command(CAT_BURST_TIME, TRANGE_X0_1S)},
     {"  x1s  ", command(CAT_BURST_TIME, TRANGE_X1S)}, {" x10s  ", command(CAT_BURST_TIME, TRANGE_X10S)},
     UNUSED, UNUSED, {" Exit ", menu(MENU_MODE)}},
    {{" Help  ", help(6)}, OUTPUT, {"  Up   ", command(CAT_REPEAT_TIME, CODE_UP)},
     {" Down  ", command(CAT_REPEAT_TIME, CODE_DOWN)}, {" x0.1s ", command(CAT_REPEAT_TIME, TRANGE_X0_1S)},
     {"  x1s  ", command(CAT_REPEAT_TIME, TRANGE_X1S)}, {" x10s  ", command(CAT_REPEAT_TIME, TRANGE_X10S)},
     UNUSED, UNUSED, {" Exit ", menu(MENU_MODE)}},
};
// clang-format on

// Everything an action may touch.
struct Observed {
    // These are copies of the globals, so a snapshot taken before an action stays as it was while
    // the action runs.
    MenuState menu;
    PendingCommand command;
    uint8_t output_on;
    uint8_t quit;
};

// Must read the same fields that set_state writes and expect_same compares; a field added to one
// needs adding to the others, or its changes go unnoticed.
Observed observe() {
    return {menu_state, pending_command, generator_settings.output_on, quit_requested};
}

// Each field has its own non-fatal check, so one wrong action reports every field it got wrong,
// with the cell named in where.
void expect_same(const Observed& expected, const Observed& actual, const std::string& where) {
    EXPECT_EQ(actual.menu.current_menu, expected.menu.current_menu) << where;
    EXPECT_EQ(actual.menu.help_page, expected.menu.help_page) << where;
    EXPECT_EQ(actual.menu.help_visible, expected.menu.help_visible) << where;
    EXPECT_EQ(actual.command.category, expected.command.category) << where;
    EXPECT_EQ(actual.command.code, expected.command.code) << where;
    EXPECT_EQ(actual.output_on, expected.output_on) << where;
    EXPECT_EQ(actual.quit, expected.quit) << where;
}

// The state the effect must leave, from the state before.
Observed apply_effect(Observed state, const Effect& effect) {
    // The state came in by value, so the changes below leave the caller's snapshot alone and it
    // can still serve as the state before.
    switch (effect.kind) {
        case Kind::help:
            state.menu.help_page = effect.first;
            state.menu.help_visible = 1;
            break;
        case Kind::output:
            // Any value other than 1 becomes 1, so the result is always 0 or 1.
            state.output_on = state.output_on == 1 ? 0 : 1;
            break;
        case Kind::menu:
            state.menu.current_menu = effect.first;
            // A menu change blanks the panel but keeps help_page; the page number left behind is
            // part of the expected state.
            state.menu.help_visible = 0;
            break;
        case Kind::command:
            state.command = PendingCommand{effect.first, effect.second};
            break;
        case Kind::quit:
            state.quit = 1;
            break;
        case Kind::none:
            break;
    }
    return state;
}

void set_state(const Observed& state) {
    menu_state = state.menu;
    pending_command = state.command;
    generator_settings.output_on = state.output_on;
    quit_requested = state.quit;
}

// Starting states chosen so that every effect shows: another help page, shown
// or not, output off or on.
std::vector<Observed> starting_states(int16_t menu_number) {
    // The page must differ from the menu's own, or an F1 that failed to set it would pass. Menu 2
    // starts with page 3, and the last menu, 6, wraps to page 0. The cast is needed because the
    // sum is an int, which the braces below would refuse to narrow.
    const auto other_page = static_cast<int16_t>((menu_number + 1) % MENU_COUNT);
    return {
        {{menu_number, other_page, 0}, NO_PENDING_COMMAND, 0, 0},
        {{menu_number, other_page, 1}, NO_PENDING_COMMAND, 1, 0},
    };
}

// Takes the zero-based index of the key, so index 9 gives F10; a caller that holds a key number
// must subtract 1.
std::string cell_name(int menu_number, int key) {
    return "menu " + std::to_string(menu_number) + ", F" + std::to_string(key + 1);
}

TEST_F(MenusTest, EveryCellHasItsLabelAndAction) {
    for (int16_t m = 0; m < MENU_COUNT; ++m) {
        for (int key = 0; key < MENU_KEY_COUNT; ++key) {
            const Cell& expected = expected_table[m][key];
            const MenuEntry& entry = menus[m].keys[key];
            EXPECT_STREQ(entry.label, expected.label) << cell_name(m, key);
            for (const Observed& before : starting_states(m)) {
                // Set again for every run, since the action before it has changed the globals.
                set_state(before);
                // Called directly, without a key or a dispatch. Unused cells are called too, so
                // they need an action that can be called and does nothing.
                entry.action();
                expect_same(apply_effect(before, expected.effect), observe(), cell_name(m, key));
            }
        }
    }
}

// The bar relies on these widths to keep its cells 8 columns apart.
TEST_F(MenusTest, LabelsAreSevenCharactersAndSixForF10) {
    for (int m = 0; m < MENU_COUNT; ++m) {
        for (int key = 0; key < MENU_KEY_COUNT; ++key) {
            const size_t width = key == MENU_KEY_COUNT - 1 ? 6 : 7;
            EXPECT_EQ(std::strlen(menus[m].keys[key].label), width) << cell_name(m, key);
        }
    }
}

// Only 129 to 138 act; the key index is the code less 129.
TEST_F(MenusTest, DispatchRunsTheCellOfTheCurrentMenu) {
    for (int16_t m = 0; m < MENU_COUNT; ++m) {
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would
        // never end.
        for (int code = 0; code <= 255; ++code) {
            // The second starting state has the panel shown and the output on, so a menu change
            // shows as a blanked panel and F2 as output off.
            const Observed before = starting_states(m)[1];
            set_state(before);
            dispatch_key(static_cast<uint8_t>(code));
            const bool function_key_code = code >= KEY_F1 && code <= KEY_F10;
            // The range test also guards the index: code 131 gives 131 - 129 = 2, the F3 cell,
            // while 128 would give -1. Code 45 must do nothing here, although Alt-X quits when it
            // is read from the keyboard.
            const Effect effect =
                function_key_code ? expected_table[m][code - KEY_F1].effect : NONE;
            expect_same(apply_effect(before, effect), observe(),
                        "menu " + std::to_string(m) + ", code " + std::to_string(code));
        }
    }
}

// Holds a raw key rather than a key number so that Esc and Alt-X can be listed beside the function
// keys.
struct Transition {
    int16_t from;
    RawKey key;
    int16_t to;
    uint8_t quits;
};

// Esc is paired with F10 in each menu because it must act as F10: quit from the main menu, go one
// level up elsewhere. Alt-X quits from where it is and leaves the menu unchanged.
const Transition transitions[] = {
    {MENU_MAIN, function_key(3), MENU_FREQUENCY, 0},
    {MENU_MAIN, function_key(4), MENU_WAVEFORM, 0},
    {MENU_MAIN, function_key(5), MENU_LEVEL, 0},
    {MENU_MAIN, function_key(6), MENU_MODE, 0},
    {MENU_MAIN, function_key(10), MENU_MAIN, 1},
    {MENU_MAIN, KEY_ESC, MENU_MAIN, 1},
    {MENU_FREQUENCY, function_key(10), MENU_MAIN, 0},
    {MENU_FREQUENCY, KEY_ESC, MENU_MAIN, 0},
    {MENU_WAVEFORM, function_key(10), MENU_MAIN, 0},
    {MENU_WAVEFORM, KEY_ESC, MENU_MAIN, 0},
    {MENU_LEVEL, function_key(10), MENU_MAIN, 0},
    {MENU_LEVEL, KEY_ESC, MENU_MAIN, 0},
    {MENU_LEVEL, function_key(6), MENU_LEVEL, 0},
    {MENU_MODE, function_key(10), MENU_MAIN, 0},
    {MENU_MODE, KEY_ESC, MENU_MAIN, 0},
    {MENU_MODE, function_key(6), MENU_BURST_TIME, 0},
    {MENU_MODE, function_key(7), MENU_REPEAT_TIME, 0},
    {MENU_BURST_TIME, function_key(10), MENU_MODE, 0},
    {MENU_BURST_TIME, KEY_ESC, MENU_MODE, 0},
    {MENU_REPEAT_TIME, function_key(10), MENU_MODE, 0},
    {MENU_REPEAT_TIME, KEY_ESC, MENU_MODE, 0},
    {MENU_MAIN, KEY_ALT_X, MENU_MAIN, 1},
    {MENU_FREQUENCY, KEY_ALT_X, MENU_FREQUENCY, 1},
    {MENU_BURST_TIME, KEY_ALT_X, MENU_BURST_TIME, 1},
    {MENU_REPEAT_TIME, KEY_ALT_X, MENU_REPEAT_TIME, 1},
};

// Through the keyboard, as a pass reads it.
TEST_F(MenusTest, MenuTransitions) {
    for (const Transition& t : transitions) {
        // Clears the quit flag a former row may have set; no later key takes it back, so the next
        // row would fail.
        reset_program_state();
        menu_state.current_menu = t.from;
        store_keys({t.key});
        read_and_dispatch();
        const std::string where = "from menu " + std::to_string(t.from) + ", scan code " +
                                  std::to_string(t.key.scan_code);
        EXPECT_EQ(menu_state.current_menu, t.to) << where;
        EXPECT_EQ(quit_requested, t.quits) << where;
    }
}

// Keys without a function: no menu, help, output or command change.
TEST_F(MenusTest, UnusedKeysDoNothing) {
    // These are key numbers as printed on the keys, not indexes, one list per menu in menu order.
    // They must match the UNUSED cells of expected_table.
    const std::vector<int> unused_keys[MENU_COUNT] = {{7, 8, 9}, {9},    {8, 9}, {6, 7, 8, 9},
                                                      {8, 9},    {8, 9}, {8, 9}};
    for (int16_t m = 0; m < MENU_COUNT; ++m) {
        for (int key : unused_keys[m]) {
            const Observed before = starting_states(m)[1];
            set_state(before);
            store_keys({function_key(key)});
            read_and_dispatch();
            expect_same(before, observe(), cell_name(m, key - 1));
        }
    }
}

// The fields of after are the menu, the help page and whether the panel is shown.
struct HelpScenario {
    const char* name;
    int16_t menu;
    std::vector<int> keys;
    MenuState after;
};

// In the scenario 6, 1, 10 from the mode menu, F6 opens the burst time menu, F1 shows page 5, and
// F10 goes back to the mode menu and blanks the panel, leaving {MENU_MODE, 5, 0}.
const HelpScenario help_scenarios[] = {
    {"F1 shows the page of its menu", MENU_WAVEFORM, {1}, {MENU_WAVEFORM, 2, 1}},
    {"F1 twice is no toggle", MENU_MAIN, {1, 1}, {MENU_MAIN, 0, 1}},
    {"a menu change blanks it", MENU_MAIN, {1, 3}, {MENU_FREQUENCY, 0, 0}},
    {"it stays through a command", MENU_FREQUENCY, {1, 3}, {MENU_FREQUENCY, 1, 1}},
    {"it stays through F2", MENU_MODE, {1, 2, 2}, {MENU_MODE, 4, 1}},
    {"it stays through unused keys", MENU_LEVEL, {1, 6, 9}, {MENU_LEVEL, 3, 1}},
    {"coming back does not bring it back", MENU_MAIN, {1, 3, 10}, {MENU_MAIN, 0, 0}},
    {"a sub-menu's page, then its exit", MENU_MODE, {6, 1, 10}, {MENU_MODE, 5, 0}},
    {"F1 after coming back", MENU_MODE, {7, 10, 1}, {MENU_MODE, 4, 1}},
};

// One key a pass, as the operator types them.
TEST_F(MenusTest, HelpPanelState) {
    for (const HelpScenario& s : help_scenarios) {
        reset_program_state();
        menu_state.current_menu = s.menu;
        for (int key : s.keys) {
            // Stored one at a time because a pass discards whatever was typed behind its first
            // key.
            store_keys({function_key(key)});
            read_and_dispatch();
            // The panel must survive the command being carried out, not just its posting.
            apply_pending_command();
        }
        EXPECT_EQ(menu_state.current_menu, s.after.current_menu) << s.name;
        EXPECT_EQ(menu_state.help_page, s.after.help_page) << s.name;
        EXPECT_EQ(menu_state.help_visible, s.after.help_visible) << s.name;
    }
}

TEST_F(MenusTest, F2TogglesOutputInEveryMenu) {
    for (int16_t m = 0; m < MENU_COUNT; ++m) {
        menu_state = MenuState{m, m, 1};
        // Output is off after the reset, so the first F2 turns it on. The even number of presses
        // leaves it off again, which the next menu's round relies on.
        for (int expected : {1, 0, 1, 0}) {
            store_keys({function_key(2)});
            read_and_dispatch();
            EXPECT_EQ(generator_settings.output_on, expected) << "menu " << m;
        }
        EXPECT_EQ(menu_state.current_menu, m);
        EXPECT_EQ(menu_state.help_visible, 1);
    }
}

// Type-ahead is gone after the pass, so only the first command is posted.
TEST_F(MenusTest, OnePassPostsAtMostOneCommand) {
    menu_state.current_menu = MENU_FREQUENCY;
    // F3 is Up in this menu. Had Esc acted as well, the menu would be the main one; had F4 or F8
    // acted, the code posted would differ.
    store_keys({function_key(3), function_key(4), function_key(8), KEY_ESC});
    read_and_dispatch();
    EXPECT_EQ(pending_command.category, CAT_FREQUENCY);
    EXPECT_EQ(pending_command.code, CODE_UP);
    EXPECT_EQ(menu_state.current_menu, MENU_FREQUENCY);
    apply_pending_command();
    read_and_dispatch();
    EXPECT_EQ(pending_command.category, CAT_NONE) << "a pass without a key posts nothing";
    // The value one Up gives from the initial settings; a second step would have moved it further.
    EXPECT_EQ(generator_settings.freq_value, 15);
}

// A run ended for a reason of the program's own: the pass that finds no key
// acts on it; a pass with a key acts on the key alone and leaves the reason
// for the pass after.
TEST_F(MenusTest, APassWithoutAKeyActsOnTheReasonARunEnded) {
    menu_state.current_menu = MENU_FREQUENCY;
    end_run_for(RUN_END_WRITE_FAILED);
    // F3 posts a command here, which shows that the key was acted on while the reason waited.
    store_keys({function_key(3)});
    read_and_dispatch();
    EXPECT_EQ(pending_command.category, CAT_FREQUENCY);
    EXPECT_EQ(quit_requested, 0);
    EXPECT_TRUE(run_end_pending());
    read_and_dispatch();
    EXPECT_EQ(quit_requested, 1);
    // Acting on the reason also uses it up, so it is no longer pending once the quit is requested.
    EXPECT_FALSE(run_end_pending());
}

// The title screen's last step leaves the main menu with the panel blank.
TEST_F(MenusTest, OpenMainMenuForTheTitleScreen) {
    // Starts from another menu with its help shown, so that both changes are visible.
    menu_state = MenuState{MENU_REPEAT_TIME, MENU_REPEAT_TIME, 1};
    open_menu<MENU_MAIN>();
    EXPECT_EQ(menu_state.current_menu, MENU_MAIN);
    EXPECT_EQ(menu_state.help_visible, 0);
    // Opening a menu leaves the page number alone; only the visible flag blanks the panel.
    EXPECT_EQ(menu_state.help_page, MENU_REPEAT_TIME);
}

}  // namespace
