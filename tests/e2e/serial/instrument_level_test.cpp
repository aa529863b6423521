// The instrument's level end to end: -10 and -20 dBm in a 1 MHz recording,
// 10 and 20 dB of AC RMS under 0 dBm's, the mean where it was.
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

// Measures the signal's strength at three levels from a single recording. The test plays 0, -10
// and -20 dBm one after another without stopping the output, then cuts the finished recording into
// windows of 1000 samples. Each window is reduced to its mean, AC RMS and extreme codes; the
// lowest code tells which level it belongs to, and medians over each level's windows are compared
// in decibels.
struct Window {
    double mean;
    double ac_rms;
    int lowest;
    int highest;
};

// Needs length above 0 and first + length within samples, as neither is checked. The second pass
// has to wait for the finished mean: codes 118 and 138 give mean 128 and AC RMS 10.
Window window_at(const std::vector<uint8_t>& samples, size_t first, size_t length) {
    Window window{0, 0, 255, 0};
    for (size_t i = first; i < first + length; ++i) {
        window.mean += samples[i];
        window.lowest = std::min<int>(window.lowest, samples[i]);
        window.highest = std::max<int>(window.highest, samples[i]);
    }
    window.mean /= static_cast<double>(length);
    for (size_t i = first; i < first + length; ++i) {
        window.ac_rms += (samples[i] - window.mean) * (samples[i] - window.mean);
    }
    window.ac_rms = std::sqrt(window.ac_rms / static_cast<double>(length));
    return window;
}

// Takes a copy because nth_element reorders it. An even count gives the upper middle value: the
// third smallest of four.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

// 0, -10 and -20 dBm in turn on a 1.00 kHz sine: periods whose codes span each
// level's range give its AC RMS and mean, compared with 0 dBm's.
TEST(Instrument, LevelsAreTenAndTwentyDecibelsUnderTheFullSwing) {
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("level.wav");
    ASSERT_NO_FATAL_FAILURE(open_recording(tmux, path, true));
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F5", LEVEL, false));
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F2", LEVEL, true));
    // 300000 samples are about 300 periods, well over the 100 windows asked for below.
    ASSERT_NO_FATAL_FAILURE(wait_for_more(path, 300000));
    ASSERT_NO_FATAL_FAILURE(press_for_field(tmux, "F4", LEVEL_FIELD, "- 1 0   d B m "));
    ASSERT_NO_FATAL_FAILURE(wait_for_more(path, 300000));
    ASSERT_NO_FATAL_FAILURE(press_for_field(tmux, "F5", LEVEL_FIELD, "- 2 0   d B m "));
    ASSERT_NO_FATAL_FAILURE(wait_for_more(path, 300000));
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F2", LEVEL, false));
    ASSERT_NO_FATAL_FAILURE(quit_and_check(tmux, path));

    const std::vector<uint8_t> samples = read_wav_chunks(path).samples;
    const int lowest_of[3] = {28, 96, 118};  // each level's sample 0, its lowest code
    std::vector<double> rms[3];
    std::vector<double> means[3];
    // At 1 MHz a 1.00 kHz period is 1000 samples, so a window holds one whole period at whatever
    // phase it begins.
    for (size_t first = 0; first + 1000 <= samples.size(); first += 1000) {
        const Window window = window_at(samples, first, 1000);  // one period
        for (int level = 0; level < 3; ++level) {
            // A window of a held 28 has the right lowest code but no swing, and the second
            // condition drops it.
            if (window.lowest == lowest_of[level] && window.highest > 127) {
                rms[level].push_back(window.ac_rms);
                means[level].push_back(window.mean);
            }
        }
    }
    for (int level = 0; level < 3; ++level) {
        ASSERT_GE(rms[level].size(), 100u) << "level " << level << ": too few whole periods";
    }
    // 10 dB is an RMS ratio of about 3.16, and 0.5 dB either way allows about 2.99 to 3.35.
    EXPECT_NEAR(20 * std::log10(median(rms[0]) / median(rms[1])), 10.0, 0.5);
    EXPECT_NEAR(20 * std::log10(median(rms[0]) / median(rms[2])), 20.0, 0.5);
    EXPECT_NEAR(median(means[1]), median(means[0]), 0.5);
    EXPECT_NEAR(median(means[2]), median(means[0]), 0.5);
    RecordProperty("minus10_db", std::to_string(20 * std::log10(median(rms[0]) / median(rms[1]))));
    RecordProperty("minus20_db", std::to_string(20 * std::log10(median(rms[0]) / median(rms[2]))));
}

}  // namespace
