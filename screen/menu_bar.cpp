/*
 * Redraws the key bar and the help rows below the settings boxes from shared state.
 * update_menu_area takes the menu and page numbers from menu_state and hands them to the two
 * drawing functions; key labels come from menu_table, while the F2 cell follows
 * generator_settings.output_on. Nothing is remembered between calls, so a change to that state
 * shows only after a redraw. Texts are written over the old ones without clearing first, so each
 * must be wide enough to cover what it replaces.
 */
#include "screen/menu_bar.h"

#include "console/text_console.h"
#include "input/menus.h"
#include "screen/colour_roles.h"
#include "settings/settings.h"

// clang-format off
const char* const help_pages[HELP_PAGE_COUNT] = {
    // 0: main menu
    "        Help  - display this help            Level - set output level          \r\n"
    "        Start - start or stop output         Mode  - set output mode           \r\n"
    "        Freq. - set output frequency                                           \r\n"
    "        Wave. - set output waveform          Quit  - exit program              \r\n",
    // 1: frequency menu
    "        Help  - display this help            x10Hz                             \r\n"
    "        Start - start or stop output           |   - set frequency range       \r\n"
    "        Up    - increase frequency           x10k                              \r\n"
    "        Down  - decrease frequency           Exit  - return to Main Menu       \r\n",
    // 2: waveform menu
    "        Help  - display this help            Trian - set triangle wave         \r\n"
    "        Start - start or stop output         SawUp - set upward sawtooth       \r\n"
    "        Sine  - set sinusoidal wave          SawDn - set downward sawtooth     \r\n"
    "        Sqare - set square wave              Exit  - return to Main Menu       \r\n",
    // 3: level menu
    "        Help  - display this help            -20dB - set -20dBm level          \r\n"
    "        Start - start or stop output                                           \r\n"
    "         0dBm - set 0dBm level                                                 \r\n"
    "        -10dB - set -10 dBm level            Exit  - return to Main Menu       \r\n",
    // 4: mode menu
    "        Help  - display this help            Rept. - repeated bursts           \r\n"
    "        Start - start or stop output         Set B - set burst time            \r\n"
    "        Cont. - continuous wave              Set R - set repeat time           \r\n"
    "        One   - single burst                 Exit  - return to Main Menu       \r\n",
    // 5: burst time menu
    "        Help  - display this help            x0.1s                             \r\n"
    "        Start - start or stop output           |   - set time range            \r\n"
    "        Up    - increase burst time          x10s                              \r\n"
    "        Down  - decrease burst time          Exit  - return to Main Menu       \r\n",
    // 6: repeat time menu
    "        Help  - display this help            x0.1s                             \r\n"
    "        Start - start or stop output           |   - set time range            \r\n"
    "        Up    - increase repeat time         x10s                              \r\n"
    "        Down  - decrease repeat time         Exit  - return to Main Menu       \r\n",

};

// Same shape as a help page, so writing it wipes a page completely. Lines stop at 79 characters
// because one in column 80 would wrap the cursor, and the CR LF would then skip a row.
const char blank_help_text[] =
    "                                                                               \r\n"
    "                                                                               \r\n"
    "                                                                               \r\n"
    "                                                                               \r\n";
// clang-format on

namespace {

// F1 to F10, cells 8 columns apart; F2 takes its colours from the indicator.
constexpr int bar_cell_columns[MENU_KEY_COUNT] = {2, 10, 18, 26, 34, 42, 50, 58, 66, 74};
// Indexed from zero like the columns, so F5 to F8 are entries 4 to 7.
constexpr ColourRole bar_cell_roles[MENU_KEY_COUNT] = {
    KEY_LABEL,        INDICATOR_START,  KEY_LABEL,        KEY_LABEL, KEY_LABEL_MIDDLE,
    KEY_LABEL_MIDDLE, KEY_LABEL_MIDDLE, KEY_LABEL_MIDDLE, KEY_LABEL, KEY_LABEL,
};

constexpr int OUTPUT_KEY_INDEX = 1;  // F2

// Indexed by output_on: the face names what F2 does next.
constexpr ColourRole indicator_roles[2] = {INDICATOR_START, INDICATOR_STOP};
// Both texts are seven characters wide, so either fully covers the other: at column 10 they fill
// columns 10 to 16.
constexpr const char* indicator_texts[2] = {" Start ", " Stop  "};

// The text is neither padded nor clipped: more than eight characters would run into the next cell.
// key must be 0 to 9, as it indexes the column table unchecked.
void draw_bar_cell(int key, ColourRole role, const char* text) {
    goto_xy(bar_cell_columns[key], MENU_BAR_ROW);
    set_colour_role(role);
    put_string(text);
}

// By output_on alone, so it looks the same in every menu.
void draw_output_indicator() {
    // Any value other than 1 counts as stopped, which also keeps the index within the two-entry
    // tables.
    const int face = generator_settings.output_on == 1 ? 1 : 0;
    draw_bar_cell(OUTPUT_KEY_INDEX, indicator_roles[face], indicator_texts[face]);
}

}  // namespace

// menu selects the row of menu_table without a range check.
void draw_menu_bar(int16_t menu) {
    for (int key = 0; key < MENU_KEY_COUNT; ++key) {
        if (key == OUTPUT_KEY_INDEX) {
            draw_output_indicator();
        } else {
            draw_bar_cell(key, bar_cell_roles[key], menu_table[menu][key].label);
        }
    }
}

// page is used only while help is shown, and then unchecked. The CR LF pairs step the cursor down
// the rows, so a single goto_xy serves all four lines.
void draw_help_panel(int16_t page) {
    goto_xy(1, HELP_PANEL_ROW);
    set_colour_role(HELP_TEXT);
    put_string(menu_state.help_visible == 1 ? help_pages[page] : blank_help_text);
}

void update_menu_area() {
    draw_menu_bar(menu_state.current_menu);
    draw_help_panel(menu_state.help_page);
    // Must come last, since both drawing calls leave the cursor behind their own text.
    goto_xy(SCREEN_COLUMNS, SCREEN_ROWS);
}
