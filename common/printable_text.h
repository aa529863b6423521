// Text from outside (a setting's value, a path, a device name) made safe to show
// on a terminal: nothing in it can start or end an escape sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text with every C0 control, DEL, C1 code point (U+0080 to U+009F) and
// every byte that is not part of valid UTF-8 (overlong forms, surrogates, code
// points past U+10FFFF, stray or missing continuation bytes) shown as '?', one
// '?' a character or a bad byte; valid UTF-8 is kept as it is.
std::string printable_text(std::string_view text);

// The length (1 to 4) of the valid UTF-8 character that starts at text[at], 0
// if the bytes there are not one.
size_t utf8_character_length(std::string_view text, size_t at);
