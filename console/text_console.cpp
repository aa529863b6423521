/*
 * Keeps the text screen as a global model of cells, cursor and current attribute, which the output
 * functions change in place. put_string and write_standard_output feed each byte through
 * apply_control, store it at the cursor if it is no control, then let settle_cursor wrap and
 * scroll. Operations that touch the screen or cursor raise change_count, while the colour setters
 * only affect later writes.
 */
#include "console/text_console.h"

#include <cstdio>
#include <cstring>

// Starts zeroed, with the cursor at 0,0, outside its 1-based range; reset_text_console or
// clear_screen must home it before text is written.
TextConsole text_console = {};

namespace {

bool standard_output_on_console = true;

void blank_row(int row, uint8_t attribute) {
    for (ConsoleCell& cell : text_console.cells[row - 1]) {
        cell = ConsoleCell{' ', attribute};
    }
}

void scroll_up() {
    // Source and destination overlap by all but one row, hence memmove rather than memcpy.
    std::memmove(&text_console.cells[0], &text_console.cells[1],
                 sizeof(text_console.cells[0]) * (SCREEN_ROWS - 1));
    blank_row(SCREEN_ROWS, text_console.current_attribute);
}

// After every character: wrap past column 80, scroll past row 25.
void settle_cursor() {
    // Wrapping comes first because it can push the row past the bottom: column 81 on row 25
    // becomes column 1 of row 26, then scrolls back to row 25.
    if (text_console.cursor_column > SCREEN_COLUMNS) {
        text_console.cursor_column = 1;
        ++text_console.cursor_row;
    }
    if (text_console.cursor_row > SCREEN_ROWS) {
        scroll_up();
        text_console.cursor_row = SCREEN_ROWS;
    }
}

// CR, LF, BS and BEL move the cursor or ring; true if the character was one of them.
bool apply_control(uint8_t character) {
    switch (character) {
        case '\r':
            text_console.cursor_column = 1;
            return true;
        case '\n':
            ++text_console.cursor_row;
            return true;
        case '\b':
            if (text_console.cursor_column > 1) {
                --text_console.cursor_column;
            }
            return true;
        case '\a':
            ++text_console.bells;
            return true;
        default:
            return false;
    }
}

ConsoleCell& cursor_cell() {
    return text_console.cells[text_console.cursor_row - 1][text_console.cursor_column - 1];
}

}  // namespace

void reset_text_console(uint8_t attribute) {
    text_console.current_attribute = attribute;
    clear_screen();
}

void clear_screen() {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        blank_row(row, text_console.current_attribute);
    }
    text_console.cursor_column = 1;
    text_console.cursor_row = 1;
    ++text_console.change_count;
}

void set_text_colour(uint8_t colour) {
    // Keeps the background bits and takes blink from bit 7 of colour: 0x17 with colour 0x0E gives
    // 0x1E.
    text_console.current_attribute =
        static_cast<uint8_t>((text_console.current_attribute & 0x70) | (colour & 0x8F));
}

void set_text_background(uint8_t colour) {
    // Blink and foreground stay; the 0x7F mask drops the background's high bit, so 12 gives the
    // same as 4.
    text_console.current_attribute =
        static_cast<uint8_t>((text_console.current_attribute & 0x8F) | ((colour << 4) & 0x7F));
}

void goto_xy(int column, int row) {
    // A position off the screen leaves the cursor where it was, keeping cursor_cell within the
    // array.
    if (column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS) {
        return;
    }
    text_console.cursor_column = column;
    text_console.cursor_row = row;
    ++text_console.change_count;
}

void put_string(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        const auto character = static_cast<uint8_t>(*p);
        if (!apply_control(character)) {
            cursor_cell() = ConsoleCell{character, text_console.current_attribute};
            ++text_console.cursor_column;
        }
        settle_cursor();
    }
    ++text_console.change_count;
}

void put_cell_at_cursor(uint8_t character, uint8_t attribute) {
    cursor_cell() = ConsoleCell{character, attribute};
    ++text_console.change_count;
}

void set_standard_output_on_console(bool on_console) {
    standard_output_on_console = on_console;
}

void write_standard_output(const char* text) {
    if (!standard_output_on_console) {
        std::fputs(text, stdout);
        std::fflush(stdout);
        return;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        const auto character = static_cast<uint8_t>(*p);
        if (!apply_control(character)) {
            // Only the character changes, so the text takes on the colours already in the cell,
            // not current_attribute.
            cursor_cell().character = character;
            ++text_console.cursor_column;
        }
        settle_cursor();
    }
    ++text_console.change_count;
}
