#include "terminal/window_title.h"

#include <term.h>

#include <cstring>

#include "common/printable_text.h"
#include "console/terminal_description.h"

namespace {

constexpr size_t MAX_TITLE_BYTES = 200;
constexpr const char* XTERM_TITLE_START = "\033]2;";
constexpr const char* XTERM_TITLE_END = "\007";
// xterm's title stack: push and pop both the window and the icon title.
// Terminals without it ignore both.
constexpr const char* TITLE_PUSH = "\033[22;0t";
constexpr const char* TITLE_POP = "\033[23;0t";

// TERM names of terminals that take xterm's title sequences and its stack.
constexpr const char* xterm_like_terms[] = {
    "xterm", "vte",    "gnome", "konsole", "rxvt",  "kitty",   "alacritty", "foot",
    "tmux",  "screen", "putty", "mintty",  "iterm", "wezterm", "st-",       "contour",
};

bool is_xterm_like(const char* term) {
    if (term == nullptr) {
        return false;
    }
    for (const char* prefix : xterm_like_terms) {
        if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) {
            return true;
        }
    }
    return std::strcmp(term, "st") == 0;
}

// At most MAX_TITLE_BYTES, never cutting a UTF-8 character in two.
void truncate_title(std::string& shown) {
    if (shown.size() <= MAX_TITLE_BYTES) {
        return;
    }
    size_t cut = MAX_TITLE_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    shown.resize(cut);
}

const char* capability_or_null(const char* name) {
    if (cur_term == nullptr) {
        return nullptr;  // no description: the TERM name alone decides
    }
    const char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

}  // namespace

std::string printable_title(const std::string& title, bool utf8) {
    std::string shown = printable_text(title, utf8 ? TextEncoding::utf8 : TextEncoding::eight_bit);
    truncate_title(shown);
    return shown;
}

WindowTitleStrings load_window_title(const char* term, const std::string& title, bool utf8) {
    const std::string shown = printable_title(title, utf8);
    const bool stack = is_xterm_like(term);
    WindowTitleStrings strings;
    const char* to_status = capability_or_null("tsl");
    const char* from_status = capability_or_null("fsl");
    // A tsl that takes a string, or does not expand, counts as none.
    const std::string start = to_status != nullptr ? fill_parameters(to_status, 0) : "";
    if (!start.empty() && from_status != nullptr) {
        strings.enter_text = start + shown + without_padding(from_status);
    } else if (stack) {
        strings.enter_text = XTERM_TITLE_START + shown + XTERM_TITLE_END;
    } else {
        return strings;
    }
    if (stack) {
        strings.enter_text = TITLE_PUSH + strings.enter_text;
        strings.leave_text = TITLE_POP;
    } else if (const char* clear_status = capability_or_null("dsl")) {
        strings.leave_text = without_padding(clear_status);  // no stack: at least not ours
    }
    return strings;
}
