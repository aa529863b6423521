// A typed frequency in the signal: with the instrument setting, a frequency is
// typed (pasted) in the frequency menu, F2 plays it to a 1 MHz recording, and
// the recording's own clock gives its frequency to within 0.01 %: the rate f x N
// is played exactly, a fractional one (123.4 Hz x 128 = 15795.2 a second) too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "e2e/e2e_menus.h"
#include "e2e/serial/recorded_signal.h"

namespace {

using namespace e2e;

constexpr uint32_t RECORDING_RATE = 1000000;

struct TypedCase {
    const char* name;
    const char* typed;  // pasted into the frequency menu
    const char* field;  // what the frequency box then shows
    double hertz;
    const char* cue;  // the recording's marker of the run
};

void PrintTo(const TypedCase& typed_case, std::ostream* out) {
    *out << typed_case.typed;
}

// Where the sine rises through its middle (128), once a period, in recorded
// samples (the recording starts at the first write).
std::vector<size_t> upward_crossings(const std::vector<uint8_t>& samples) {
    std::vector<size_t> crossings;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 128 && samples[i] >= 128) {
            crossings.push_back(i);
        }
    }
    return crossings;
}

// Periods a second: the median over spans of at least 0.1 s, so that a
// moment the loop stood still (its grid started again) does not count.
double frequency_of_crossings(const std::vector<size_t>& crossings, double hertz) {
    const auto span = static_cast<size_t>(std::ceil(0.1 * hertz));
    std::vector<double> periods;
    for (size_t k = span; k < crossings.size(); ++k) {
        periods.push_back(static_cast<double>(crossings[k] - crossings[k - span]) /
                          static_cast<double>(span));
    }
    return frequency_of_periods(periods, RECORDING_RATE);
}

class TypedFrequencyRecording : public testing::TestWithParam<TypedCase> {};

TEST_P(TypedFrequencyRecording, PlaysTheTypedFrequencyExactly) {
    const TypedCase& c = GetParam();
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("typed.wav");
    open_main_screen(tmux, "tmux-256color",
                     {{"LPTGEN_PORT", "wav:" + path},
                      {"LPTGEN_WAV_RATE", std::to_string(RECORDING_RATE)},
                      {"LPTGEN_INSTRUMENT", "1"},
                      {"LPTGEN_REALTIME", "1"},
                      {"LANG", "C.UTF-8"}});
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    tmux.send_keys("F3");
    ASSERT_TRUE(wait_for_bar(tmux, FREQUENCY)) << tmux.capture();
    tmux.send_bytes(c.typed);
    ASSERT_TRUE(wait_for_field(tmux, FREQUENCY_FIELD, c.field)) << tmux.capture();
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, FREQUENCY, true)) << tmux.capture();
    ASSERT_TRUE(wait_for_signal(path, RECORDING_RATE * 6 / 10));
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, FREQUENCY, false)) << tmux.capture();
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();

    const Recording recording = read_recording(path);
    ASSERT_TRUE(recording.header_valid);
    ASSERT_FALSE(recording.cues.empty());
    EXPECT_EQ(recording.cues[0].label, c.cue);
    const std::vector<size_t> crossings = upward_crossings(recording.samples);
    ASSERT_GT(crossings.size(), static_cast<size_t>(0.5 * c.hertz));
    const double frequency = frequency_of_crossings(crossings, c.hertz);
    RecordProperty("frequency_hz", std::to_string(frequency));
    EXPECT_NEAR(frequency, c.hertz, c.hertz * 1e-4) << "within 0.01 %";
}

INSTANTIATE_TEST_SUITE_P(Program, TypedFrequencyRecording,
                         testing::Values(TypedCase{"Hz440", "440\r", "4 4 0 . 0  H z ", 440.0,
                                                   "start 440.0 Hz sine"},
                                         TypedCase{"Hz1234", "1234\r", "1 . 2 3 4 k H z", 1234.0,
                                                   "start 1.234 kHz sine"},
                                         TypedCase{"Hz123point4", "123.4\r", "1 2 3 . 4  H z ",
                                                   123.4, "start 123.4 Hz sine"}),
                         [](const testing::TestParamInfo<TypedCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
