/*
 * Checks the title screen: the lengths of its texts, what is visible while it waits for a key, the
 * layout it leaves behind and which key codes it takes. The wait is over by the time
 * show_title_screen returns, so tests install look_then_press_space with set_key_wait beforehand;
 * it copies the screen and cursor into the shared snapshot and then stores the key that ends the
 * wait. A key stored before the call ends the wait without that function running.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "golden_check.h"
#include "input/key_reader.h"
#include "screen_fixture.h"
#include "screen_rows.h"

namespace {

// What the screen showed while the title screen waited for its key.
struct WaitSnapshot {
    // Counts the runs of look_then_press_space; 0 means that the title screen never had to wait
    // and the other members hold nothing.
    int waits;
    ScreenRows screen;
    int cursor_column;
    int cursor_row;
    bool all_cells_blank;
};

WaitSnapshot snapshot;

bool every_cell_blank_grey_on_black() {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const ConsoleCell& cell = console_cell(column, row);
            if (cell.character != ' ' || cell.attribute != DEFAULT_ATTRIBUTE) {
                return false;
            }
        }
    }
    return true;
}

// Stands in for the operator: looks at the waiting screen, then presses a key.
void look_then_press_space() {
    // Only the first wait is recorded. A later one adds to the count and stores another key, but
    // leaves the first picture alone.
    if (snapshot.waits++ == 0) {
        snapshot.screen = render_screen();
        snapshot.cursor_column = text_console.cursor_column;
        snapshot.cursor_row = text_console.cursor_row;
        snapshot.all_cells_blank = every_cell_blank_grey_on_black();
    }
    store_key(' ', 0x39);
}

class TitleScreenTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The snapshot outlives a single test. With a count left over from an earlier one,
        // look_then_press_space would record nothing and the checks would read the old screen.
        snapshot = WaitSnapshot{};
    }
};

struct TextLength {
    const char* name;
    const char* text;
    size_t length;
};

TEST_F(TitleScreenTest, TextsHaveTheirLengths) {
    const TextLength cases[] = {
        {"intro_text", intro_text, 445},
        {"frame_text", frame_text, 241},
        {"corner_text", corner_text, 1},
        {"title_text", title_text, 43},
        {"upper_boxes_text", upper_boxes_text, 324},
        {"lower_boxes_text", lower_boxes_text, 324},
        {"rule_text", rule_text, 81},
    };
    // The lengths are those of strlen, so a CR and an LF count as one character each and the
    // closing null is left out.
    for (const TextLength& c : cases) {
        EXPECT_EQ(std::strlen(c.text), c.length) << c.name;
    }
}

TEST_F(TitleScreenTest, IntroLinesEndInCrLfWithoutTrailingBlanks) {
    const std::string intro = intro_text;
    int lines = 0;
    // Each round consumes one line and its CR LF, so the loop ends properly only if the text
    // closes with that pair; a tail without it stops the test at the ASSERT.
    for (size_t start = 0; start < intro.size(); ++lines) {
        const size_t end = intro.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "line " << lines + 1 << " lacks its CR LF";
        const std::string line = intro.substr(start, end - start);
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "line " << lines + 1;
        // The search stops at the first CR LF pair, so a CR or LF found inside the line is one
        // without its partner.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "line " << lines + 1;
        start = end + 2;
    }
    EXPECT_EQ(lines, 13);
}

// Rows 3 to 13 hold the text, in the colours of the cleared screen, and the
// cursor waits below it.
TEST_F(TitleScreenTest, IntroTextIsOnTheScreenDuringTheWait) {
    set_key_wait(look_then_press_space);
    show_title_screen();
    ASSERT_GE(snapshot.waits, 1);
    EXPECT_EQ(snapshot.cursor_column, 1);
    EXPECT_EQ(snapshot.cursor_row, 14);
    check_golden("title_wait.txt", snapshot.screen);
    // Index 2 is row 3, because the rendering starts at row 1. Leading blanks are one byte each,
    // so offset 15 means column 16.
    EXPECT_EQ(snapshot.screen.text[2].find_first_not_of(' '), 15u);
    EXPECT_EQ(snapshot.screen.text[12].find_first_not_of(' '), 24u);
}

TEST_F(TitleScreenTest, KeyAlreadyWaitingEndsTheWaitAtOnce) {
    store_key('q', 0x10);
    set_key_wait(look_then_press_space);
    show_title_screen();
    EXPECT_EQ(snapshot.waits, 0);
    EXPECT_FALSE(key_available()) << "the title screen takes the one code of a character";
}

// The screen stays blank while the text goes to the redirection.
TEST_F(TitleScreenTest, RedirectedStandardOutputLeavesTheScreenBlank) {
    // Both the redirection and the wait function must be in place before the title screen runs,
    // since it writes its text and waits within the one call.
    set_standard_output_on_console(false);
    set_key_wait(look_then_press_space);
    ::testing::internal::CaptureStdout();
    show_title_screen();
    const std::string written = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(written, intro_text);
    ASSERT_GE(snapshot.waits, 1);
    EXPECT_TRUE(snapshot.all_cells_blank);
    // Only the intro text goes to standard output. The layout drawn after the wait still reaches
    // the screen and matches the same golden file as an ordinary run.
    check_golden("layout.txt", render_screen());
}

TEST_F(TitleScreenTest, FixedLayoutIsDrawnWithoutScrolling) {
    store_key(' ', 0x39);
    // Starts away from the main menu with help showing, so that the checks below can tell values
    // that were set from values that were left alone.
    menu_state = MenuState{MENU_MODE, MENU_LEVEL, 1};
    show_title_screen();
    check_golden("layout.txt", render_screen());
    EXPECT_EQ(console_cell(1, 1).character, 0xDA) << "row 1 must hold the top of the title frame";
    EXPECT_EQ(console_cell(1, 25).character, 0xC0);
    EXPECT_EQ(console_cell(80, 25).character, 0xD9);
    EXPECT_EQ(console_cell(80, 25).attribute, 0x71);
    // The cursor rests on the last cell although that cell has been written; an advance past it
    // would have scrolled the top of the frame off row 1.
    EXPECT_EQ(text_console.cursor_column, 80);
    EXPECT_EQ(text_console.cursor_row, 25);
    EXPECT_EQ(text_console.current_attribute, 0x71);
    EXPECT_EQ(menu_state.current_menu, MENU_MAIN);
    EXPECT_EQ(menu_state.help_visible, 0);
    EXPECT_EQ(menu_state.help_page, MENU_LEVEL) << "opening a menu keeps the page number";
}

// The title takes only the 0 of an extended key; its scan code reaches the
// first pass as an ordinary character and does nothing there.
TEST_F(TitleScreenTest, ExtendedKeyLeavesItsScanCodeForTheFirstPass) {
    // An extended key is stored as two codes, a 0 and then its scan code, which is 59 for F1 and
    // 61 for F3.
    press_function_key(1);
    show_title_screen();
    ASSERT_TRUE(key_available());
    EXPECT_EQ(read_key(), 59);
    EXPECT_FALSE(key_available());
}

TEST_F(TitleScreenTest, ScanCodeLeftByTheTitleChangesNothingInTheFirstPass) {
    press_function_key(3);  // 61 is left; F3 itself would open the frequency menu
    show_title_screen();
    run_pass();
    EXPECT_EQ(menu_state.current_menu, MENU_MAIN);
    EXPECT_EQ(menu_state.help_visible, 0);
    // Frequency is checked because F3 belongs to its menu: a leftover code taken for the key would
    // show up there or in the current menu.
    EXPECT_EQ(generator_settings.freq_value, INITIAL_GENERATOR_SETTINGS.freq_value);
    EXPECT_EQ(generator_settings.freq_range, INITIAL_GENERATOR_SETTINGS.freq_range);
    EXPECT_EQ(quit_requested, 0);
}

}  // namespace
