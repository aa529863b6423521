// Text from outside (a setting's value, a path, a device name) made safe to show
// on a terminal: nothing in it can start or end an escape sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How the terminal reads the bytes it is sent, as the locale says.
enum class TextEncoding : uint8_t {
    utf8,
    eight_bit,  // a byte a character: 0x80 to 0x9F are the C1 controls (0x9B is CSI)
};

// Set once at start from the locale (locale_text_encoding); UTF-8 until then.
extern TextEncoding outside_text_encoding;

// In UTF-8: the text with every C0 control, DEL, C1 code point (U+0080 to
// U+009F) and every byte that is not part of valid UTF-8 (overlong forms,
// surrogates, code points past U+10FFFF, stray or missing continuation bytes)
// shown as '?', one '?' a character or a bad byte; valid UTF-8 is kept as it is.
// In an 8-bit encoding: every C0 control, DEL and byte 0x80 to 0x9F shown as
// '?', whatever UTF-8 it may be part of; the rest kept.
std::string printable_text(std::string_view text, TextEncoding encoding);
// The same in the terminal's encoding, outside_text_encoding.
std::string printable_text(std::string_view text);

// The length (1 to 4) of the valid UTF-8 character that starts at text[at], 0
// if the bytes there are not one.
size_t utf8_character_length(std::string_view text, size_t at);
