#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "golden_check.h"
#include "input/menu_table.h"
#include "screen_fixture.h"
#include "screen_rows.h"

namespace {

class MenuBarTest : public ScreenTest {};

// Function keys that lead from the main menu to each menu, one pass a key.
const std::vector<int> path_to_menu[MENU_COUNT] = {{}, {3}, {4}, {5}, {6}, {6, 6}, {6, 7}};

constexpr int HELP_ROWS = 4;

struct MenuScreen {
    int16_t menu;
    int help;  // 1: F1 pressed in the menu
    uint8_t output_on;
};

std::string describe(const MenuScreen& screen) {
    return "menu " + std::to_string(screen.menu) + (screen.help ? ", help" : ", no help") +
           (screen.output_on ? ", output on" : ", output off");
}

// From the finished main screen, one pass a key: to the menu, F2, then F1.
void drive_to(const MenuScreen& screen) {
    reset_generator_state();
    pass_the_title_screen();
    for (int key : path_to_menu[screen.menu]) {
        press_function_keys_in_passes({key});
    }
    if (screen.output_on == 1) {
        press_function_keys_in_passes({2});
    }
    if (screen.help == 1) {
        press_function_keys_in_passes({1});
    }
}

// Rows first_row onwards from a golden block of count text lines then count attribute lines.
void replace_rows(ScreenRows& screen, const std::vector<std::string>& golden, size_t first_line,
                  int first_row, int count) {
    for (int i = 0; i < count; ++i) {
        const size_t line = first_line + static_cast<size_t>(i);
        const auto row_index = static_cast<size_t>(first_row - 1 + i);
        screen.text[row_index] = golden.at(line);
        screen.attributes[row_index] = golden.at(line + static_cast<size_t>(count));
    }
}

// The golden files hold the main screen once, each menu's bar with output off
// and on, and each help page; a screen is the main screen with its bar and
// help rows taken from them.
ScreenRows expected_screen(const MenuScreen& screen) {
    static const std::vector<std::string> main_screen = read_golden("main_screen.txt");
    static const std::vector<std::string> bars = read_golden("menu_bars.txt");
    static const std::vector<std::string> pages = read_golden("help_panels.txt");
    ScreenRows expected;
    expected.text.assign(main_screen.begin(), main_screen.begin() + SCREEN_ROWS);
    expected.attributes.assign(main_screen.begin() + SCREEN_ROWS, main_screen.end());
    replace_rows(expected, bars, static_cast<size_t>(screen.menu * 2 + screen.output_on) * 2,
                 MENU_BAR_ROW, 1);
    if (screen.help == 1) {
        replace_rows(expected, pages, static_cast<size_t>(screen.menu) * 2 * HELP_ROWS,
                     HELP_PANEL_ROW, HELP_ROWS);
    }
    return expected;
}

void expect_same_screen(const ScreenRows& expected, const ScreenRows& actual) {
    for (size_t i = 0; i < expected.text.size(); ++i) {
        EXPECT_EQ(expected.text[i], actual.text[i]) << "text of row " << i + 1;
        EXPECT_EQ(expected.attributes[i], actual.attributes[i]) << "attributes of row " << i + 1;
    }
}

std::vector<MenuScreen> every_menu_screen() {
    std::vector<MenuScreen> screens;
    for (int16_t menu = 0; menu < MENU_COUNT; ++menu) {
        for (int help = 0; help <= 1; ++help) {
            for (uint8_t output_on = 0; output_on <= 1; ++output_on) {
                screens.push_back({menu, help, output_on});
            }
        }
    }
    return screens;
}

// Writes the bar and help goldens from the same drives that the check uses.
void write_menu_goldens() {
    std::vector<std::string> bars;
    std::vector<std::string> pages;
    for (const MenuScreen& screen : every_menu_screen()) {
        drive_to(screen);
        const ScreenRows actual = render_screen();
        if (screen.help == 0) {
            bars.push_back("# " + describe(screen));
            bars.push_back(actual.text[MENU_BAR_ROW - 1]);
            bars.push_back(actual.attributes[MENU_BAR_ROW - 1]);
        } else if (screen.output_on == 0) {
            const ScreenRows panel = render_rows(HELP_PANEL_ROW, HELP_PANEL_ROW + HELP_ROWS - 1);
            pages.push_back("# help page " + std::to_string(screen.menu));
            pages.insert(pages.end(), panel.text.begin(), panel.text.end());
            pages.insert(pages.end(), panel.attributes.begin(), panel.attributes.end());
        }
    }
    write_golden("menu_bars.txt", bars);
    write_golden("help_panels.txt", pages);
}

TEST_F(MenuBarTest, FinishedMainScreen) {
    pass_the_title_screen();
    check_golden("main_screen.txt", render_screen());
}

TEST_F(MenuBarTest, EveryMenuWithAndWithoutHelpOutputOffAndOn) {
    if (updating_golden()) {
        write_menu_goldens();
        return;
    }
    for (const MenuScreen& screen : every_menu_screen()) {
        SCOPED_TRACE(describe(screen));
        drive_to(screen);
        ASSERT_EQ(menu_state.current_menu, screen.menu);
        ASSERT_EQ(generator_settings.output_on, screen.output_on);
        expect_same_screen(expected_screen(screen), render_screen());
    }
}

// The indicator names what F2 does next, and only output_on chooses it.
TEST_F(MenuBarTest, IndicatorFollowsOutputOnAlone) {
    struct Face {
        uint8_t output_on;
        const char* text;
        uint8_t attribute;
    };
    const Face faces[] = {{0, " Start ", 0x2F}, {1, " Stop  ", 0x4E}};
    for (const Face& face : faces) {
        for (int16_t menu = 0; menu < MENU_COUNT; ++menu) {
            generator_settings.output_on = face.output_on;
            draw_menu_bar(menu);
            EXPECT_EQ(row_bytes(MENU_BAR_ROW, 10, 16), face.text) << "menu " << menu;
            for (int column = 10; column <= 16; ++column) {
                EXPECT_EQ(console_cell(column, MENU_BAR_ROW).attribute, face.attribute)
                    << "menu " << menu << ", column " << column;
            }
        }
    }
}

TEST_F(MenuBarTest, HelpPagesAreFourLinesOf79Characters) {
    std::vector<const char*> texts;
    for (const Menu& menu : menus) {
        texts.push_back(menu.help_page);
    }
    texts.push_back(blank_help_text);
    for (size_t page = 0; page < texts.size(); ++page) {
        const std::string text = texts[page];
        ASSERT_EQ(text.size(), 324u) << "page " << page;
        for (size_t line = 0; line < 4; ++line) {
            EXPECT_EQ(text.substr(line * 81 + 79, 2), "\r\n")
                << "page " << page << " line " << line;
            EXPECT_EQ(text.substr(line * 81, 79).find_first_of("\r\n"), std::string::npos)
                << "page " << page << " line " << line;
        }
    }
    EXPECT_EQ(std::string(blank_help_text).find_first_not_of(" \r\n"), std::string::npos);
}

// A page shown in one pass is gone completely in the pass that changes menu;
// column 80 of the panel rows is never written.
TEST_F(MenuBarTest, HelpDisappearsOnAMenuChange) {
    pass_the_title_screen();
    press_function_keys_in_passes({1});
    ASSERT_NE(row_text(HELP_PANEL_ROW).find("Help  - display this help"), std::string::npos);
    press_function_keys_in_passes({3});
    for (int row = HELP_PANEL_ROW; row < HELP_PANEL_ROW + HELP_ROWS; ++row) {
        EXPECT_EQ(row_text(row), std::string(80, ' ')) << "row " << row;
        EXPECT_EQ(row_attributes(row), std::string(79, 'b') + "w") << "row " << row;
    }
}

// Whatever the cursor did before, it ends on the frame's bottom-right corner.
TEST_F(MenuBarTest, UpdateParksTheCursorAtTheCorner) {
    pass_the_title_screen();
    goto_xy(5, 7);
    menu_state = MenuState{MENU_REPEAT_TIME, MENU_REPEAT_TIME, 1};
    update_menu_area();
    EXPECT_EQ(text_console.cursor_column, 80);
    EXPECT_EQ(text_console.cursor_row, 25);
    EXPECT_EQ(console_cell(80, 25).character, 0xD9);
    EXPECT_EQ(console_cell(1, 1).character, 0xDA) << "nothing may scroll";
}

}  // namespace
