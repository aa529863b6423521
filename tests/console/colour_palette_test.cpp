/*
 * Checks how the PC's 16 colours are matched to a terminal's palette and how the colour depth is
 * chosen. The first test goes from a PC colour to its index among the 256 and from that index back
 * to red, green and blue, then measures the distance to the VGA colour. The second feeds the depth
 * choice with a setting, a COLORTERM value, a colour count and a direct-colour flag.
 */
#include "console/colour_palette.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Each VGA colour's nearest of the 256, and that entry's own colour.
TEST(ColourPalette, NearestOfThe256ByEye) {
    // Indices 16 to 231 are a 6 x 6 x 6 cube, 232 to 255 a grey ramp. 130 is 16 + 36*3 + 6*1 + 0,
    // so AF, 5F, 00; 248 is the grey 8 + 10*16 = 168, A8.
    const struct {
        int pc_colour;
        int index;
        Rgb rgb;
    } nearest[] = {
        {0, 16, {0x00, 0x00, 0x00}},   {1, 19, {0x00, 0x00, 0xAF}},  {2, 34, {0x00, 0xAF, 0x00}},
        {3, 37, {0x00, 0xAF, 0xAF}},   {4, 124, {0xAF, 0x00, 0x00}}, {6, 130, {0xAF, 0x5F, 0x00}},
        {7, 248, {0xA8, 0xA8, 0xA8}},  {8, 240, {0x58, 0x58, 0x58}}, {14, 227, {0xFF, 0xFF, 0x5F}},
        {15, 231, {0xFF, 0xFF, 0xFF}},
    };
    for (const auto& entry : nearest) {
        EXPECT_EQ(pc_indexed_colours()[entry.pc_colour], entry.index) << entry.pc_colour;
        const Rgb rgb = indexed_colour_rgb(entry.index);
        EXPECT_EQ(rgb.red, entry.rgb.red);
        EXPECT_EQ(rgb.green, entry.rgb.green);
        EXPECT_EQ(rgb.blue, entry.rgb.blue);
    }
    for (int colour = 0; colour < 16; ++colour) {
        const Rgb vga = vga_palette[colour];
        const Rgb near = indexed_colour_rgb(pc_indexed_colours()[colour]);
        // Covers the colours the table leaves out too. Yellow, 255,255,85 against 255,255,95, is
        // 10 away.
        EXPECT_LE(std::abs(vga.red - near.red) + std::abs(vga.green - near.green) +
                      std::abs(vga.blue - near.blue),
                  30)
            << colour;
    }
}

TEST(ColourPalette, AutoFollowsWhatTheTerminalTakes) {
    // A setting other than automatic wins outright.
    const struct {
        ColourDepth setting;
        const char* colorterm;
        int colours;
        bool direct_flag;
        ColourDepth depth;
    } cases[] = {
        {ColourDepth::automatic, nullptr, 8, false, ColourDepth::ansi16},
        {ColourDepth::automatic, nullptr, 16, false, ColourDepth::ansi16},
        {ColourDepth::automatic, nullptr, 256, false, ColourDepth::indexed256},
        {ColourDepth::automatic, "truecolor", 256, false, ColourDepth::direct24},
        {ColourDepth::automatic, "24bit", 8, false, ColourDepth::direct24},
        {ColourDepth::automatic, "yes", 256, false, ColourDepth::indexed256},
        {ColourDepth::automatic, nullptr, 256, true, ColourDepth::direct24},
        {ColourDepth::automatic, "truecolor", 0, false, ColourDepth::ansi16},  // no colours at all
        {ColourDepth::ansi16, "truecolor", 256, true, ColourDepth::ansi16},
        {ColourDepth::indexed256, nullptr, 8, false, ColourDepth::indexed256},
        {ColourDepth::direct24, nullptr, 0, false, ColourDepth::direct24},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(
            resolve_colour_depth(entry.setting, entry.colorterm, entry.colours, entry.direct_flag),
            entry.depth)
            << (entry.colorterm ? entry.colorterm : "-") << " " << entry.colours;
    }
}

}  // namespace
