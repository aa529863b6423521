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

// In an 8-bit encoding each byte is a character: the C1 bytes are controls
// even inside what would be UTF-8; the rest (Latin-1's letters) are kept.
const PrintableCase eight_bit_cases[] = {
    {"plain", "wav:/tmp/signal.wav", "wav:/tmp/signal.wav"},
    {"csi inside a utf-8 character",
     "a\xe2\x80\x9b"
     "b",
     "a\xe2??b"},
    {"c1 bytes", "\x9b[2J\x80\x9f", "?[2J??"},
    {"c0, esc, del", "a\033]2;X\007\x7f", "a?]2;X??"},
    {"latin-1 kept", "caf\xe9 \xa0\xff", "caf\xe9 \xa0\xff"},
};

TEST(PrintableText, InAnEightBitEncodingEveryC1ByteIsAControl) {
    for (const PrintableCase& each : eight_bit_cases) {
        EXPECT_EQ(printable_text(each.text, TextEncoding::eight_bit), each.shown) << each.name;
    }
}

TEST(PrintableText, FollowsTheTerminalsEncoding) {
    const std::string csi_inside = "\xe2\x80\x9b";
    outside_text_encoding = TextEncoding::eight_bit;
    EXPECT_EQ(printable_text(csi_inside), "\xe2??");
    outside_text_encoding = TextEncoding::utf8;
    EXPECT_EQ(printable_text(csi_inside), csi_inside);
}

}  // namespace
