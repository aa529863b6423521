// The 80 x 25 colour text console: a model of cells, a cursor and the attribute
// in force. A front end presents the model on a real terminal.
#pragma once

#include <cstdint>

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;
inline constexpr uint8_t DEFAULT_ATTRIBUTE = 0x07;  // where the screen's own cannot be read

struct ConsoleCell {
    uint8_t character;  // code page 437
    uint8_t attribute;  // bits 0-3 foreground, 4-6 background, 7 blink
};

struct TextConsole {
    ConsoleCell cells[SCREEN_ROWS][SCREEN_COLUMNS];
    int cursor_column;  // 1 to 80
    int cursor_row;     // 1 to 25
    uint8_t current_attribute;
    uint32_t bells;         // BEL characters written; the front end sounds them
    uint32_t change_count;  // raised by every operation that may change what is shown
};

extern TextConsole text_console;

// Blank screen in the given attribute, cursor home: the console as found at start.
void reset_text_console(uint8_t attribute);

void clear_screen();
void set_text_colour(uint8_t colour);
void set_text_background(uint8_t colour);
void goto_xy(int column, int row);
void put_string(const char* text);
void put_cell_at_cursor(uint8_t character, uint8_t attribute);

// The process's standard output shares the screen: while it is the console's
// terminal the text lands in the model at the cursor (CR and LF as in put_string,
// the cells' attributes unchanged); otherwise it goes to the redirection.
void write_standard_output(const char* text);
void set_standard_output_on_console(bool on_console);

// The cell at column, row (both 1-based).
inline const ConsoleCell& console_cell(int column, int row) {
    return text_console.cells[row - 1][column - 1];
}
