#include "sound/line_input.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ladder/band_limited_steps.h"

namespace {

constexpr int32_t MID = 128 << LEVEL_FRACTION_BITS;
constexpr int32_t HIGH = 228 << LEVEL_FRACTION_BITS;

// What the card plays, frame by frame from `from`, for the steps holding
// HIGH, as the renderer asks: the mode advanced before each frame.
int32_t heard_at(LineInput& line, int64_t frame) {
    line.advance(frame, HIGH);
    return line.mode() == LineInput::Mode::silent ? MID : line.heard(frame, HIGH);
}

// A fade is a raised cosine from the held level to silence; a write during it
// turns it back to the signal as smoothly, never a jump; after the next stop
// the fade runs whole and ends silent.
TEST(LineInput, AFadeTurnsBackSmoothlyAtAWriteAndEndsInSilence) {
    LineInput line(100, 1000);
    EXPECT_EQ(line.mode(), LineInput::Mode::silent);
    line.step_at(0, 0);
    int32_t before = heard_at(line, 0);
    int32_t largest = 0;
    for (int64_t frame = 1; frame < 5000; ++frame) {
        if (frame == 600) {
            ASSERT_EQ(line.mode(), LineInput::Mode::fading);
            line.step_at(frame, frame);  // a write halfway through the fade
        }
        const int32_t now = heard_at(line, frame);
        largest = std::max(largest, std::abs(now - before));
        before = now;
        if (frame < 100) {
            ASSERT_EQ(now, HIGH) << "held as it is until the hold ends, at " << frame;
        }
    }
    // The whole fade moves 100 codes over 1000 frames: pi / 2 x 100 / 1000 at most.
    EXPECT_LE(largest, static_cast<int32_t>(1.58 * 100 / 1000 * 65536));
    EXPECT_EQ(line.mode(), LineInput::Mode::silent);
    EXPECT_EQ(line.silent_from(), 600 + 100 + 1000);  // the write, the hold, the fade
}

// A burst's gap told as held keeps the level as a write at its end would: the
// fade waits for the hold's end plus the hold; a hold cut short (a take-back)
// fades from the cut, and one that ended before the last step changes nothing.
TEST(LineInput, AHeldGapWaitsForItsEndAndACutFadesFromTheCut) {
    struct Case {
        const char* what;
        int64_t held_to;
        int64_t cut_to;  // hold_to again at frame 150 (-1: not)
        int64_t fade_from;
    } const cases[] = {
        {"no hold", 0, -1, 100},
        {"held to 3000", 3000, -1, 3100},
        {"held to 3000, cut at 150 to 500", 3000, 500, 600},
        {"held to 3000, cut at 150 to before the step", 3000, 0, 150},
    };
    for (const Case& c : cases) {
        LineInput line(100, 1000);
        line.step_at(0, 0);
        line.hold_to(c.held_to);
        int64_t fade_from = -1;
        for (int64_t frame = 1; frame < 5000 && fade_from < 0; ++frame) {
            if (frame == 150 && c.cut_to >= 0) {
                line.hold_to(c.cut_to);
            }
            line.advance(frame, HIGH);
            fade_from = line.mode() == LineInput::Mode::fading ? frame : -1;
        }
        EXPECT_EQ(fade_from, c.fade_from) << c.what;
    }
}

}  // namespace
