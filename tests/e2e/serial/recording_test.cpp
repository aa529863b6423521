// The signal itself, end to end: the program is worked with keys in a real
// terminal while the virtual ladder records the port, and the recording is read
// back: the 1.00 kHz sine from its sample 0, every write of every period, at
// the frequency the recording's own clock shows: 1000 Hz and 20.0 kHz with
// nothing set (exact timing), and no burst after the process was stopped.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_menus.h"
#include "e2e/serial/recorded_signal.h"
#include "output/wave_tables.h"
#include "settings/settings.h"

namespace {

using namespace e2e;

// The 32-sample sine, sample 0 first: what F2 plays at the start-up settings.
const uint8_t sine_32[32] = {28,  30,  36,  45,  57,  72,  90,  108, 128, 148, 166,
                             184, 199, 211, 220, 226, 227, 226, 220, 211, 199, 184,
                             166, 148, 128, 108, 90,  72,  57,  45,  36,  30};

// Fine enough to see each of the 32 steps at any speed the loop can reach.
constexpr uint32_t RECORDING_RATE = 1000000;
constexpr double SIGNAL_SECONDS = 0.5;

const Table sine_32_table(sine_32, sine_32 + 32);

// The program's 16-sample sine, played at x10k.
Table sine_16_table() {
    const WaveTable& table = wave_tables[WAVE_SINE][size_index_for_range(RANGE_X10K)];
    return Table(table.samples, table.samples + table.sample_count);
}

// The most periods that any window of the recording holds (at least the
// writes' fewest, so a burst of writes faster than the recording still counts).
double most_periods_in_a_window(const std::vector<SampleRun>& runs,
                                const std::vector<long>& numbers, long table_length,
                                size_t window) {
    double most = 0;
    size_t last = 0;
    for (size_t first = 0; first < runs.size(); ++first) {
        while (last + 1 < runs.size() && runs[last + 1].start < runs[first].start + window) {
            ++last;
        }
        most = std::max(most, static_cast<double>(numbers[last] - numbers[first]) /
                                  static_cast<double>(table_length));
    }
    return most;
}

// Starts the program recording at rate, LPTGEN_TIMING as given (null: unset).
void open_recording(TmuxDriver& tmux, const std::string& path, uint32_t rate, const char* timing) {
    TmuxDriver::Environment environment = {{"LPTGEN_PORT", "wav:" + path},
                                           {"LPTGEN_WAV_RATE", std::to_string(rate)},
                                           {"LPTGEN_REALTIME", "1"},  // guarded, as by default
                                           {"LANG", "C.UTF-8"}};
    if (timing != nullptr) {
        environment.emplace_back("LPTGEN_TIMING", timing);
    }
    open_main_screen(tmux, "tmux-256color", environment);
}

// In the frequency menu, these keys from the start-up 1.00 kHz reach the text.
void set_frequency(TmuxDriver& tmux, const std::vector<std::string>& keys,
                   const std::string& shown) {
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    tmux.send_keys("F3");
    ASSERT_TRUE(wait_for_bar(tmux, FREQUENCY)) << tmux.capture();
    for (const std::string& key : keys) {
        const std::string before = columns_of_row(tmux, FREQUENCY_FIELD.row, FREQUENCY_FIELD.column,
                                                  static_cast<int>(shown.size()));
        tmux.send_keys(key);
        ASSERT_TRUE(TmuxDriver::wait_until(
            [&] {
                return columns_of_row(tmux, FREQUENCY_FIELD.row, FREQUENCY_FIELD.column,
                                      static_cast<int>(shown.size())) != before;
            },
            DEADLINE))
            << tmux.capture();
    }
    ASSERT_TRUE(wait_for_field(tmux, FREQUENCY_FIELD, shown)) << tmux.capture();
}

// F2 in the frequency menu, then Alt-X: the program ends with status 0.
void stop_and_quit(TmuxDriver& tmux, int menu) {
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, menu, false)) << tmux.capture();
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
    EXPECT_EQ(tmux.capture().find("lost"), std::string::npos) << tmux.capture();
}

struct TimingCase {
    const char* name;
    const char* timing;  // LPTGEN_TIMING; null: unset
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const TimingCase& timing_case, std::ostream* out) {
    *out << "LPTGEN_TIMING=" << (timing_case.timing ? timing_case.timing : "(unset)");
}

class RecordedSignal : public testing::TestWithParam<TimingCase> {
  protected:
    bool classic() const {
        return GetParam().timing != nullptr && std::string(GetParam().timing) == "classic";
    }
};

// Starts the program recording, then F2, enough of the signal, F2 and Alt-X;
// keyed_seconds: from the first F2 sent to the second.
void play_and_stop(TmuxDriver& tmux, const std::string& path, const char* timing,
                   double& keyed_seconds) {
    open_recording(tmux, path, RECORDING_RATE, timing);
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    const auto started = std::chrono::steady_clock::now();
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
    // The file grows while recording: wait until it holds enough of the signal.
    ASSERT_TRUE(wait_for_signal(path, static_cast<size_t>(SIGNAL_SECONDS * RECORDING_RATE)));
    keyed_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_NO_FATAL_FAILURE(stop_and_quit(tmux, MAIN));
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
    // The recording's first sample is the first write: no lead-in before F2.
    for (size_t k = 0; k < 5; ++k) {  // from sample 0: 28, 30, 36, 45, 57
        EXPECT_EQ(runs[k].code, sine_32[k]) << "write " << k;
    }
    EXPECT_EQ(runs.front().start, 0u);
    // The run is marked on its first and its last write.
    ASSERT_EQ(recording.cues.size(), 2u);
    EXPECT_EQ(recording.cues[0].label, "start 1.00 kHz sine");
    EXPECT_EQ(recording.cues[0].position, 0u);
    EXPECT_EQ(recording.cues[1].label, "stop");
    EXPECT_NEAR(recording.cues[1].position, static_cast<double>(runs.back().start), 1);
    const std::vector<long> numbers = write_numbers(runs, sine_32_table);
    ASSERT_GE(numbers.back(), 0) << "a code that is not the sine's next";
    const long hidden_writes = numbers.back() + 1 - static_cast<long>(runs.size());
    RecordProperty("hidden_writes", std::to_string(hidden_writes));
    if (classic()) {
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

    const double frequency = frequency_of(runs, numbers, 32, RECORDING_RATE);
    RecordProperty("frequency_hz", std::to_string(frequency));
    if (classic()) {
        EXPECT_GT(frequency, 10.0);  // the calibrated model: only roughly the set frequency
    } else {
        EXPECT_NEAR(frequency, 1000.0, 1.0) << "exact timing: within 0.1% of 1.00 kHz";
    }
}

const TimingCase timing_cases[] = {
    {"Default", nullptr}, {"Classic", "classic"}, {"Exact", "exact"}};

INSTANTIATE_TEST_SUITE_P(Program, RecordedSignal, testing::ValuesIn(timing_cases),
                         [](const testing::TestParamInfo<TimingCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// 20.0 kHz with nothing set: 16 writes a period, 320000 a second, each held
// for 6.25 samples of a 2 MHz recording.
TEST(RecordedSignalByDefault, At20KilohertzIsWithinHalfAPerCent) {
    constexpr uint32_t rate = 2000000;
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("fast.wav");
    open_recording(tmux, path, rate, nullptr);
    // Up three times (2.50 kHz), then x10k: the value is held to 20.
    ASSERT_NO_FATAL_FAILURE(set_frequency(tmux, {"F3", "F3", "F3", "F8"}, "2 0 . 0   k H z"));
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, FREQUENCY, true)) << tmux.capture();
    ASSERT_TRUE(wait_for_signal(path, static_cast<size_t>(SIGNAL_SECONDS * rate)));
    ASSERT_NO_FATAL_FAILURE(stop_and_quit(tmux, FREQUENCY));

    const Recording recording = read_recording(path);
    ASSERT_TRUE(recording.header_valid);
    const std::vector<SampleRun> runs = runs_of(recording.samples);
    const std::vector<long> numbers = write_numbers(runs, sine_16_table());
    ASSERT_GE(numbers.back(), 16 * 1000) << "a code that is not the sine's next";
    const double frequency = frequency_of(runs, numbers, 16, rate);
    RecordProperty("frequency_hz", std::to_string(frequency));
    EXPECT_NEAR(frequency, 20000.0, 100.0) << "within 0.5% of 20.0 kHz";
}

// Stopped for 3 s at 10.0 kHz and continued, the loop starts its deadlines
// afresh: it does not send the 480000 samples it missed in one burst, and the
// program says at exit that the signal stopped.
TEST(RecordedSignalByDefault, AStoppedProcessDoesNotReplayWhatItMissed) {
    constexpr uint32_t rate = 1000000;
    constexpr size_t window = rate / 100;  // 10 ms
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("stopped.wav");
    open_recording(tmux, path, rate, nullptr);
    ASSERT_NO_FATAL_FAILURE(set_frequency(tmux, {"F8"}, "1 0 . 0   k H z"));
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, FREQUENCY, true)) << tmux.capture();
    ASSERT_TRUE(wait_for_signal(path, rate / 5));
    tmux.signal_program(SIGSTOP);
    const uint64_t stopped_at = file_size(path);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the stop being tested, not a wait
    tmux.signal_program(SIGCONT);
    // The 3 s held, then half a second of signal. By the file's size: a file this
    // large is rarely read whole between two of the recorder's header updates.
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] { return file_size(path) > stopped_at + 3 * rate + rate / 2; }, DEADLINE));
    ASSERT_NO_FATAL_FAILURE(stop_and_quit(tmux, FREQUENCY));
    const std::string screen = tmux.capture_joined();
    EXPECT_NE(screen.find("lptgen: the signal stopped "), std::string::npos) << screen;
    EXPECT_NE(screen.find("(the process was stopped or not scheduled)"), std::string::npos)
        << screen;

    const Recording recording = read_recording(path);
    ASSERT_TRUE(recording.header_valid);
    const std::vector<SampleRun> runs = runs_of(recording.samples);
    const std::vector<long> numbers = write_numbers(runs, sine_16_table());
    ASSERT_GE(numbers.back(), 0) << "a code that is not the sine's next";
    const double most = most_periods_in_a_window(runs, numbers, 16, window);
    RecordProperty("most_periods_in_10_ms", std::to_string(most));
    EXPECT_LE(most, 105.0) << "10.0 kHz allows 100 periods in 10 ms, 105 with 5 % to spare";
}

}  // namespace

namespace {

// A second program on a file being recorded is refused before its screen, and
// the first recording goes on untouched: its rate, its samples from the start.
TEST(RecordedSignalByDefault, ASecondProgramOnTheSameFileIsRefused) {
    constexpr uint32_t rate = 192000;
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("same.wav");
    open_recording(tmux, path, rate, nullptr);
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
    ASSERT_TRUE(wait_for_signal(path, rate / 5));

    PtyRun second;
    ASSERT_TRUE(second.start({{"LPTGEN_PORT", "wav:" + path}, {"LPTGEN_WAV_RATE", "8000"}}))
        << second.start_error();
    EXPECT_EQ(second.wait(DEADLINE), 2);
    EXPECT_EQ(second.standard_error(), "lptgen: LPTGEN_PORT=\"wav:" + path + "\": " + path +
                                           " is being recorded by another program\n");
    EXPECT_EQ(second.standard_output(), "");

    const uint64_t before = file_size(path);
    ASSERT_TRUE(
        TmuxDriver::wait_until([&] { return file_size(path) > before + rate / 5; }, DEADLINE));
    ASSERT_NO_FATAL_FAILURE(stop_and_quit(tmux, MAIN));
    EXPECT_TRUE(wav_matches_file(path));
    const Recording recording = read_recording(path);
    ASSERT_TRUE(recording.header_valid);
    EXPECT_EQ(recording.rate, rate);
    const std::vector<SampleRun> runs = runs_of(recording.samples);
    EXPECT_GE(write_numbers(runs, sine_32_table).back(), 0) << "a code that is not the sine's next";
}

}  // namespace
