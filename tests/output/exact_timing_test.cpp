// The sample loop with exact timing: the same samples, each one not before its deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// A port that takes a set time a write, as a slow ppdev port does; a key
// arrives after a chosen number of writes. Each write's start and end are noted.
int64_t slow_write_ns = 0;
std::vector<int64_t> slow_write_starts;
std::vector<int64_t> slow_write_ends;
size_t slow_writes_wanted = 0;

void slow_write(const PortDevice&, uint8_t) {
    const int64_t start = monotonic_ns();
    while (monotonic_ns() - start < slow_write_ns) {
    }
    slow_write_starts.push_back(start);
    slow_write_ends.push_back(monotonic_ns());
    if (slow_write_starts.size() == slow_writes_wanted) {
        output_test::store_test_key();
    }
}

void expect_slow_writes(int64_t write_ns, size_t wanted) {
    slow_write_ns = write_ns;
    slow_writes_wanted = wanted;
    slow_write_starts.clear();
    slow_write_ends.clear();
    slow_write_starts.reserve(wanted);
    slow_write_ends.reserve(wanted);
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
    expect_slow_writes(5000, 40000);  // 0.2 s of 5 us writes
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

// The checks of the loop where a busy machine may have held the process off
// the CPU beyond the stall limit. The check after write k lies between its end
// and write k + 1's start, and every write takes slow_write_ns, twice which a
// check must exceed to be a stop: it may only where more than that and the
// limit lie from write k - 1's end to write k + 1's start (run_end after the last).
uint32_t checks_held_off(int64_t stall_limit, int64_t run_end) {
    uint32_t held_off = 0;
    for (size_t k = 1; k < slow_write_ends.size(); ++k) {
        const int64_t next_start =
            k + 1 < slow_write_starts.size() ? slow_write_starts[k + 1] : run_end;
        held_off += next_start - slow_write_ends[k - 1] > 2 * slow_write_ns + stall_limit ? 1u : 0u;
    }
    return held_off;
}

// The same setting goes on from a run on a fast port to one whose every
// write takes 5 ms, five times the stall rule's 1 ms at 1.00 kHz: the slow
// writes are the port's, not stops of the loop, and the line names the port
// at its own pace, never faster. Only where a busy machine held the process
// off the CPU beyond the rule may a stop be counted (on a quiet one, none),
// and its time is left out of the pace, but not the port's write beside it.
TEST_F(ExactTiming, APortSlowerThanTheStallRuleAfterAFastOneIsNamedAsTheCause) {
    output_test::start_recording(200);
    run_output();
    ASSERT_TRUE(output_test::take_test_key());
    clear_signal_report();
    install_port_device(&slow_device);
    constexpr size_t WRITES = 40;  // 0.2 s: long enough to judge after a busy machine's stops
    expect_slow_writes(5000000, WRITES);
    const int64_t run_start = monotonic_ns();
    run_output();
    const int64_t run_end = monotonic_ns();
    ASSERT_TRUE(signal_grid.continued);
    ASSERT_EQ(slow_write_ends.size(), WRITES);
    close_signal_stretch();
    EXPECT_LE(signal_report.stops, checks_held_off(stall_limit_ns(32000, 32), run_end));
    char line[SIGNAL_REPORT_LINE_BYTES];
    ASSERT_TRUE(signal_report_line(0, line, sizeof line));
    const std::string text = line;
    const std::string took = ": the port took ";
    const size_t at = text.find(took);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(" ms a write, and a sample is due every 31.2 us", at), std::string::npos)
        << text;
    // Shown to 0.1 ms: the port's 5 ms at least, the run's mean (every pause in) at most.
    const double write_ms = std::atof(text.c_str() + at + took.size());
    EXPECT_GE(write_ms, 5.0) << text;
    EXPECT_LE(write_ms, static_cast<double>(run_end - run_start) / WRITES / 1e6 + 0.05) << text;
}

}  // namespace
