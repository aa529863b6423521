// The menus' ids, their state and the actions their keys run; the menus
// themselves, one row each, are in input/menu_table.h.
#pragma once

#include <cstdint>

#include "common/globals.h"
#include "common/table_rows.h"
#include "settings/settings.h"

// The number of each menu is also the number of its help page and its row in
// menus; the last entry counts them, and menus must have a row for each.
enum MenuId : int16_t {
    MENU_MAIN,
    MENU_FREQUENCY,
    MENU_WAVEFORM,
    MENU_LEVEL,
    MENU_MODE,
    MENU_BURST_TIME,
    MENU_REPEAT_TIME,
    MENU_ID_COUNT
};

inline constexpr int MENU_KEY_COUNT = 10;  // F1 to F10

// Only the actions write it, so both indexes name a row of menus.
struct MenuState {
    int16_t current_menu;
    int16_t help_page;
    uint8_t help_visible;
};

inline constexpr MenuState INITIAL_MENU_STATE = {MENU_MAIN, 0, 0};

extern MenuState menu_state;

using MenuAction = void (*)();

// Labels are 7 characters, 6 for F10, so the bar's cells line up.
struct MenuEntry {
    const char* label;
    Required<MenuAction> action;
};

// A menu: its id (its index in menus), its keys (0 for F1 up to 9 for F10)
// and its help page (four lines of 79 characters, each followed by CR LF).
struct Menu {
    int16_t id;
    MenuEntry keys[MENU_KEY_COUNT];
    Required<const char*> help_page;
};

// The six kinds of action; each table cell fixes its argument in the template.
template <int16_t page>
void show_help() {
    menu_state.help_page = page;
    menu_state.help_visible = 1;
}

// A change of menu always blanks the help panel; the page number is kept.
template <int16_t menu>
void open_menu() {
    menu_state.current_menu = menu;
    menu_state.help_visible = 0;
}

// Both fields at once: apply_pending_command takes it later in the same pass.
template <int16_t category, int16_t code>
void post_command() {
    pending_command = PendingCommand{category, code};
}

void toggle_output();
void request_quit();
void no_action();
