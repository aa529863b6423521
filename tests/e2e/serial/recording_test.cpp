// The signal itself, end to end: the program is worked with keys in a real
// terminal while the virtual ladder records the port, and the recording is read
// back: the 1.00 kHz sine from its sample 0, every write of every period, at
// the frequency the recording's own clock shows, and at 1000 Hz with exact timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/e2e_menus.h"
#include "ports/wav_chunks.h"

namespace {

using namespace e2e;

// The 32-sample sine, sample 0 first: what F2 plays at the start-up settings.
const uint8_t sine_32[32] = {28,  30,  36,  45,  57,  72,  90,  108, 128, 148, 166,
                             184, 199, 211, 220, 226, 227, 226, 220, 211, 199, 184,
                             166, 148, 128, 108, 90,  72,  57,  45,  36,  30};

// Fine enough to see each of the 32 steps at any speed the loop can reach.
constexpr uint32_t RECORDING_RATE = 1000000;
constexpr double SIGNAL_SECONDS = 0.5;

struct Recording {
    bool header_valid = false;
    uint32_t rate = 0;
    std::vector<uint8_t> samples;
    std::vector<WavCue> cues;
};

// Reads an 8-bit mono PCM WAV file; the header is valid if its sizes match the file.
Recording read_recording(const std::string& path) {
    const WavChunks wav = read_wav_chunks(path);
    Recording recording;
    recording.header_valid = wav.well_formed && wav.unsigned_8_bit_mono;
    recording.rate = wav.rate;
    recording.samples = wav.samples;
    recording.cues = wav.cues;
    return recording;
}

// Samples from the first write on (the port holds 0 until then).
size_t first_write(const std::vector<uint8_t>& samples) {
    return static_cast<size_t>(
        std::find_if(samples.begin(), samples.end(), [](uint8_t code) { return code != 0; }) -
        samples.begin());
}

struct SampleRun {
    uint8_t code;
    size_t start;
};

// The recording from the first write on, as runs of equal samples: one run a write.
std::vector<SampleRun> runs_of(const std::vector<uint8_t>& samples) {
    std::vector<SampleRun> runs;
    for (size_t i = first_write(samples); i < samples.size(); ++i) {
        if (runs.empty() || samples[i] != runs.back().code) {
            runs.push_back({samples[i], i});
        }
    }
    return runs;
}

// The number of the write that each run shows, counted from the table's sample
// 0 in the first. Writes closer together than one recorded sample (exact timing
// catching up after the loop was preempted) leave no run of their own: a run then
// skips ahead in the table. -1 where a run's code is nowhere ahead in the table.
std::vector<long> write_numbers(const std::vector<SampleRun>& runs) {
    std::vector<long> numbers;
    long write = -1;
    for (const SampleRun& run : runs) {
        long ahead = 1;
        while (ahead <= 32 && sine_32[(write + ahead) % 32] != run.code) {
            ++ahead;
        }
        if (ahead > 32) {
            return std::vector<long>(runs.size(), -1);
        }
        write += ahead;
        numbers.push_back(write);
    }
    return numbers;
}

// Periods a second over the run, from the starts of the periods whose first
// write shows. A period that began late (the loop was preempted) is an
// outlier, so this is the median over spans of half the run.
double frequency_of(const std::vector<SampleRun>& runs, const std::vector<long>& numbers,
                    uint32_t rate) {
    std::vector<long> period_start(static_cast<size_t>(numbers.back() / 32 + 1), -1);
    for (size_t k = 0; k < runs.size(); ++k) {
        if (numbers[k] % 32 == 0) {
            period_start[static_cast<size_t>(numbers[k] / 32)] = static_cast<long>(runs[k].start);
        }
    }
    const size_t span = period_start.size() / 2;
    std::vector<double> periods;
    for (size_t p = span; p < period_start.size(); ++p) {
        if (period_start[p] >= 0 && period_start[p - span] >= 0) {
            periods.push_back(static_cast<double>(period_start[p] - period_start[p - span]) /
                              static_cast<double>(span));
        }
    }
    if (periods.empty()) {
        return 0;
    }
    std::nth_element(periods.begin(), periods.begin() + static_cast<long>(periods.size() / 2),
                     periods.end());
    return rate / periods[periods.size() / 2];
}

struct TimingCase {
    const char* name;
    const char* timing;  // LPTGEN_TIMING
};

class RecordedSignal : public testing::TestWithParam<TimingCase> {};

// Starts the program recording, then F2, enough of the signal, F2 and Alt-X;
// keyed_seconds: from the first F2 sent to the second.
void play_and_stop(TmuxDriver& tmux, const std::string& path, const char* timing,
                   double& keyed_seconds) {
    open_main_screen(tmux, "tmux-256color",
                     {{"LPTGEN_PORT", "wav:" + path},
                      {"LPTGEN_WAV_RATE", std::to_string(RECORDING_RATE)},
                      {"LPTGEN_TIMING", timing},
                      {"LPTGEN_REALTIME", "1"},  // guarded, as a run is by default
                      {"LANG", "C.UTF-8"}});
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    const auto started = std::chrono::steady_clock::now();
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
    // The file grows while recording: wait until it holds enough of the signal.
    const auto enough = static_cast<size_t>(SIGNAL_SECONDS * RECORDING_RATE);
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] {
            const std::vector<uint8_t> samples = samples_so_far(path);
            const size_t first = first_write(samples);
            return first < samples.size() && samples.size() - first > enough;
        },
        DEADLINE));
    keyed_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, false)) << tmux.capture();
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
    EXPECT_EQ(tmux.capture().find("lost"), std::string::npos) << tmux.capture();
}

TEST_P(RecordedSignal, HoldsTheSineFromSampleZero) {
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("a.wav");
    double keyed_seconds = 0;
    ASSERT_NO_FATAL_FAILURE(play_and_stop(tmux, path, GetParam().timing, keyed_seconds));

    const Recording recording = read_recording(path);
    ASSERT_TRUE(recording.header_valid);
    EXPECT_EQ(recording.rate, RECORDING_RATE);
    const std::vector<SampleRun> runs = runs_of(recording.samples);
    ASSERT_GT(runs.size(), 32u * 10);
    for (size_t k = 0; k < 5; ++k) {  // from sample 0: 28, 30, 36, 45, 57
        EXPECT_EQ(runs[k].code, sine_32[k]) << "write " << k;
    }
    // The run is marked on its first and its last write.
    ASSERT_EQ(recording.cues.size(), 2u);
    EXPECT_EQ(recording.cues[0].label, "start 1.00 kHz sine");
    EXPECT_NEAR(recording.cues[0].position, static_cast<double>(runs.front().start), 1);
    EXPECT_EQ(recording.cues[1].label, "stop");
    EXPECT_NEAR(recording.cues[1].position, static_cast<double>(runs.back().start), 1);
    const std::vector<long> numbers = write_numbers(runs);
    ASSERT_GE(numbers.back(), 0) << "a code that is not the sine's next";
    const long hidden_writes = numbers.back() + 1 - static_cast<long>(runs.size());
    RecordProperty("hidden_writes", std::to_string(hidden_writes));
    if (std::string(GetParam().timing) == "classic") {
        EXPECT_EQ(hidden_writes, 0);  // fixed delays: every write shows
    } else {
        // Catching up after a stall sends writes too close together to record;
        // on a busy two-core machine the loop is stalled often, so allow plenty.
        EXPECT_LT(hidden_writes, numbers.back() / 4);
    }

    // The recording's clock is the real one: the signal lasts as long as the
    // keys said, less the calibration pause before the first write.
    const double recorded_seconds =
        static_cast<double>(runs.back().start - runs.front().start) / RECORDING_RATE;
    EXPECT_LT(recorded_seconds, keyed_seconds + 0.05);
    EXPECT_GT(recorded_seconds, keyed_seconds - 0.5);

    const double frequency = frequency_of(runs, numbers, RECORDING_RATE);
    RecordProperty("frequency_hz", std::to_string(frequency));
    if (std::string(GetParam().timing) == "exact") {
        EXPECT_NEAR(frequency, 1000.0, 1.0) << "exact timing: within 0.1% of 1.00 kHz";
    } else {
        EXPECT_GT(frequency, 10.0);  // the calibrated model: only roughly the set frequency
    }
}

const TimingCase timing_cases[] = {{"Classic", "classic"}, {"Exact", "exact"}};

INSTANTIATE_TEST_SUITE_P(Program, RecordedSignal, testing::ValuesIn(timing_cases),
                         [](const testing::TestParamInfo<TimingCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
