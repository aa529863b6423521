#include "terminal/window_title.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console/terminal_description.h"

namespace {

struct TitleCase {
    const char* name;
    std::string title;
    bool utf8;
    std::string shown;
};

// A file name can carry anything: nothing in it may end the title's sequence
// early or start another (BEL, ESC, ST in 7 or 8 bits, C1 in UTF-8).
const TitleCase title_cases[] = {
    {"plain", "lptgen: 0x378 recording to signal.wav", true,
     "lptgen: 0x378 recording to signal.wav"},
    {"bel and esc", "a\007b\033]2;evil\033\\c", true, "a?b?]2;evil?\\c"},
    {"newline, tab, del", "a\nb\tc\x7f", true, "a?b?c?"},
    {"utf-8 kept", "caf\xc3\xa9 \xe2\x94\x80", true, "caf\xc3\xa9 \xe2\x94\x80"},
    {"c1 in utf-8",
     "a\xc2\x9c"
     "b\xc2\x9b"
     "c",
     true, "a?b?c"},
    {"broken utf-8", "a\xc3(\xff", true, "a?(?"},
    {"overlong esc", "a\340\200\233]2;X", true, "a???]2;X"},
    {"8-bit c1 elsewhere", "a\x9c\x9b\xe9", false, "a??\xe9"},
    {"truncated", std::string(300, 'x'), true, std::string(200, 'x')},
    {"truncated before a character", std::string(199, 'x') + "\xc3\xa9", true,
     std::string(199, 'x')},
};

TEST(WindowTitle, PrintableTitleLeavesNoControlCharacter) {
    for (const TitleCase& each : title_cases) {
        EXPECT_EQ(printable_title(each.title, each.utf8), each.shown) << each.name;
    }
}

struct TermCase {
    const char* term;
    const char* enter;  // what taking the terminal over sends for the title "T"
    const char* leave;
};

// The description's status line where it has one, xterm's sequence on the
// terminals that take it, nothing on the others; the stack where it exists.
const TermCase term_cases[] = {
    {"tmux-256color", "\033[22;0t\033]0;T\007", "\033[23;0t"},
    {"xterm-256color", "\033[22;0t\033]2;T\007", "\033[23;0t"},
    {"screen", "\033[22;0t\033]2;T\007", "\033[23;0t"},
    {"rxvt-unicode", "\033[22;0t\033]2;T\007", "\033[23;0t"},
    {"linux", "", ""},
    {"vt100", "", ""},
    {"dumb", "", ""},
};

TEST(WindowTitle, EachTerminalGetsItsOwnSequenceOrNone) {
    for (const TermCase& each : term_cases) {
        TerminalStrings strings;
        load_terminal_strings(each.term, STDERR_FILENO, true, strings);
        const WindowTitleStrings title = load_window_title(each.term, "T", true);
        EXPECT_EQ(title.enter_text, each.enter) << each.term;
        EXPECT_EQ(title.leave_text, each.leave) << each.term;
    }
}

}  // namespace
