#include "screen/title_screen.h"

#include "console/keyboard.h"
#include "console/text_console.h"
#include "input/menus.h"
#include "screen/colour_roles.h"

// Texts are code page 437: box corners 0xDA 0xBF 0xC0 0xD9, lines 0xC4 0xB3.
// clang-format off
const char intro_text[] =
    "\r\n"
    "\r\n"
    "               ---------- AUDIO SIGNAL GENERATOR -------------\r\n"
    "\r\n"
    "          This program implements a software controlled audio signal\r\n"
    "          generator via an R-2R network on the parallel port.\r\n"
    "\r\n"
    "          Native DOS mode is required for correct waveform generation.\r\n"
    "\r\n"
    "                    Use F10 or Esc to exit via the menus,\r\n"
    "                         or Alt-X for a fast exit.\r\n"
    "\r\n"
    "                        Press any key now to start.\r\n";

// Three rows, CR between them; the last row lacks its corner so that nothing scrolls.
const char frame_text[] =
    "\xDA"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xBF"
    "\r"
    "\xB3"
    "                                                                              "
    "\xB3"
    "\r"
    "\xC0"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";

// The three rows of two boxes side by side; the captions follow each pair.
#define BOX_PAIR_ROWS \
    "               " \
    "\xDA" \
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" \
    "\xBF" \
    "        " \
    "\xDA" \
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" \
    "\xBF" \
    "               \r" \
    "               " \
    "\xB3" \
    "                   " \
    "\xB3" \
    "        " \
    "\xB3" \
    "                   " \
    "\xB3" \
    "               \r" \
    "               " \
    "\xC0" \
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" \
    "\xD9" \
    "        " \
    "\xC0" \
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" \
    "\xD9" \
    "               \r"

// The Frequency and Level boxes with their captions, four rows.
const char upper_boxes_text[] =
    BOX_PAIR_ROWS
    "                     Frequency                      Level                       \r";

// The Waveform and Mode boxes with their captions, four rows.
const char lower_boxes_text[] =
    BOX_PAIR_ROWS
    "                     Waveform                       Mode                        \r";

#undef BOX_PAIR_ROWS

// The rule above the help panel.
const char rule_text[] =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\r";

const char corner_text[] = "\xD9";

const char title_text[] = "A U D I O   S I G N A L   G E N E R A T O R";
// clang-format on

namespace {

inline constexpr uint8_t BOTTOM_RIGHT_CORNER = 0xD9;

void write_at(int column, int row, const char* text) {
    goto_xy(column, row);
    put_string(text);
}

// The title text stays up until a key; only its first raw code is taken, so
// the scan code of an extended key is left for the first pass.
void show_intro_and_wait() {
    clear_screen();
    write_standard_output(intro_text);
    while (!key_available()) {
    }
    read_raw_key();
}

// Title frame and title on rows 1 to 3; the corner written by put_string wraps
// the cursor to row 4, which is harmless here.
void draw_title_frame() {
    set_colour_role(TITLE_FRAME);
    write_at(1, 1, frame_text);
    put_string(corner_text);
    set_colour_role(TITLE_TEXT);
    write_at(20, 2, title_text);
}

// Rows 23 to 25; put_string on column 80 of row 25 would scroll the screen, so
// that corner goes in without moving the cursor.
void draw_menu_frame() {
    set_colour_role(MENU_FRAME);
    write_at(1, 23, frame_text);
    put_cell_at_cursor(BOTTOM_RIGHT_CORNER, role_attribute(MENU_FRAME));
}

}  // namespace

void show_title_screen() {
    show_intro_and_wait();
    show_main_screen();
}

void show_main_screen() {
    set_colour_role(SCREEN_BACKGROUND);
    clear_screen();
    draw_title_frame();
    set_colour_role(SETTINGS_BOX);
    write_at(1, 5, upper_boxes_text);
    write_at(1, 11, lower_boxes_text);
    set_colour_role(RULE);
    write_at(1, 16, rule_text);
    draw_menu_frame();
    open_menu<MENU_MAIN>();
}
