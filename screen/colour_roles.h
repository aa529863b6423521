// What each colour on the main screen is for: the screens set roles, never bare
// attribute numbers, so one table says how the screen looks.
#pragma once

#include <cstdint>

#include "console/text_console.h"

// The PC's text colours the screens use.
inline constexpr uint8_t PC_BLUE = 1;
inline constexpr uint8_t PC_GREEN = 2;
inline constexpr uint8_t PC_CYAN = 3;
inline constexpr uint8_t PC_RED = 4;
inline constexpr uint8_t PC_LIGHT_GREY = 7;
inline constexpr uint8_t PC_YELLOW = 14;
inline constexpr uint8_t PC_WHITE = 15;

struct ColourRole {
    uint8_t background;
    uint8_t foreground;
};

inline constexpr ColourRole SCREEN_BACKGROUND = {PC_LIGHT_GREY, PC_WHITE};  // every blank cell
inline constexpr ColourRole TITLE_FRAME = {PC_BLUE, PC_WHITE};
inline constexpr ColourRole TITLE_TEXT = {PC_BLUE, PC_YELLOW};
inline constexpr ColourRole SETTINGS_BOX = {PC_LIGHT_GREY, PC_YELLOW};  // the boxes and captions
inline constexpr ColourRole SETTINGS_VALUE = {PC_LIGHT_GREY, PC_WHITE};
inline constexpr ColourRole RULE = {PC_LIGHT_GREY, PC_WHITE};
inline constexpr ColourRole HELP_TEXT = {PC_LIGHT_GREY, PC_BLUE};
inline constexpr ColourRole INSTRUMENT_TEXT = {PC_LIGHT_GREY, PC_BLUE};  // row 4's marker
inline constexpr ColourRole MENU_FRAME = {PC_LIGHT_GREY, PC_BLUE};
// Where the output goes when it goes nowhere: it must catch the eye.
inline constexpr ColourRole STATUS_LINE = {PC_LIGHT_GREY, PC_RED};
// The bar's cells: F5 to F8 stand out from the keys around them.
inline constexpr ColourRole KEY_LABEL = {PC_CYAN, PC_YELLOW};
inline constexpr ColourRole KEY_LABEL_MIDDLE = {PC_BLUE, PC_YELLOW};
// The F2 indicator names what F2 does next.
inline constexpr ColourRole INDICATOR_START = {PC_GREEN, PC_WHITE};
inline constexpr ColourRole INDICATOR_STOP = {PC_RED, PC_YELLOW};

// The attribute byte of the role, for a cell written directly.
constexpr uint8_t role_attribute(ColourRole role) {
    return static_cast<uint8_t>(role.background << 4 | role.foreground);
}

// The console's colours for what follows: background first, then foreground.
inline void set_colour_role(ColourRole role) {
    set_text_background(role.background);
    set_text_colour(role.foreground);
}
