// What the console needs to know of the user's terminal, read once from its
// terminfo description (with ANSI defaults where the description is missing).
#pragma once

#include <string>

#include "common/printable_text.h"
#include "console/colour_palette.h"
#include "console/key_decoder.h"

struct TerminalStrings {
    std::string enter_text;  // alternate screen, keypad mode, ESC-prefixed meta
    std::string leave_text;  // everything enter changed, given back
    std::string clear_text;
    std::string reset_text;
    std::string bold_text;
    std::string blink_text;
    std::string show_cursor_text;
    std::string hide_cursor_text;
    std::string bell_text;
    std::string line_drawing_on_text;
    std::string line_drawing_off_text;
    std::string cursor_style_text;  // the PC's blinking underline; empty where it cannot be undone
    std::string move_format;        // terminfo parameter strings, filled in with tiparm
    std::string foreground_format;
    std::string background_format;
    int colours;               // 8 or 16 and more; below 8 no colours are sent
    bool direct_colour;        // terminfo's RGB or Tc: the terminal takes 24-bit colour
    ColourDepth colour_depth;  // how the renderer sends colours: never automatic
    bool utf8;                 // glyphs as UTF-8; else the line-drawing set
    bool last_cell_scrolls;    // writing the bottom-right cell scrolls the screen
    char line_drawing[128];    // VT100 line-drawing letter -> the terminal's byte; 0 none
};

// Reads the description of term (setupterm on fd); false if there is none and
// the ANSI defaults stand in. Every string is without its padding; colours are
// 16-colour ANSI until colour_depth is set. Call from one thread only: terminfo
// is not thread-safe.
bool load_terminal_strings(const char* term, int fd, bool utf8, TerminalStrings& strings);

// The terminal's own key sequences, for the decoder to look up first. Needs a
// description loaded by load_terminal_strings.
void load_key_sequences(KeyDecoder& decoder);

// A parameter string of the description (cursor_address and the colours) filled
// in, without padding; empty if it does not expand or takes a string.
std::string fill_parameters(const std::string& format, int first, int second = 0);

// False if the parameter string asks for a string parameter anywhere (%s with
// any flags or width, %l): filled in with numbers, it would read one as an
// address. Unsure cases count as strings.
bool takes_only_numbers(const std::string& format);

// The text without terminfo's padding requests ($<5>, $<2*>, $<100/>):
// a terminal without a padding character needs none, and must never see them.
std::string without_padding(const std::string& text);

// The character set of the locale's LC_CTYPE (LC_ALL, LC_CTYPE, LANG in that
// order, as process_environment holds them), asked of the C library without
// changing the process's locale. Read once at start, into outside_text_encoding.
TextEncoding locale_text_encoding();
