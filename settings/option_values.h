// Values as a person types them on a command line, read strictly: the start
// options and the lines about a run share them.
#pragma once

#include <cstdint>
#include <string>

// A decimal number as typed: its digits as one integer and how many followed
// the point. At most 15 digits, so that nothing overflows on the way.
struct Decimal {
    int64_t digits = 0;
    int decimals = 0;
    const char* rest = nullptr;  // the first character after the number
};

// The number at the start of text; false for none, more than 15 digits or a bare point.
bool read_decimal(const char* text, Decimal& number);

// Whether text is word, any case in text (word in lower case).
bool same_word(const char* text, const char* word);

// Whether text ends in word, any case.
bool same_word_at_end(const char* text, const char* word);

// The number times unit / 10^decimals, if that is whole.
bool scaled_whole(const Decimal& number, int64_t unit, int64_t& whole);

// A dotted IPv4 address from text to end, in host order; no leading zeros.
bool read_address(const char* text, const char* end, uint32_t& address);

// "2s", "2", "500ms", "1.5s", "3m", "1h" in nanoseconds; false for anything else.
bool parse_duration_text(const char* text, int64_t& ns);

// A duration as the lines about a run say it: "2 s", "500 ms", "1.25 s".
std::string duration_text(int64_t ns);
