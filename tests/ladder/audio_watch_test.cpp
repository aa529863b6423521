#include "ladder/audio_watch.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr int64_t YEAR_NS = 365LL * 24 * 3600 * 1000000000;

// A card that keeps no count of its own (ALSA's null and file PCMs) is timed
// by the clock from its last count: that holds a year in, at the highest rate.
TEST(AudioWatch, ACardWithoutACountIsTimedByTheClockAYearIn) {
    for (const uint32_t rate : {48000u, 384000u}) {
        AudioWatch watch;
        const int64_t start = YEAR_NS / 7;
        EXPECT_EQ(watch.note_queue(1000, 0, start, rate), 0);
        const int64_t year_of_frames = YEAR_NS / 1000000000 * rate;
        const int64_t written = 1000 + year_of_frames + 500;
        EXPECT_EQ(watch.note_queue(written, 0, start + YEAR_NS, rate), 500) << rate;
        EXPECT_EQ(watch.note_queue(written, 0, start + YEAR_NS + 1000000000, rate), 0) << rate;
    }
}

}  // namespace
