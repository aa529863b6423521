// The screens in a real terminal: the title text, the main screen, the settings
// boxes as the keys change them, help pages, the Start/Stop indicator, the ways
// between menus, and the title text on a redirected standard output.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_menus.h"
#include "e2e/expected_screens.h"

namespace {

using namespace e2e;

// Fixture for the tests that take no parameter. GoogleTest builds a new object for each test, so
// the driver member and the terminal it works are not shared between them; the parameterised tests
// below make a local driver instead.
class Screens : public testing::Test {
  protected:
    TmuxDriver tmux{test_name()};
};

TEST_F(Screens, TitleTextThenAnyKeyShowsTheMainScreen) {
    ASSERT_TRUE(tmux.start(LPTGEN_BINARY, quiet_environment()));
    // The title must be waited for before the rows are read, or the comparison could see a
    // half-drawn screen. This test starts the program itself because open_main_screen would go
    // past the title.
    ASSERT_TRUE(tmux.wait_for_text("Press any key now to start.", DEADLINE)) << tmux.capture();
    const std::vector<std::string> title = screen_rows(tmux);
    for (size_t row = 0; row < 25; ++row) {
        // Rows 1 to 13 must match the title lines; rows 14 to 25 must be blank, which screen_rows
        // gives as empty strings.
        EXPECT_EQ(title[row], row < 13 ? intro_lines[row] : "") << "row " << row + 1;
    }
    EXPECT_EQ(tmux.cursor(), "0,13");  // column 1 of row 14, below the last line

    tmux.send_keys("x");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    const std::vector<std::string> main_screen = screen_rows(tmux);
    const std::vector<std::string> expected = start_up_main_screen();
    for (size_t row = 0; row < 25; ++row) {
        EXPECT_EQ(main_screen[row], expected[row]) << "row " << row + 1;
    }
}

// A run of cells in one row that share a colour. Row and column count from 1, so {2, 20, 43}
// covers columns 20 to 62 of row 2.
struct ColourRegion {
    int row;
    int first_column;
    int count;
    CellColour colour;
};

// The fixed parts' colours and the values drawn into them.
const ColourRegion main_screen_colours[] = {
    {1, 1, 80, {WHITE, BLUE}},   {2, 2, 18, {WHITE, BLUE}},   {2, 20, 43, {YELLOW, BLUE}},
    {3, 1, 80, {WHITE, BLUE}},   {5, 16, 21, {YELLOW, GREY}}, {6, 19, 15, {WHITE, GREY}},
    {6, 49, 14, {WHITE, GREY}},  {8, 22, 9, {YELLOW, GREY}},  {12, 19, 15, {WHITE, GREY}},
    {12, 49, 15, {WHITE, GREY}}, {14, 53, 4, {YELLOW, GREY}}, {16, 1, 80, {WHITE, GREY}},
    {18, 1, 79, {BLUE, GREY}},   {23, 1, 80, {BLUE, GREY}},   {24, 2, 7, {YELLOW, CYAN}},
    {24, 9, 1, {BLUE, GREY}},    {24, 10, 7, {WHITE, GREEN}}, {24, 34, 7, {YELLOW, BLUE}},
    {24, 66, 7, {YELLOW, CYAN}}, {24, 74, 6, {YELLOW, CYAN}}, {24, 80, 1, {BLUE, GREY}},
    {25, 1, 80, {BLUE, GREY}},
};

TEST_F(Screens, MainScreenColours) {
    open_main_screen(tmux);
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    for (const ColourRegion& region : main_screen_colours) {
        const std::vector<CellColour> cells =
            colours_of_cells(tmux, region.row, region.first_column, region.count);
        for (size_t i = 0; i < cells.size(); ++i) {
            // Cells are compared one by one so that a failure names the exact column: index 3 of
            // the region starting at column 49 is column 52.
            EXPECT_EQ(cells[i], region.colour)
                << "row " << region.row << ", column " << region.first_column + static_cast<int>(i);
        }
    }
}

// A key and what the screen then shows at a place; no key: a check only.
struct Step {
    const char* key;
    int row;
    int column;
    // The padding belongs to the expected text: a menu face is 7 cells, as in "  Up   ". The
    // blanks also catch remains of an older value, as when 1.40 becomes .90 and the first digit
    // has to go.
    const char* text;
};

// Steps run in order in one program started afresh for the case, so each one depends on the menu
// and values left by those before it.
struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

// Screen positions counted from 1. The left boxes hold frequency (upper) and waveform (lower), the
// right ones level (upper) and mode (lower).
constexpr int FIELD_ROW_UPPER = 6, FIELD_ROW_LOWER = 12, LEFT = 19, RIGHT = 49;
// First columns of the F3 and F5 faces in the menu bar. Both time menus are recognised by the same
// F5 face, " x0.1s ".
constexpr int LABEL_F3 = 18, LABEL_F5 = 34;

const Scenario scenarios[] = {
    {"FrequencyUpThreeTimes",
     {{"F3", MENU_BAR_ROW, LABEL_F3, "  Up   "},
      {"F3", FIELD_ROW_UPPER, LEFT, "1 . 5 0   k H z"},
      {"F3", FIELD_ROW_UPPER, LEFT, "2 . 0 0   k H z"},
      {"F3", FIELD_ROW_UPPER, LEFT, "2 . 5 0   k H z"}}},
    // The digits stay through the ranges; x10k caps them at 20 and steps by 1.
    {"RangesCarryTheValue",
     {{"F3", MENU_BAR_ROW, LABEL_F3, "  Up   "},
      {"F3", FIELD_ROW_UPPER, LEFT, "1 . 5 0   k H z"},
      {"F3", FIELD_ROW_UPPER, LEFT, "2 . 0 0   k H z"},
      {"F3", FIELD_ROW_UPPER, LEFT, "2 . 5 0   k H z"},
      {"F5", FIELD_ROW_UPPER, LEFT, "2 5 . 0    H z "},
      {"F6", FIELD_ROW_UPPER, LEFT, " 2 5 0     H z "},
      {"F8", FIELD_ROW_UPPER, LEFT, "2 0 . 0   k H z"},
      {"F4", FIELD_ROW_UPPER, LEFT, "1 9 . 0   k H z"},
      {"F7", FIELD_ROW_UPPER, LEFT, "1 . 9 0   k H z"},
      {"F4", FIELD_ROW_UPPER, LEFT, "1 . 4 0   k H z"},
      {"F4", FIELD_ROW_UPPER, LEFT, "  . 9 0   k H z"}}},
    {"EveryWaveformName",
     {{"F4", MENU_BAR_ROW, LABEL_F3, " Sine  "},
      {"F5", FIELD_ROW_LOWER, LEFT, "T r i a n g l e"},
      {"F6", FIELD_ROW_LOWER, LEFT, "  S a w   U p  "},
      {"F7", FIELD_ROW_LOWER, LEFT, "S a w   D o w n"},
      {"F4", FIELD_ROW_LOWER, LEFT, "  S q u a r e  "},
      {"F3", FIELD_ROW_LOWER, LEFT, "    S i n e    "},
      {"F7", FIELD_ROW_LOWER, LEFT, "S a w   D o w n"},
      {"F10", MENU_BAR_ROW, LABEL_F3, " Freq. "},
      {nullptr, FIELD_ROW_LOWER, LEFT, "S a w   D o w n"}}},
    {"EveryLevelName",
     {{"F5", MENU_BAR_ROW, LABEL_F3, " 0dBm  "},
      {"F5", FIELD_ROW_UPPER, RIGHT, "- 2 0   d B m "},
      {"F4", FIELD_ROW_UPPER, RIGHT, "- 1 0   d B m "},
      {"F3", FIELD_ROW_UPPER, RIGHT, "    0   d B m "}}},
    {"EveryModeName",
     {{"F6", MENU_BAR_ROW, LABEL_F3, " Cont. "},
      {"F5", FIELD_ROW_LOWER, RIGHT, "Repeated  Burst"},
      {"F4", FIELD_ROW_LOWER, RIGHT, " Single  Burst "},
      {"F3", FIELD_ROW_LOWER, RIGHT, "  Continuous   "}}},
    // Esc and F10 lead back the same way: times to mode, the others to main.
    {"EscAndF10Paths",
     {{"F6", MENU_BAR_ROW, LABEL_F3, " Cont. "},
      {"F6", MENU_BAR_ROW, LABEL_F5, " x0.1s "},
      {"Escape", MENU_BAR_ROW, LABEL_F3, " Cont. "},
      {"F7", MENU_BAR_ROW, LABEL_F5, " x0.1s "},
      {"F10", MENU_BAR_ROW, LABEL_F3, " Cont. "},
      {"Escape", MENU_BAR_ROW, LABEL_F3, " Freq. "},
      {"F4", MENU_BAR_ROW, LABEL_F3, " Sine  "},
      {"Escape", MENU_BAR_ROW, LABEL_F3, " Freq. "},
      {"F5", MENU_BAR_ROW, LABEL_F3, " 0dBm  "},
      {"F10", MENU_BAR_ROW, LABEL_F3, " Freq. "},
      {"F3", MENU_BAR_ROW, LABEL_F3, "  Up   "},
      {"Escape", MENU_BAR_ROW, LABEL_F3, " Freq. "}}},
};

class KeysOnTheScreen : public testing::TestWithParam<Scenario> {};

TEST_P(KeysOnTheScreen, EachKeyShowsItsResult) {
    TmuxDriver tmux(test_name());
    open_main_screen(tmux);
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    for (const Step& step : GetParam().steps) {
        // A step without a key looks at the screen as the previous step left it, for instance that
        // the waveform box keeps its value after the return to main.
        if (step.key != nullptr) {
            tmux.send_keys(step.key);
        }
        // Waiting here also paces the keys: the next one is sent only after this result is
        // visible. The first miss ends the case, since later steps would start from the wrong
        // state.
        ASSERT_TRUE(wait_for_cells(tmux, step.row, step.column, step.text))
            << "after " << (step.key ? step.key : "nothing") << ":\n"
            << tmux.capture();
    }
}

// The scenario's name becomes the last part of the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Program, KeysOnTheScreen, testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<Scenario>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The key that leaves each menu.
const char* leaving_key(int menu) {
    // From main the way out leads down into the frequency menu; from the other menus F10 leads
    // back up.
    return menu == MAIN ? "F3" : "F10";
}
// The menu reached by leaving_key from the given one. The time menus go back to mode, not main:
// from REPEAT_TIME, F10 leads to MODE and a second F10 to MAIN.
int menu_left_to(int menu) {
    return menu == MAIN ? FREQUENCY : menu == BURST_TIME || menu == REPEAT_TIME ? MODE : MAIN;
}

// The parameter is the menu's number, which also serves as the index into menu_names.
class HelpInEachMenu : public testing::TestWithParam<int> {};

// F1 shows the menu's page; it stays through F2 and goes with the menu.
TEST_P(HelpInEachMenu, ShownUntilTheMenuChanges) {
    const int menu = GetParam();
    TmuxDriver tmux(test_name());
    open_main_screen(tmux);
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    // The walk starts from the main menu, so its bar has to be up before this call.
    go_to_menu(tmux, menu);
    tmux.send_keys("F1");
    ASSERT_TRUE(wait_for_help(tmux, menu)) << tmux.capture();
    for (int row = HELP_FIRST_ROW; row < HELP_FIRST_ROW + 4; ++row) {
        EXPECT_TRUE(cells_have_colour(tmux, row, 1, 79, {BLUE, GREY})) << "row " << row;
        // Column 80 is checked apart from the other 79 because it has a different foreground
        // colour in these rows.
        EXPECT_TRUE(cells_have_colour(tmux, row, 80, 1, {WHITE, GREY})) << "row " << row;
    }
    // Output is stopped at the start, so the first F2 starts it and the second stops it again; the
    // menu is then left with output off, as it was entered.
    for (const bool output_on : {true, false}) {
        tmux.send_keys("F2");
        ASSERT_TRUE(wait_for_bar(tmux, menu, output_on)) << tmux.capture();
        // The panel is looked at only after the bar has changed, so it is seen as it stands once
        // F2 has been handled.
        EXPECT_TRUE(help_panel_shows(tmux, menu)) << tmux.capture();
    }

    tmux.send_keys(leaving_key(menu));
    ASSERT_TRUE(wait_for_bar(tmux, menu_left_to(menu))) << tmux.capture();
    // No menu has the number -1: it stands for a panel without a help page.
    EXPECT_TRUE(help_panel_shows(tmux, -1)) << tmux.capture();
}

// Range leaves out its end, so the numbers run from 0 to MENU_COUNT - 1. Both bounds must have one
// type, hence the cast.
INSTANTIATE_TEST_SUITE_P(Program, HelpInEachMenu, testing::Range(0, static_cast<int>(MENU_COUNT)),
                         [](const testing::TestParamInfo<int>& param_info) {
                             return std::string(menu_names[param_info.param]);
                         });

// A standard terminal of 80 x 24: everything but the model's last row (the menu
// frame's lower line), the title text first, then every menu with its help.
TEST_F(Screens, At80x24EverythingButTheLastRowIsShown) {
    // The size is set before the start so that the program finds 24 rows from its first drawing
    // on.
    tmux.set_size(80, 24);
    ASSERT_TRUE(tmux.start(LPTGEN_BINARY, quiet_environment()));
    ASSERT_TRUE(tmux.wait_for_text("Press any key now to start.", DEADLINE)) << tmux.capture();
    std::vector<std::string> rows = screen_rows(tmux);
    for (size_t row = 0; row < 24; ++row) {
        EXPECT_EQ(rows[row], row < 13 ? intro_lines[row] : "") << "row " << row + 1;
    }
    tmux.send_keys("x");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    rows = screen_rows(tmux);
    const std::vector<std::string> expected = start_up_main_screen();
    for (size_t row = 0; row < 25; ++row) {
        // The vector still has an entry for row 25 on this smaller terminal; it must be empty,
        // while rows 1 to 24 equal those of the full screen.
        EXPECT_EQ(rows[row], row < 24 ? expected[row] : "") << "row " << row + 1;
    }
    // This is the terminal's bottom right corner, where writing a character can make a terminal
    // wrap and scroll. The cell must still have the colour it has on the taller screen.
    EXPECT_TRUE(cells_have_colour(tmux, 24, 80, 1, {BLUE, GREY}));
    // One program serves all the menus, so each pass has to end in the main menu for the next
    // go_to_menu to start from there.
    for (int menu = MAIN; menu < MENU_COUNT; ++menu) {
        SCOPED_TRACE(menu_names[menu]);
        go_to_menu(tmux, menu);
        tmux.send_keys("F1");
        ASSERT_TRUE(wait_for_help(tmux, menu)) << tmux.capture();
        // The bar is checked again with the help up, since both must fit on the 24 rows together.
        EXPECT_TRUE(wait_for_bar(tmux, menu)) << tmux.capture();
        for (int left = menu; left != MAIN;) {  // back to the main menu
            tmux.send_keys("F10");
            // The target is worked out before the wait because the bar to wait for is that of the
            // menu F10 leads to. BURST_TIME takes two rounds, FREQUENCY one and MAIN none.
            left = menu_left_to(left);
            ASSERT_TRUE(wait_for_bar(tmux, left)) << tmux.capture();
        }
    }
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0);
}

// F2's face names what it does next, in its own colours, whatever the menu.
TEST_F(Screens, StartStopIndicatorFollowsTheOutput) {
    open_main_screen(tmux);
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    // Menu and output state are those expected after the key. The sequence changes menus with
    // output running in both directions, so a newly drawn bar must keep the running face, and it
    // presses F2 in two different menus.
    const struct {
        const char* key;
        int menu;
        bool output_on;
    } steps[] = {{"F2", MAIN, true},      {"F3", FREQUENCY, true}, {"F2", FREQUENCY, false},
                 {"F2", FREQUENCY, true}, {"F10", MAIN, true},     {"F2", MAIN, false}};
    for (const auto& step : steps) {
        tmux.send_keys(step.key);
        ASSERT_TRUE(wait_for_bar(tmux, step.menu, step.output_on)) << "after " << step.key << ":\n"
                                                                   << tmux.capture();
        const CellColour face = step.output_on ? CellColour{YELLOW, RED} : CellColour{WHITE, GREEN};
        EXPECT_TRUE(cells_have_colour(tmux, MENU_BAR_ROW, INDICATOR_COLUMN, 7, face))
            << "after " << step.key;
        // Columns 9 and 17 lie just outside the 7-cell face in columns 10 to 16; its changing
        // colour must not spill onto them.
        EXPECT_TRUE(cells_have_colour(tmux, MENU_BAR_ROW, 9, 1, {BLUE, GREY}));
        EXPECT_TRUE(cells_have_colour(tmux, MENU_BAR_ROW, 17, 1, {BLUE, GREY}));
    }
}

struct QuitCase {
    int menu;
    bool output_on;
};

void PrintTo(const QuitCase& quit, std::ostream* out) {
    *out << menu_names[quit.menu] << " menu" << (quit.output_on ? ", output on" : "");
}

class AltX : public testing::TestWithParam<QuitCase> {};

// Alt-X ends the program from any menu, with output stopped or running.
TEST_P(AltX, QuitsFromAnyMenu) {
    const QuitCase& quit = GetParam();
    TmuxDriver tmux(test_name());
    open_main_screen(tmux);
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    go_to_menu(tmux, quit.menu);
    // The running state is confirmed before Alt-X is sent, so the program really is asked to quit
    // with output on.
    if (quit.output_on) {
        tmux.send_keys("F2");
        ASSERT_TRUE(wait_for_bar(tmux, quit.menu, true)) << tmux.capture();
    }
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
    // The terminal's modes are compared once the exit has been waited for, as the program must
    // have put them back by then.
    EXPECT_EQ(tmux.modes_after(), tmux.modes_before());
}

// The main menu is absent here; the 80 x 24 test quits from it.
const QuitCase quit_cases[] = {{FREQUENCY, false}, {WAVEFORM, false},   {LEVEL, false},
                               {MODE, false},      {BURST_TIME, false}, {REPEAT_TIME, false},
                               {REPEAT_TIME, true}};

INSTANTIATE_TEST_SUITE_P(Program, AltX, testing::ValuesIn(quit_cases),
                         [](const testing::TestParamInfo<QuitCase>& param_info) {
                             // The suffix keeps the two REPEAT_TIME cases apart, as test names
                             // within a suite must differ.
                             return std::string(menu_names[param_info.param.menu]) +
                                    (param_info.param.output_on ? "WhileRunning" : "");
                         });

// Reads the whole file in binary mode, so CR LF pairs stay as written. A file that does not exist
// yet gives an empty string, which lets callers poll before the program has created it.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard output goes to the file; the screen, drawn on the terminal itself,
// stays blank until the key and then shows the main screen as usual.
TEST_F(Screens, RedirectedTitleTextGoesToTheFile) {
    std::string expected;
    for (const char* line : intro_lines) {
        expected += std::string(line) + "\r\n";
    }
    // A fixed byte count, line ends included, checks the expected text itself: a changed title
    // line would otherwise alter the expectation unnoticed.
    ASSERT_EQ(expected.size(), 445u);
    const std::string output = tmux.file("title.txt");
    ASSERT_TRUE(
        tmux.start(std::string(LPTGEN_BINARY) + " > '" + output + "'", quiet_environment()));
    // Equality makes the wait outlast a partly written title, and any extra output would keep it
    // from succeeding.
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return file_text(output) == expected; }, DEADLINE))
        << file_text(output);
    // The program has its own screen up once the terminal is in the alternate screen.
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] { return tmux.output_of("display-message -p -t 0 '#{alternate_on}'") == "1\n"; },
        DEADLINE));
    // Twenty-five empty rows: none of the title may have reached the terminal.
    EXPECT_EQ(screen_rows(tmux), std::vector<std::string>(25)) << tmux.capture();

    tmux.send_keys("x");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    EXPECT_EQ(screen_rows(tmux), start_up_main_screen());
    // The file is read again after the main screen is up, to show that drawing it added nothing to
    // standard output.
    EXPECT_EQ(file_text(output), expected);
}

}  // namespace
