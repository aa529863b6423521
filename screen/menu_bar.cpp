/*
 * Redraws the changing lower part of the screen in one fixed pass: the key bar, the help rows, the
 * frequency entry and the status line, then the cursor's resting place. What appears comes from
 * shared state, menu_state for the current menu and help page and generator_settings for the F2
 * indicator, so a caller changes that state first and redraws afterwards. Each bar cell goes
 * through one helper that sets position, colour and text together.
 */
#include "screen/menu_bar.h"

#include "console/text_console.h"
#include "input/menu_table.h"
#include "screen/colour_roles.h"
#include "screen/frequency_entry_rows.h"
#include "screen/status_line.h"
#include "settings/settings.h"

// clang-format off
const char blank_help_text[] =
    "                                                                               \r\n"
    "                                                                               \r\n"
    "                                                                               \r\n"
    "                                                                               \r\n";
// clang-format on

namespace {

// F1 to F10, cells 8 columns apart; F2 takes its colours from the indicator.
constexpr int bar_cell_columns[MENU_KEY_COUNT] = {2, 10, 18, 26, 34, 42, 50, 58, 66, 74};
constexpr ColourRole bar_cell_roles[MENU_KEY_COUNT] = {
    KEY_LABEL,        INDICATOR_START,  KEY_LABEL,        KEY_LABEL, KEY_LABEL_MIDDLE,
    KEY_LABEL_MIDDLE, KEY_LABEL_MIDDLE, KEY_LABEL_MIDDLE, KEY_LABEL, KEY_LABEL,
};

constexpr int OUTPUT_KEY_INDEX = 1;  // F2

// Indexed by output_on: the face names what F2 does next.
constexpr ColourRole indicator_roles[2] = {INDICATOR_START, INDICATOR_STOP};
// Both texts are seven characters wide, so either one fully covers the other when the output is
// switched.
constexpr const char* indicator_texts[2] = {" Start ", " Stop  "};

void draw_bar_cell(int key, ColourRole role, const char* text) {
    goto_xy(bar_cell_columns[key], MENU_BAR_ROW);
    set_colour_role(role);
    put_string(text);
}

// By output_on alone, so it looks the same in every menu.
void draw_output_indicator() {
    // Any value other than 1 counts as off, which also keeps the index inside the two-entry
    // tables.
    const int face = generator_settings.output_on == 1 ? 1 : 0;
    draw_bar_cell(OUTPUT_KEY_INDEX, indicator_roles[face], indicator_texts[face]);
}

}  // namespace

void draw_menu_bar(int16_t menu) {
    for (int key = 0; key < MENU_KEY_COUNT; ++key) {
        if (key == OUTPUT_KEY_INDEX) {
            draw_output_indicator();
        } else {
            // The menu number indexes menus without a range check, so it must be an existing row.
            draw_bar_cell(key, bar_cell_roles[key], menus[menu].keys[key].label);
        }
    }
}

void draw_help_panel(int16_t page) {
    goto_xy(1, HELP_PANEL_ROW);
    set_colour_role(HELP_TEXT);
    put_string(menu_state.help_visible == 1 ? menus[page].help_page.value : blank_help_text);
}

void update_menu_area() {
    draw_menu_bar(menu_state.current_menu);
    draw_help_panel(menu_state.help_page);
    draw_frequency_entry();
    draw_status_line();
    // Last, because each draw before it may move the cursor.
    goto_xy(SCREEN_COLUMNS, SCREEN_ROWS);
}
