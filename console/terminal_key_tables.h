// The keys terminals send sequences for, as tables: which key each sequence
// names, and the PC's scan code for each key and modifier. Data only; the key
// decoder reads it.
#pragma once

#include <cstdint>

namespace terminal_keys {

// The keys terminals send sequences for, before their modifiers are applied.
enum TerminalKey : uint8_t {
    NO_KEY,
    KEY_F1_BASE,  // F1 to F10 follow in order
    KEY_UP = KEY_F1_BASE + 10,
    KEY_DOWN,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_HOME,
    KEY_END,
    KEY_PAGE_UP,
    KEY_PAGE_DOWN,
    KEY_INSERT,
    KEY_DELETE,
    KEY_BACK_TAB,
    TERMINAL_KEY_COUNT
};

enum Modifier { PLAIN, SHIFT, CTRL, ALT, MODIFIER_COUNT };

// PC scan codes of each key alone and with Shift, Ctrl and Alt; 0 where the
// PC's keyboard handler gives nothing for the combination.
inline constexpr uint8_t scan_codes[TERMINAL_KEY_COUNT][MODIFIER_COUNT] = {
    {0, 0, 0, 0},       {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},
    {62, 87, 97, 107},  {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},
    {66, 91, 101, 111}, {67, 92, 102, 112}, {68, 93, 103, 113}, {72, 72, 0, 0},
    {80, 80, 0, 0},     {75, 75, 115, 0},   {77, 77, 116, 0},   {71, 71, 119, 0},
    {79, 79, 117, 0},   {73, 73, 132, 0},   {81, 81, 118, 0},   {82, 82, 0, 0},
    {83, 83, 0, 0},     {15, 15, 0, 0},
};

struct NumberedKey {
    int number;
    int key;  // a TerminalKey
};

// ESC [ n ~ (xterm, VTE, tmux, screen, rxvt and the Linux console).
inline constexpr NumberedKey tilde_keys[] = {
    {1, KEY_HOME},         {2, KEY_INSERT},       {3, KEY_DELETE},       {4, KEY_END},
    {5, KEY_PAGE_UP},      {6, KEY_PAGE_DOWN},    {7, KEY_HOME},         {8, KEY_END},
    {11, KEY_F1_BASE},     {12, KEY_F1_BASE + 1}, {13, KEY_F1_BASE + 2}, {14, KEY_F1_BASE + 3},
    {15, KEY_F1_BASE + 4}, {17, KEY_F1_BASE + 5}, {18, KEY_F1_BASE + 6}, {19, KEY_F1_BASE + 7},
    {20, KEY_F1_BASE + 8}, {21, KEY_F1_BASE + 9},
};

struct LetterKey {
    char final_byte;
    int key;            // a TerminalKey
    Modifier modifier;  // implied by the letter (rxvt's Ctrl and Shift forms)
};

// ESC [ letter and ESC O letter.
inline constexpr LetterKey csi_letter_keys[] = {
    {'A', KEY_UP, PLAIN},          {'B', KEY_DOWN, PLAIN},        {'C', KEY_RIGHT, PLAIN},
    {'D', KEY_LEFT, PLAIN},        {'H', KEY_HOME, PLAIN},        {'F', KEY_END, PLAIN},
    {'P', KEY_F1_BASE, PLAIN},     {'Q', KEY_F1_BASE + 1, PLAIN}, {'R', KEY_F1_BASE + 2, PLAIN},
    {'S', KEY_F1_BASE + 3, PLAIN}, {'Z', KEY_BACK_TAB, PLAIN},    {'a', KEY_UP, SHIFT},
    {'b', KEY_DOWN, SHIFT},        {'c', KEY_RIGHT, SHIFT},       {'d', KEY_LEFT, SHIFT},
};
inline constexpr LetterKey ss3_letter_keys[] = {
    {'A', KEY_UP, PLAIN},          {'B', KEY_DOWN, PLAIN},        {'C', KEY_RIGHT, PLAIN},
    {'D', KEY_LEFT, PLAIN},        {'H', KEY_HOME, PLAIN},        {'F', KEY_END, PLAIN},
    {'P', KEY_F1_BASE, PLAIN},     {'Q', KEY_F1_BASE + 1, PLAIN}, {'R', KEY_F1_BASE + 2, PLAIN},
    {'S', KEY_F1_BASE + 3, PLAIN}, {'c', KEY_RIGHT, CTRL},        {'d', KEY_LEFT, CTRL},
};

struct KeypadKey {
    char final_byte;
    char character;
};

// ESC O letter from the keypad in application mode: the characters on its keys.
inline constexpr KeypadKey keypad_keys[] = {
    {'M', '\r'}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'},
    {'o', '/'},  {'X', '='}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'},
    {'t', '4'},  {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};

struct AltRow {
    const char* keys;
    uint8_t first_scan_code;
};

// The PC's Alt combinations: letters by keyboard row, the digit row, - and =.
inline constexpr AltRow alt_rows[] = {
    {"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890", 120}, {"-=", 130},
};

}  // namespace terminal_keys
