// The PC's sixteen text colours as the VGA shows them, and how near a terminal
// with 256 colours or 24-bit colour can come to them.
#pragma once

#include <cstdint>

// How colours reach the terminal: LPTGEN_COLOURS, and what auto settles on.
enum class ColourDepth { automatic, ansi16, indexed256, direct24 };

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// The standard VGA text-mode palette, indexed by PC colour number.
inline constexpr Rgb vga_palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The colour of entry 16 to 255 of the xterm 256-colour palette (the 6 x 6 x 6
// cube, then 24 greys); entries 0 to 15 are the user's own and have none.
Rgb indexed_colour_rgb(int index);

// The entry of 16 to 255 nearest to colour in CIELAB (the eye's distances, not
// the cube's): #AAAAAA is grey 248 (#A8A8A8), not cube 145 (#AFAFAF).
int nearest_indexed_colour(Rgb colour);

// nearest_indexed_colour of each VGA colour, indexed by PC colour number;
// worked out once, on first use.
const int* pc_indexed_colours();

// What auto means for a terminal: 24-bit where COLORTERM says truecolor or
// 24bit or terminfo has RGB or Tc, 256 where it has that many, else 16; a
// description without colours keeps none. Any other setting stands.
ColourDepth resolve_colour_depth(ColourDepth setting, const char* colorterm, int colours,
                                 bool direct_flag);
