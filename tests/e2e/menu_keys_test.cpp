// Every function key of every menu, pressed in a real terminal, does what its
// menu says: each case starts the program, goes to the menu and presses one key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_menus.h"

namespace {

using namespace e2e;

enum class Effect { SHOW_HELP, TOGGLE_OUTPUT, OPEN_MENU, SET_FIELD, NOTHING, QUIT };

struct KeyCase {
    int menu;
    const char* key;  // tmux key name
    Effect effect;
    int next_menu;           // OPEN_MENU
    const Field* field;      // SET_FIELD
    const char* field_text;  // SET_FIELD: what the field then shows
    const char* setup_key;   // pressed first when the start-up value hides the effect
    const char* setup_text;  // what setup_key makes the field show
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const KeyCase& key_case, std::ostream* out) {
    *out << menu_names[key_case.menu] << " menu, " << key_case.key;
}

KeyCase opens(int menu, const char* key, int next_menu) {
    return {menu, key, Effect::OPEN_MENU, next_menu, nullptr, nullptr, nullptr, nullptr};
}
KeyCase sets(int menu, const char* key, const Field& field, const char* text) {
    return {menu, key, Effect::SET_FIELD, menu, &field, text, nullptr, nullptr};
}
// For keys whose value is already the start-up one: another key changes it first.
KeyCase sets_after(int menu, const char* key, const Field& field, const char* text,
                   const char* setup_key, const char* setup_text) {
    return {menu, key, Effect::SET_FIELD, menu, &field, text, setup_key, setup_text};
}
KeyCase does(int menu, const char* key, Effect effect) {
    return {menu, key, effect, menu, nullptr, nullptr, nullptr, nullptr};
}

// F3 to F10 of each menu; F1, F2 and Esc are added for all seven below.
const std::vector<KeyCase> menu_keys = {
    opens(MAIN, "F3", FREQUENCY),
    opens(MAIN, "F4", WAVEFORM),
    opens(MAIN, "F5", LEVEL),
    opens(MAIN, "F6", MODE),
    does(MAIN, "F7", Effect::NOTHING),
    does(MAIN, "F8", Effect::NOTHING),
    does(MAIN, "F9", Effect::NOTHING),
    does(MAIN, "F10", Effect::QUIT),

    sets(FREQUENCY, "F3", FREQUENCY_FIELD, "1 . 5 0   k H z"),
    sets_after(FREQUENCY, "F4", FREQUENCY_FIELD, "1 . 0 0   k H z", "F3", "1 . 5 0   k H z"),
    sets(FREQUENCY, "F5", FREQUENCY_FIELD, "1 0 . 0    H z "),
    sets(FREQUENCY, "F6", FREQUENCY_FIELD, " 1 0 0     H z "),
    sets_after(FREQUENCY, "F7", FREQUENCY_FIELD, "1 . 0 0   k H z", "F6", " 1 0 0     H z "),
    sets(FREQUENCY, "F8", FREQUENCY_FIELD, "1 0 . 0   k H z"),
    does(FREQUENCY, "F9", Effect::NOTHING),
    opens(FREQUENCY, "F10", MAIN),

    sets_after(WAVEFORM, "F3", WAVEFORM_FIELD, "    S i n e    ", "F4", "  S q u a r e  "),
    sets(WAVEFORM, "F4", WAVEFORM_FIELD, "  S q u a r e  "),
    sets(WAVEFORM, "F5", WAVEFORM_FIELD, "T r i a n g l e"),
    sets(WAVEFORM, "F6", WAVEFORM_FIELD, "  S a w   U p  "),
    sets(WAVEFORM, "F7", WAVEFORM_FIELD, "S a w   D o w n"),
    does(WAVEFORM, "F8", Effect::NOTHING),
    does(WAVEFORM, "F9", Effect::NOTHING),
    opens(WAVEFORM, "F10", MAIN),

    sets_after(LEVEL, "F3", LEVEL_FIELD, "    0   d B m ", "F4", "- 1 0   d B m "),
    sets(LEVEL, "F4", LEVEL_FIELD, "- 1 0   d B m "),
    sets(LEVEL, "F5", LEVEL_FIELD, "- 2 0   d B m "),
    does(LEVEL, "F6", Effect::NOTHING),
    does(LEVEL, "F7", Effect::NOTHING),
    does(LEVEL, "F8", Effect::NOTHING),
    does(LEVEL, "F9", Effect::NOTHING),
    opens(LEVEL, "F10", MAIN),

    sets_after(MODE, "F3", MODE_FIELD, "  Continuous   ", "F4", " Single  Burst "),
    sets(MODE, "F4", MODE_FIELD, " Single  Burst "),
    sets(MODE, "F5", MODE_FIELD, "Repeated  Burst"),
    opens(MODE, "F6", BURST_TIME),
    opens(MODE, "F7", REPEAT_TIME),
    does(MODE, "F8", Effect::NOTHING),
    does(MODE, "F9", Effect::NOTHING),
    opens(MODE, "F10", MAIN),

    // The times are held but never shown: their keys change nothing on the screen.
    does(BURST_TIME, "F3", Effect::NOTHING),
    does(BURST_TIME, "F4", Effect::NOTHING),
    does(BURST_TIME, "F5", Effect::NOTHING),
    does(BURST_TIME, "F6", Effect::NOTHING),
    does(BURST_TIME, "F7", Effect::NOTHING),
    does(BURST_TIME, "F8", Effect::NOTHING),
    does(BURST_TIME, "F9", Effect::NOTHING),
    opens(BURST_TIME, "F10", MODE),

    does(REPEAT_TIME, "F3", Effect::NOTHING),
    does(REPEAT_TIME, "F4", Effect::NOTHING),
    does(REPEAT_TIME, "F5", Effect::NOTHING),
    does(REPEAT_TIME, "F6", Effect::NOTHING),
    does(REPEAT_TIME, "F7", Effect::NOTHING),
    does(REPEAT_TIME, "F8", Effect::NOTHING),
    does(REPEAT_TIME, "F9", Effect::NOTHING),
    opens(REPEAT_TIME, "F10", MODE),
};

// Every menu's keys: F1 and F2 alike in all, Esc doing what F10 does.
std::vector<KeyCase> all_key_cases() {
    std::vector<KeyCase> cases;
    for (int menu = MAIN; menu < MENU_COUNT; ++menu) {
        cases.push_back(does(menu, "F1", Effect::SHOW_HELP));
        cases.push_back(does(menu, "F2", Effect::TOGGLE_OUTPUT));
        for (const KeyCase& key_case : menu_keys) {
            if (key_case.menu != menu) {
                continue;
            }
            cases.push_back(key_case);
            if (std::string(key_case.key) == "F10") {
                cases.push_back(key_case);
                cases.back().key = "Escape";
            }
        }
    }
    return cases;
}

bool indicator_shows(TmuxDriver& tmux, bool output_on) {
    const CellColour colour = output_on ? CellColour{YELLOW, RED} : CellColour{WHITE, GREEN};
    return columns_of_row(tmux, MENU_BAR_ROW, INDICATOR_COLUMN, 7) ==
               (output_on ? STOP_FACE : START_FACE) &&
           cells_have_colour(tmux, MENU_BAR_ROW, INDICATOR_COLUMN, 7, colour);
}

// A key that changes nothing leaves nothing to wait for, so F1 (which may be
// pressed any number of times) follows it until the menu's help page shows;
// F1 is sent again if it came too soon after the key and was discarded with it.
void expect_nothing_changed(TmuxDriver& tmux, int menu) {
    const bool help_shown = TmuxDriver::wait_until(
        [&] {
            tmux.send_keys("F1");
            return TmuxDriver::wait_until([&] { return help_panel_shows(tmux, menu); }, 300ms);
        },
        DEADLINE);
    ASSERT_TRUE(help_shown) << tmux.capture();
    EXPECT_EQ(columns_of_row(tmux, MENU_BAR_ROW, 2, 78), bar_text(menu, false));
    for (const Field& field : all_fields) {
        const std::string start_text = field.start_text;
        EXPECT_EQ(
            columns_of_row(tmux, field.row, field.column, static_cast<int>(start_text.size())),
            start_text);
    }
    EXPECT_TRUE(tmux.program_running());
}

void expect_effect(TmuxDriver& tmux, const KeyCase& key_case) {
    switch (key_case.effect) {
        case Effect::SHOW_HELP:
            EXPECT_TRUE(wait_for_help(tmux, key_case.menu)) << tmux.capture();
            break;
        case Effect::TOGGLE_OUTPUT:
            EXPECT_TRUE(
                TmuxDriver::wait_until([&] { return indicator_shows(tmux, true); }, DEADLINE))
                << tmux.capture(true);
            tmux.send_keys("F2");
            EXPECT_TRUE(
                TmuxDriver::wait_until([&] { return indicator_shows(tmux, false); }, DEADLINE))
                << tmux.capture(true);
            break;
        case Effect::OPEN_MENU:
            EXPECT_TRUE(wait_for_bar(tmux, key_case.next_menu)) << tmux.capture();
            if (key_case.next_menu == BURST_TIME || key_case.next_menu == REPEAT_TIME) {
                expect_nothing_changed(tmux, key_case.next_menu);  // told apart by their help
            }
            break;
        case Effect::SET_FIELD:
            EXPECT_TRUE(wait_for_field(tmux, *key_case.field, key_case.field_text))
                << tmux.capture();
            break;
        case Effect::NOTHING:
            expect_nothing_changed(tmux, key_case.menu);
            break;
        case Effect::QUIT:
            EXPECT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
            break;
    }
}

class EveryMenuKey : public testing::TestWithParam<KeyCase> {};

TEST_P(EveryMenuKey, DoesWhatItsMenuSays) {
    const KeyCase& key_case = GetParam();
    TmuxDriver tmux(test_name());
    open_main_screen(tmux);
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    go_to_menu(tmux, key_case.menu);
    if (key_case.setup_key != nullptr) {
        tmux.send_keys(key_case.setup_key);
        ASSERT_TRUE(wait_for_field(tmux, *key_case.field, key_case.setup_text)) << tmux.capture();
    }
    tmux.send_keys(key_case.key);
    expect_effect(tmux, key_case);
}

INSTANTIATE_TEST_SUITE_P(Program, EveryMenuKey, testing::ValuesIn(all_key_cases()),
                         [](const testing::TestParamInfo<KeyCase>& param_info) {
                             return std::string(menu_names[param_info.param.menu]) +
                                    param_info.param.key;
                         });

}  // namespace
