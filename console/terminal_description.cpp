#include "console/terminal_description.h"

#include <langinfo.h>
#include <locale.h>
#include <term.h>

#include <cstring>

#include "common/process_environment.h"

namespace {

struct DefaultString {
    const char* capability;
    const char* ansi;  // used where the description lacks the capability
};

struct KeyCapability {
    const char* capability;
    PcKey key;
};

constexpr KeyCapability key_capabilities[] = {
    {"kf1", {0, 59}},   {"kf2", {0, 60}},   {"kf3", {0, 61}},   {"kf4", {0, 62}},
    {"kf5", {0, 63}},   {"kf6", {0, 64}},   {"kf7", {0, 65}},   {"kf8", {0, 66}},
    {"kf9", {0, 67}},   {"kf10", {0, 68}},  {"kcuu1", {0, 72}}, {"kcud1", {0, 80}},
    {"kcub1", {0, 75}}, {"kcuf1", {0, 77}}, {"khome", {0, 71}}, {"kend", {0, 79}},
    {"kpp", {0, 73}},   {"knp", {0, 81}},   {"kich1", {0, 82}}, {"kdch1", {0, 83}},
    {"kcbt", {0, 15}},
};

// ESC-prefixed meta (xterm's metaSendsEscape and altSendsEscape), saved first
// so that leaving restores whatever the user had.
constexpr const char* XTERM_META_ON = "\033[?1036s\033[?1039s\033[?1036h\033[?1039h";
constexpr const char* XTERM_META_RESTORE = "\033[?1036r\033[?1039r";

bool description_loaded = false;

std::string capability(const char* name, const char* ansi) {
    if (description_loaded) {
        const char* value = tigetstr(name);
        if (value != nullptr && value != reinterpret_cast<char*>(-1)) {
            return without_padding(value);
        }
    }
    return ansi == nullptr ? "" : ansi;
}

// What lies between "$<" and ">" in a padding request: a delay in
// milliseconds (digits, perhaps a tenth), then "*" (per line) and "/" (mandatory).
bool is_padding_delay(const std::string& inside) {
    if (inside.empty() || inside[0] < '0' || inside[0] > '9') {
        return false;
    }
    const size_t flags = inside.find_first_not_of("0123456789.");
    return flags == std::string::npos || inside.find_first_not_of("*/", flags) == std::string::npos;
}

// A parameter string is used only where numbers are all it takes and it expands
// with them: a crafted entry must not have tiparm read a number as a string.
std::string parameter_capability(const char* name, const char* ansi) {
    const std::string value = capability(name, nullptr);
    if (!value.empty() && takes_only_numbers(value) && !fill_parameters(value, 1, 1).empty()) {
        return value;
    }
    return ansi == nullptr ? "" : ansi;
}

bool flag(const char* name, bool ansi) {
    return description_loaded ? tigetflag(name) > 0 : ansi;
}

int number(const char* name, int ansi) {
    const int value = description_loaded ? tigetnum(name) : -2;
    return value >= 0 ? value : (description_loaded ? 0 : ansi);
}

void load_line_drawing(TerminalStrings& strings) {
    std::memset(strings.line_drawing, 0, sizeof strings.line_drawing);
    const std::string pairs =
        capability("acsc", "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~");
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const auto letter = static_cast<unsigned char>(pairs[i]);
        if (letter < sizeof strings.line_drawing) {
            strings.line_drawing[letter] = pairs[i + 1];
        }
    }
}

bool is_xterm(const char* term) {
    return term != nullptr && std::strncmp(term, "xterm", 5) == 0;
}

// The PC's cursor, a blinking underline (style 3), only where the terminal can
// also be given its own style back (Se).
void load_cursor_style(TerminalStrings& strings, std::string& restore) {
    const std::string set_style = parameter_capability("Ss", nullptr);
    restore = capability("Se", nullptr);
    strings.cursor_style_text =
        set_style.empty() || restore.empty() ? "" : fill_parameters(set_style, 3);
    if (strings.cursor_style_text.empty()) {
        restore.clear();
    }
}

// A description without smcup (the Linux console, vt100) has no alternate
// screen: the terminal keeps what the program drew unless it is cleared.
bool has_alternate_screen() {
    return !description_loaded || !capability("smcup", nullptr).empty();
}

void load_enter_and_leave(const char* term, TerminalStrings& strings) {
    const char* meta_enter = is_xterm(term) ? XTERM_META_ON : "";
    const char* meta_leave = is_xterm(term) ? XTERM_META_RESTORE : "";
    std::string cursor_restore;
    load_cursor_style(strings, cursor_restore);
    // The alternate screen only where the description has one; without it,
    // leaving clears the screen (default attributes first, so the blanks are the
    // terminal's own colours).
    const bool alternate = has_alternate_screen();
    const std::string screen_enter = alternate ? capability("smcup", "\033[?1049h") : "";
    const std::string screen_leave =
        alternate ? capability("rmcup", "\033[?1049l") : strings.clear_text;
    strings.enter_text =
        screen_enter + capability("smkx", nullptr) + meta_enter + strings.cursor_style_text;
    strings.leave_text = capability("sgr0", "\033[m") + capability("cnorm", "\033[?25h") +
                         cursor_restore + capability("rmkx", nullptr) + screen_leave + meta_leave;
}

// The name the C library takes the character type from, in its order: the
// first of LC_ALL, LC_CTYPE and LANG set and not empty, else "C".
const char* ctype_locale_name() {
    for (const EnvironmentValue* each :
         {&process_environment.lc_all, &process_environment.lc_ctype, &process_environment.lang}) {
        if (!each->text.empty()) {
            return each->text.c_str();
        }
    }
    return "C";
}

// A locale whose data this system lacks is judged by its name: the terminal
// was set up for what the name says.
bool named_utf8(const char* name) {
    return strcasestr(name, "utf-8") != nullptr || strcasestr(name, "utf8") != nullptr;
}

}  // namespace

bool load_terminal_strings(const char* term, int fd, bool utf8, TerminalStrings& strings) {
    int error = 0;
    if (cur_term != nullptr) {
        del_curterm(cur_term);  // a second load would otherwise leak the first description
        cur_term = nullptr;
    }
    description_loaded = term != nullptr && setupterm(term, fd, &error) == 0;
    strings.clear_text = capability("clear", "\033[H\033[2J");
    strings.reset_text = capability("sgr0", "\033[m");
    strings.bold_text = capability("bold", "\033[1m");
    strings.blink_text = capability("blink", "\033[5m");
    strings.show_cursor_text = capability("cnorm", "\033[?25h");
    strings.hide_cursor_text = capability("civis", "\033[?25l");
    strings.bell_text = capability("bel", "\a");
    strings.line_drawing_on_text = capability("smacs", "\033(0");
    strings.line_drawing_off_text = capability("rmacs", "\033(B");
    strings.move_format = parameter_capability("cup", "\033[%i%p1%d;%p2%dH");
    strings.foreground_format = parameter_capability("setaf", "\033[3%p1%dm");
    strings.background_format = parameter_capability("setab", "\033[4%p1%dm");
    strings.colours = number("colors", 8);
    strings.direct_colour = flag("RGB", false) || flag("Tc", false) || number("RGB", 0) > 0;
    strings.colour_depth = ColourDepth::ansi16;
    strings.utf8 = utf8;
    strings.last_cell_scrolls = flag("am", true) && !flag("xenl", true);
    load_line_drawing(strings);
    load_enter_and_leave(term, strings);
    return description_loaded;
}

void load_key_sequences(KeyDecoder& decoder) {
    if (!description_loaded) {
        return;
    }
    for (const KeyCapability& entry : key_capabilities) {
        const char* value = tigetstr(entry.capability);
        if (value != nullptr && value != reinterpret_cast<char*>(-1)) {
            add_key_sequence(decoder, value, entry.key);
        }
    }
}

bool takes_only_numbers(const std::string& format) {
    for (size_t at = format.find('%'); at != std::string::npos; at = format.find('%', at + 1)) {
        size_t code = at + 1;
        if (code < format.size() && format[code] == '%') {
            at = code;  // a literal %
            continue;
        }
        if (code < format.size() && format[code] == ':') {
            ++code;
        }
        code = format.find_first_not_of("-+# 0123456789.", code);
        if (code != std::string::npos && (format[code] == 's' || format[code] == 'l')) {
            return false;
        }
    }
    return true;
}

// All nine parameters passed, so a string that names %p9 reads a zero, never
// past the arguments.
std::string fill_parameters(const std::string& format, int first, int second) {
    if (!takes_only_numbers(format)) {
        return "";
    }
    const char* filled = tiparm(format.c_str(), first, second, 0, 0, 0, 0, 0, 0, 0);
    return filled == nullptr ? "" : without_padding(filled);
}

std::string without_padding(const std::string& text) {
    std::string kept;
    size_t from = 0;
    for (size_t start = text.find("$<"); start != std::string::npos;
         start = text.find("$<", start + 2)) {
        const size_t end = text.find('>', start + 2);
        if (end != std::string::npos && is_padding_delay(text.substr(start + 2, end - start - 2))) {
            kept.append(text, from, start - from);
            from = end + 1;
            start = end - 1;
        }
    }
    return kept.append(text, from, std::string::npos);
}

TextEncoding locale_text_encoding() {
    const char* name = ctype_locale_name();
    const locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
    if (locale != static_cast<locale_t>(nullptr)) {
        const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
        freelocale(locale);
        return utf8 ? TextEncoding::utf8 : TextEncoding::eight_bit;
    }
    return named_utf8(name) ? TextEncoding::utf8 : TextEncoding::eight_bit;
}
