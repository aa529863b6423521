// The seven menus and the function-key dispatch.
#pragma once

#include <cstdint>

#include "common/globals.h"
#include "settings/settings.h"

// The number of each menu is also the number of its help page.
inline constexpr int16_t MENU_MAIN = 0;
inline constexpr int16_t MENU_FREQUENCY = 1;
inline constexpr int16_t MENU_WAVEFORM = 2;
inline constexpr int16_t MENU_LEVEL = 3;
inline constexpr int16_t MENU_MODE = 4;
inline constexpr int16_t MENU_BURST_TIME = 5;
inline constexpr int16_t MENU_REPEAT_TIME = 6;

inline constexpr int MENU_COUNT = 7;
inline constexpr int MENU_KEY_COUNT = 10;  // F1 to F10

// Only the actions write it, so both indexes stay within 0 to 6.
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
    MenuAction action;
};

// Indexed by menu, then by key (0 for F1 up to 9 for F10).
extern const MenuEntry menu_table[MENU_COUNT][MENU_KEY_COUNT];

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
    pending_command = PendingCommand{category, code, 0};
}

void toggle_output();
void request_quit();
void no_action();

// Runs the action that the current menu gives a function-key code; other codes do nothing.
void dispatch_key(uint8_t key);

// One key (never waiting) and its action: the first step of every pass.
void read_and_dispatch();
