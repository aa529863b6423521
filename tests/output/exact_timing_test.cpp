// The sample loop with exact timing: the same samples, each one not before its deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/program_state.h"
#include "output/frequency.h"
#include "output/output_fixture.h"
#include "output/sample_output.h"
#include "output/sample_timing.h"
#include "output/signal_grid.h"
#include "output/signal_report.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

using output_test::recording;

int64_t write_times[64];
int writes = 0;

void stamp_and_record(const PortDevice&, uint8_t code) {
    if (writes < 64) {
        write_times[writes++] = monotonic_ns();
    }
    output_test::record_write(code);
}

const PortDevice stamping_device = {"stamping", stamp_and_record, nullptr};

class ExactTiming : public testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        generator_settings.output_on = 1;
        install_port_device(&stamping_device);
        output_test::use_stepped_tick(2026);
        writes = 0;
    }
    void TearDown() override { reset_program_state(); }
};

TEST_F(ExactTiming, PlaysTheSameSamplesNoneBeforeItsDeadline) {
    struct Case {
        int16_t value;
        int16_t range;
        int16_t waveform;
    };
    const Case cases[] = {{10, RANGE_X1KHZ, WAVE_SINE},
                          {20, RANGE_X10K, WAVE_SQUARE},
                          {95, RANGE_X100, WAVE_SAW_UP},
                          {50, RANGE_X10HZ, WAVE_TRIANGLE}};
    for (const Case& c : cases) {
        generator_settings.freq_value = c.value;
        generator_settings.freq_range = c.range;
        generator_settings.waveform = c.waveform;
        const WaveTable& table = wave_tables[c.waveform][size_index_for_range(c.range)];
        const int written = 40;
        writes = 0;
        close_signal_grid();
        clear_keyboard();  // the last case's key was never taken
        output_test::start_recording(written);
        const int64_t before = monotonic_ns();
        run_output();
        ASSERT_EQ(recording.count, written);
        const int64_t rate = samples_per_second(c.value, c.range, table.sample_count);
        for (int k = 0; k < written; ++k) {
            ASSERT_EQ(recording.codes[k], table.samples[k % table.sample_count]) << k;
            // Sample k waits for deadline k - 1, which is k periods after a start
            // that itself came after `before`.
            EXPECT_GE(write_times[k] - before, k * NANOSECONDS_PER_SECOND / rate) << k;
        }
    }
}

// A real port: a run after a key that changes nothing rejoins the grid of
// the one before. Each write is on it (not before its time, and its code the
// table's sample for that time); the samples whose time passed in the pass
// between are skipped, not sent in a burst.
std::vector<int64_t> grid_write_times;

void time_and_record(const PortDevice&, uint8_t code) {
    grid_write_times.push_back(monotonic_ns());
    output_test::record_write(code);
}

const PortDevice timing_device = {"timing", time_and_record, nullptr};

TEST_F(ExactTiming, ARunAfterAKeyThatChangesNothingRejoinsTheGrid) {
    generator_settings.freq_range = RANGE_X100;  // 100 Hz: 12800 samples a second
    install_port_device(&timing_device);
    grid_write_times.clear();
    grid_write_times.reserve(4096);
    output_test::start_recording(300);
    run_output();
    ASSERT_TRUE(output_test::take_test_key());
    const int64_t pass_start = monotonic_ns();
    while (monotonic_ns() - pass_start < 2000000) {  // a pass that takes 2 ms
    }
    const int64_t pass_end = monotonic_ns();
    const int second = static_cast<int>(grid_write_times.size());
    recording.key_after = second + 300;
    run_output();
    ASSERT_EQ(static_cast<int>(grid_write_times.size()), second + 300);

    // The second run plays the table on from some sample k: which one its codes say.
    const WaveTable& table = wave_tables[WAVE_SINE][2];
    const auto plays_from = [&](int k) {
        for (int j = 0; j < 300; ++j) {
            if (recording.codes[300 + j] != table.samples[(k + j) % 128]) {
                return false;
            }
        }
        return true;
    };
    const double period = 1e9 / 12800.0;
    const int64_t t0 = grid_write_times[0];  // sample 0's write: at most a little late
    const auto from = static_cast<int>(static_cast<double>(pass_end - t0) / period);
    int k = from - 2;
    while (k < from + 130 && !plays_from(k)) {
        ++k;
    }
    ASSERT_TRUE(plays_from(k)) << "not the table in order";
    EXPECT_GE(k, 300 + 25) << "2 ms of samples were skipped, not replayed";
    // Sample k's place on the grid is the first after the pass, or close to it.
    EXPECT_GE(t0 + static_cast<int64_t>(k * period), pass_end - 2 * static_cast<int64_t>(period));
    EXPECT_LE(t0 + static_cast<int64_t>((k - 1) * period), pass_end + 1000000);
}

// A port that takes a fixed time a write, as a slow ppdev port does; a key
// arrives after a chosen number of writes. Each write's start is noted.
constexpr int64_t SLOW_WRITE_NS = 5000;
std::vector<int64_t> slow_write_starts;
size_t slow_writes_wanted = 0;

void slow_write(const PortDevice&, uint8_t) {
    const int64_t start = monotonic_ns();
    while (monotonic_ns() - start < SLOW_WRITE_NS) {
    }
    slow_write_starts.push_back(start);
    if (slow_write_starts.size() == slow_writes_wanted) {
        output_test::store_test_key();
    }
}

const PortDevice slow_device = {"slow", slow_write, nullptr};

// The usual time from one write's start to the next: the write and the loop's own.
double median_write_interval(const std::vector<int64_t>& starts) {
    std::vector<int64_t> intervals;
    for (size_t k = 1; k < starts.size(); ++k) {
        intervals.push_back(starts[k] - starts[k - 1]);
    }
    std::nth_element(intervals.begin(), intervals.begin() + static_cast<long>(intervals.size() / 2),
                     intervals.end());
    return static_cast<double>(intervals[intervals.size() / 2]);
}

// The same on average over the run, every stop and preemption included.
double mean_write_interval(const std::vector<int64_t>& starts) {
    return static_cast<double>(starts.back() - starts.front()) /
           static_cast<double>(starts.size() - 1);
}

TEST_F(ExactTiming, APortSlowerThanTheSampleRateIsReportedAtItsSetting) {
    generator_settings.freq_value = 20;
    generator_settings.freq_range = RANGE_X10K;  // 20.0 kHz: a sample due every 3.125 us
    install_port_device(&slow_device);
    slow_writes_wanted = 40000;  // 0.2 s of 5 us writes
    slow_write_starts.clear();
    slow_write_starts.reserve(slow_writes_wanted);
    run_output();
    ASSERT_EQ(slow_write_starts.size(), slow_writes_wanted);

    close_signal_stretch();
    ASSERT_EQ(signal_report.off_count, 1);
    const OffSetting& off = signal_report.worst[0];
    EXPECT_EQ(off.frequency.freq_value, 20);
    EXPECT_EQ(off.frequency.freq_range, RANGE_X10K);
    EXPECT_GT(off.late_share, 0.99);
    // What the writes really allowed: 1 / (16 x 5 us) = 12.5 kHz on a quiet machine
    // and an optimised build, less where the loop's own time or a busy machine
    // stretches the writes. The report leaves out the time the loop stood still
    // but not a busy machine's shorter preemptions, so its figure lies between
    // the writes' mean rate (every pause in) and their usual one (none in).
    const double usual_hz = 1e9 / (16.0 * median_write_interval(slow_write_starts));
    const double mean_hz = 1e9 / (16.0 * mean_write_interval(slow_write_starts));
    RecordProperty("reached_hz", std::to_string(off.reached_hz));
    EXPECT_LT(usual_hz, 12500.0);
    EXPECT_GE(off.reached_hz, mean_hz * 0.95);
    EXPECT_LE(off.reached_hz, usual_hz * 1.05);

    char line[SIGNAL_REPORT_LINE_BYTES];
    ASSERT_TRUE(signal_report_line(0, line, sizeof line));
    const std::string text = line;
    EXPECT_EQ(text.rfind("at 20.0 kHz the signal ran at ", 0), 0u) << text;
    EXPECT_NE(text.find(" kHz: the port took "), std::string::npos) << text;
    EXPECT_NE(text.find(" us a write, and a sample is due every 3.1 us"), std::string::npos)
        << text;
}

// The same setting goes on from a run on a fast port to one whose every
// write takes 5 ms, five times the stall rule's 1 ms at 1.00 kHz: the slow
// writes are the port's, not stops of the loop, and the line names the port.
TEST_F(ExactTiming, APortSlowerThanTheStallRuleAfterAFastOneIsNamedAsTheCause) {
    output_test::start_recording(200);
    run_output();
    ASSERT_TRUE(output_test::take_test_key());
    clear_signal_report();
    static constexpr int64_t write_ns = 5000000;
    static int slow_writes = 0;
    const PortDevice five_ms_port = {"5 ms", [](const PortDevice&, uint8_t) {
                                         const int64_t start = monotonic_ns();
                                         while (monotonic_ns() - start < write_ns) {
                                         }
                                         if (++slow_writes == 30) {
                                             output_test::store_test_key();
                                         }
                                     }};
    install_port_device(&five_ms_port);
    run_output();
    ASSERT_TRUE(signal_grid.continued);
    close_signal_stretch();
    EXPECT_EQ(signal_report.stops, 0u);
    char line[SIGNAL_REPORT_LINE_BYTES];
    ASSERT_TRUE(signal_report_line(0, line, sizeof line));
    EXPECT_NE(std::string(line).find(": the port took 5.0 ms a write, and a sample is due every "
                                     "31.2 us"),
              std::string::npos)
        << line;
}

}  // namespace
