// Code page 437, the PC's character set, as Unicode and as a terminal's
// line-drawing set for terminals without UTF-8.
#pragma once

#include <cstdint>

// The glyph the PC shows for each code; 0x00 shows as a blank.
extern const uint16_t cp437_unicode[256];

// The code of a typed Unicode character, or -1 where code page 437 has none.
// Codes below 0x20 and 0x7F are controls when typed, never glyphs.
int cp437_for_unicode(uint32_t code_point);

// The VT100 line-drawing letter that stands for a code ("q" for the horizontal
// line), or 0 where there is none.
char cp437_line_drawing(uint8_t code);

// Appends the UTF-8 form of a code point to out; returns the bytes written (1 to 3).
int encode_utf8(uint32_t code_point, char* out);
