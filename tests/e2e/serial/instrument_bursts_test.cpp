// The instrument's bursts end to end: repeated bursts on their grid with
// sample 0's code held between them, and a single burst that stops the output,
// in a 1 MHz recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/serial/instrument_session.h"

namespace {

using namespace instrument_e2e;

// Sets a time menu's value to tenths from 0 in x0.1 s: the row under the mode
// box shows it.
void set_tenths(TmuxDriver& tmux, int menu, const char* menu_key, int tenths,
                const std::string& row_shows) {
    ASSERT_NO_FATAL_FAILURE(press(tmux, menu_key, menu, false));
    tmux.send_keys("F5");
    for (int k = 0; k < tenths; ++k) {
        const std::string before = tmux.row(15);
        tmux.send_keys("F3");
        ASSERT_TRUE(TmuxDriver::wait_until([&] { return tmux.row(15) != before; }, DEADLINE))
            << tmux.capture();
    }
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] { return tmux.row(15).find(row_shows) != std::string::npos; }, DEADLINE))
        << tmux.capture();
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F10", MODE, false));
}

// Where each burst's periods end: the last code that is not the hold before
// the next start (or the end), one past it.
size_t burst_end(const std::vector<uint8_t>& samples, size_t start, size_t limit) {
    size_t end = start;
    for (size_t i = start; i < limit; ++i) {
        if (samples[i] != 28) {
            end = i + 1;
        }
    }
    return end;
}

// A burst of 0.3 s (300 periods of 1.00 kHz) every 0.8 s, then one burst
// alone: each starts at a marker, from sample 0, on the grid k x 0.8 s after
// the first, lasts 300 periods to its stop marker, and the gap holds sample
// 0's code; after the single burst the indicator is Start again.
TEST(Instrument, BurstsAreWholePeriodsOnTheirGridWithSampleZeroHeldBetween) {
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("bursts.wav");
    ASSERT_NO_FATAL_FAILURE(open_recording(tmux, path, true));
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F6", MODE, false));
    ASSERT_NO_FATAL_FAILURE(press_for_field(tmux, "F5", MODE_FIELD, "Repeated  Burst"));
    ASSERT_NO_FATAL_FAILURE(set_tenths(tmux, BURST_TIME, "F6", 3, "Burst 0.3 s"));
    ASSERT_NO_FATAL_FAILURE(set_tenths(tmux, REPEAT_TIME, "F7", 8, "Burst 0.3 s   Repeat 0.8 s"));
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F2", MODE, true));
    ASSERT_NO_FATAL_FAILURE(wait_for_more(path, 2500000));
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F2", MODE, false));
    ASSERT_NO_FATAL_FAILURE(press_for_field(tmux, "F4", MODE_FIELD, " Single  Burst "));
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MODE, true)) << tmux.capture();
    ASSERT_TRUE(wait_for_bar(tmux, MODE, false)) << "the single burst never ended";
    ASSERT_NO_FATAL_FAILURE(quit_and_check(tmux, path));

    const WavChunks wav = read_wav_chunks(path);
    std::vector<size_t> starts;
    std::vector<size_t> stops;
    for (const WavCue& cue : wav.cues) {
        if (cue.label.rfind("start ", 0) == 0) {
            EXPECT_NE(cue.label.find("kHz sine"), std::string::npos) << cue.label;
            starts.push_back(cue.position);
        } else {
            stops.push_back(cue.position);
        }
    }
    ASSERT_EQ(stops.size(), starts.size());
    ASSERT_GE(starts.size(), 4u) << "two whole repeated bursts, one more and the single one";
    const std::vector<uint8_t>& samples = wav.samples;
    const std::vector<uint8_t> sine = table_of(WAVE_SINE, RANGE_X1KHZ);
    const double tolerance = SAMPLE_TIME_32 + 1;
    for (size_t k = 0; k < starts.size(); ++k) {
        SCOPED_TRACE("burst " + std::to_string(k));
        const size_t start = starts[k];
        const size_t limit = k + 1 < starts.size() ? starts[k + 1] : samples.size();
        EXPECT_EQ(samples[start], sine[0]);
        EXPECT_EQ(samples[start + 40], sine[1]);  // from sample 0 on
        const auto length = static_cast<double>(burst_end(samples, start, limit) - start);
        if (k + 2 == starts.size()) {
            EXPECT_LE(length, 300000 + tolerance);  // F2 may have stopped it at once
        } else {
            EXPECT_NEAR(length, 300000, tolerance);
        }
        if (k > 0 && k + 1 < starts.size()) {  // the repeated ones, on their grid
            EXPECT_NEAR(static_cast<double>(start - starts[0]), 800000.0 * static_cast<double>(k),
                        tolerance);
        }
        const size_t gap = burst_end(samples, start, limit);
        if (k + 2 != starts.size()) {  // a whole burst: its stop on its last write, the hold
            EXPECT_NEAR(static_cast<double>(stops[k]), static_cast<double>(gap), 2.0);
        }
        EXPECT_TRUE(std::all_of(samples.begin() + static_cast<long>(gap),
                                samples.begin() + static_cast<long>(limit),
                                [](uint8_t c) { return c == 28; }))
            << "the gap holds sample 0's code";
    }
}

}  // namespace
