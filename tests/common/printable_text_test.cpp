#include "common/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PrintableCase {
    const char* name;
    std::string text;
    std::string shown;
};

// Anything that could end a terminal's sequence or start one becomes '?': a
// byte at a time where the UTF-8 is broken, a character at a time where it is a
// control.
const PrintableCase printable_cases[] = {
    {"plain", "wav:/tmp/signal.wav", "wav:/tmp/signal.wav"},
    {"empty", "", ""},
    {"c0, esc, bel", "a\033]2;X\007b", "a?]2;X?b"},
    {"newline, tab, del", "a\nb\tc\x7f", "a?b?c?"},
    {"nul inside", std::string("a\0b", 3), "a?b"},
    {"c1 as utf-8",
     "a\xc2\x9b"
     "b\xc2\x9c"
     "c\xc2\x80",
     "a?b?c?"},
    {"c1 as single bytes", "a\x9b\x9c", "a??"},
    {"no-break space kept",
     "a\xc2\xa0"
     "b",
     "a\xc2\xa0"
     "b"},
    {"two to four bytes kept", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x8e\xb5",
     "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x8e\xb5"},
    {"largest code point kept", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"overlong esc, 3 bytes", "a\340\200\233b", "a???b"},
    {"overlong esc, 2 bytes", "a\xc1\x9b", "a??"},
    {"overlong slash, 4 bytes", "\xf0\x80\x80\xaf", "????"},
    {"surrogate", "\xed\xa0\x80", "???"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
    {"lead bytes f5 to ff", "\xf5\xfe\xff", "???"},
    {"stray continuation", "a\x80\xbf", "a??"},
    {"cut short at the end", "a\xe2\x94", "a??"},
    {"cut short by ascii", "\xc3(", "?("},
};

TEST(PrintableText, LeavesNoControlAndNoInvalidUtf8) {
    for (const PrintableCase& each : printable_cases) {
        EXPECT_EQ(printable_text(each.text), each.shown) << each.name;
    }
}

}  // namespace
