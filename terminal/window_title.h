// The terminal window's title while the program runs: says where the output
// goes without touching the PC screen. The old title is kept on the terminal's
// title stack and given back on every way out with the rest of the terminal.
#pragma once

#include <string>

struct WindowTitleStrings {
    std::string enter_text;  // save the old title, show ours
    std::string leave_text;  // the old title back
};

// The title as it may go into an escape sequence: control characters (C0, DEL
// and C1, which could end the sequence or start another) become '?', as does
// invalid UTF-8 (overlong forms included) where the terminal takes UTF-8 (by
// printable_text); at most 200 bytes.
std::string printable_title(const std::string& title, bool utf8);

// Through the description's tsl/fsl where it has them, else the xterm sequence
// on terminals known to take it (xterm, VTE, rxvt, kitty, tmux, screen...), else
// nothing. Needs the description loaded by load_terminal_strings (same thread).
WindowTitleStrings load_window_title(const char* term, const std::string& title, bool utf8);
