#include "console/window_title.h"

#include <term.h>

#include <cstring>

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

// The length of the UTF-8 character that starts at text[at], 0 if none does.
size_t utf8_character_length(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                          : lead >= 0xE0 && lead < 0xF0  ? 3
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                                                         : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// The character at text[at]: how many bytes it takes, and whether it may be shown.
bool printable_character(const std::string& text, size_t at, bool utf8, size_t& length) {
    const auto byte = static_cast<unsigned char>(text[at]);
    length = 1;
    if (byte < 0x20 || byte == 0x7F) {
        return false;
    }
    if (byte < 0x80) {
        return true;
    }
    if (!utf8) {
        return byte >= 0xA0;  // 0x80 to 0x9F are the 8-bit controls
    }
    const size_t utf8_length = utf8_character_length(text, at);
    if (utf8_length == 0) {
        return false;
    }
    length = utf8_length;
    return !(byte == 0xC2 &&
             static_cast<unsigned char>(text[at + 1]) < 0xA0);  // C1: U+0080 to U+009F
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
    std::string shown;
    size_t length = 0;
    for (size_t at = 0; at < title.size(); at += length) {
        const bool printable = printable_character(title, at, utf8, length);
        if (shown.size() + (printable ? length : 1) > MAX_TITLE_BYTES) {
            break;
        }
        if (printable) {
            shown.append(title, at, length);
        } else {
            shown += '?';
        }
    }
    return shown;
}

WindowTitleStrings load_window_title(const char* term, const std::string& title, bool utf8) {
    const std::string shown = printable_title(title, utf8);
    const bool stack = is_xterm_like(term);
    WindowTitleStrings strings;
    const char* to_status = capability_or_null("tsl");
    const char* from_status = capability_or_null("fsl");
    if (to_status != nullptr && from_status != nullptr) {
        const char* start = tiparm(to_status, 0);
        strings.enter_text =
            without_padding(start != nullptr ? start : "") + shown + without_padding(from_status);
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
