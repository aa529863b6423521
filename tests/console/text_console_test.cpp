/*
 * Drives the 80 by 25 text screen through its writing calls, then reads back cells, cursor and
 * attribute. The screen is one global, text_console, so the fixture resets it and routes standard
 * output to it before each test. Columns and rows count from 1. The tests pin the edges: wrapping,
 * scrolling, control codes, positions off the screen and the attribute a cell ends up with.
 */
#include "console/text_console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TextConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_standard_output_on_console(true);
        reset_text_console(DEFAULT_ATTRIBUTE);
    }

    // The string counts from 0 and the screen from 1, so column 5 is index 4.
    static std::string row_text(int row) {
        std::string text;
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            text += static_cast<char>(console_cell(column, row).character);
        }
        return text;
    }

    static void expect_cursor(int column, int row) {
        EXPECT_EQ(text_console.cursor_column, column);
        EXPECT_EQ(text_console.cursor_row, row);
    }
};

TEST_F(TextConsoleTest, ColourSettersKeepTheirMaskedBits) {
    struct Case {
        uint8_t start;
        bool background;
        uint8_t colour;
        uint8_t result;
    };
    // The foreground call replaces bits 0 to 3 and 7: 0x17 with 0x8E gives 0x10 | 0x8E = 0x9E. The
    // background call replaces bits 4 to 6 alone: 0x8F with 1 gives 0x9F.
    const Case cases[] = {
        {0x07, false, 15, 0x0F},  {0x17, false, 0x8E, 0x9E},  // blink comes from the colour
        {0x9F, false, 7, 0x17},   {0x07, true, 7, 0x77},     {0x8F, true, 1, 0x9F},
        {0x7F, true, 0xFF, 0x7F},  // bit 7 of the shifted background is masked off
        {0xF1, true, 0, 0x81},
    };
    for (const Case& c : cases) {
        text_console.current_attribute = c.start;
        if (c.background) {
            set_text_background(c.colour);
        } else {
            set_text_colour(c.colour);
        }
        EXPECT_EQ(text_console.current_attribute, c.result)
            << std::hex << int{c.start} << (c.background ? " bg " : " fg ") << int{c.colour};
    }
}

TEST_F(TextConsoleTest, ClearScreenBlanksInTheCurrentAttributeAndHomesTheCursor) {
    goto_xy(40, 12);
    put_string("x");
    set_text_background(1);
    set_text_colour(14);
    clear_screen();
    expect_cursor(1, 1);
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            ASSERT_EQ(console_cell(column, row).character, ' ');
            ASSERT_EQ(console_cell(column, row).attribute, 0x1E);
        }
    }
}

TEST_F(TextConsoleTest, GotoIgnoresPositionsOffTheScreen) {
    goto_xy(10, 5);
    // One bad coordinate drops the whole move; nothing is clamped to the edge.
    for (const auto& [column, row] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}}) {
        goto_xy(column, row);
        expect_cursor(10, 5);
    }
    goto_xy(80, 25);
    expect_cursor(80, 25);
}

TEST_F(TextConsoleTest, ControlCodesMoveTheCursorAndWriteNothing) {
    struct Case {
        int column;
        int row;
        const char* text;
        int end_column;
        int end_row;
    };
    // A line feed keeps the column, and a backspace stops at column 1. From column 79, "ab" fills
    // 79 and 80 and wraps at once.
    const Case cases[] = {
        {5, 3, "ab\r", 1, 3}, {5, 3, "\n", 5, 4},     {5, 3, "\b\b", 3, 3}, {1, 3, "\b", 1, 3},
        {5, 3, "\a", 5, 3},   {5, 3, "ab\r\n", 1, 4}, {79, 3, "ab", 1, 4},  {80, 3, "\r", 1, 3},
    };
    for (const Case& c : cases) {
        reset_text_console(DEFAULT_ATTRIBUTE);
        goto_xy(c.column, c.row);
        put_string(c.text);
        expect_cursor(c.end_column, c.end_row);
    }
    reset_text_console(DEFAULT_ATTRIBUTE);
    // Only the difference is checked, so bells counted earlier do not matter.
    const uint32_t bells_before = text_console.bells;
    goto_xy(5, 3);
    put_string("ab\b\bX\a");
    EXPECT_EQ(row_text(3).substr(4, 2), "Xb");
    EXPECT_EQ(text_console.bells - bells_before, 1u);
}

TEST_F(TextConsoleTest, EightyCharactersThenCrLeaveTheCursorOnTheNextRow) {
    goto_xy(1, 2);
    // The 80th character has already wrapped to row 3, so the carriage return acts there and not
    // on row 2.
    put_string((std::string(80, '=') + "\r").c_str());
    expect_cursor(1, 3);
    EXPECT_EQ(row_text(2), std::string(80, '='));
}

TEST_F(TextConsoleTest, WritingTheLastCellScrollsInTheCurrentAttribute) {
    goto_xy(1, 1);
    put_string("top");
    goto_xy(1, 2);
    put_string("second");
    set_text_background(4);
    goto_xy(80, 25);
    put_string("Z");
    // The wrap past row 25 moves every row up one, which takes Z to row 24. The fresh row gets the
    // current attribute 0x47: background 4, foreground 7 from the reset.
    expect_cursor(1, 25);
    EXPECT_EQ(row_text(1).substr(0, 6), "second");
    EXPECT_EQ(console_cell(80, 24).character, 'Z');
    EXPECT_EQ(row_text(25), std::string(80, ' '));
    EXPECT_EQ(console_cell(1, 25).attribute, 0x47);
}

TEST_F(TextConsoleTest, LineFeedOnTheLastRowScrolls) {
    goto_xy(1, 1);
    put_string("top");
    goto_xy(7, 25);
    put_string("\n");
    expect_cursor(7, 25);
    EXPECT_EQ(row_text(1), std::string(80, ' '));
}

TEST_F(TextConsoleTest, PutCellAtCursorNeitherMovesNorScrolls) {
    goto_xy(1, 1);
    put_string("top");
    goto_xy(80, 25);
    // Writing this cell with put_string would scroll "top" off row 1.
    put_cell_at_cursor(0xD9, 0x71);
    expect_cursor(80, 25);
    EXPECT_EQ(console_cell(80, 25).character, 0xD9);
    EXPECT_EQ(console_cell(80, 25).attribute, 0x71);
    EXPECT_EQ(row_text(1).substr(0, 3), "top");
}

TEST_F(TextConsoleTest, StandardOutputOnTheConsoleKeepsTheCellsAttributes) {
    set_text_background(7);
    set_text_colour(15);
    clear_screen();
    // The current attribute becomes 0x1F, so a cell still reading 0x7F shows that standard output
    // changed the character alone.
    set_text_background(1);
    write_standard_output("\r\n\r\nhello\r\n");
    expect_cursor(1, 4);
    EXPECT_EQ(row_text(3).substr(0, 5), "hello");
    EXPECT_EQ(console_cell(1, 3).attribute, 0x7F);
}

TEST_F(TextConsoleTest, StandardOutputElsewhereLeavesTheScreenUntouched) {
    // SetUp turns this on again for the next test.
    set_standard_output_on_console(false);
    testing::internal::CaptureStdout();
    write_standard_output("redirected\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "redirected\r\n");
    expect_cursor(1, 1);
    EXPECT_EQ(row_text(1), std::string(80, ' '));
}

}  // namespace
