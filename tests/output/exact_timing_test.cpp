// The sample loop with exact timing: the same samples, each one not before its deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/program.h"
#include "output/output_fixture.h"
#include "output/sample_output.h"
#include "output/sample_timing.h"
#include "output/signal_report.h"
#include "settings/settings.h"

namespace {

using output_test::recording;

int64_t write_times[64];
int writes = 0;

void stamp_and_record(uint8_t code) {
    if (writes < 64) {
        write_times[writes++] = monotonic_ns();
    }
    output_test::record_write(code);
}

const PortDevice stamping_device = {"stamping", stamp_and_record, nullptr};

class ExactTiming : public testing::Test {
  protected:
    void SetUp() override {
        generator_settings = INITIAL_GENERATOR_SETTINGS;
        generator_settings.output_on = 1;
        clear_keyboard();
        install_port_device(&stamping_device);
        output_test::use_stepped_tick(2026);
        sample_timing = TIMING_EXACT;
        clear_signal_report();
        writes = 0;
    }
    void TearDown() override {
        sample_timing = TIMING_EXACT;
        clear_signal_report();
        install_port_device(nullptr);
        set_tick_source(nullptr);
        clear_keyboard();
        generator_settings = INITIAL_GENERATOR_SETTINGS;
    }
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
        output_test::use_stepped_tick(2026);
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

// A port that takes a fixed time a write, as a slow ppdev port does; a key
// arrives after a chosen number of writes. Each write's length is noted.
constexpr int64_t SLOW_WRITE_NS = 5000;
std::vector<int64_t> slow_write_lengths;
size_t slow_writes_wanted = 0;

void slow_write(uint8_t) {
    const int64_t start = monotonic_ns();
    int64_t now = start;
    while (now - start < SLOW_WRITE_NS) {
        now = monotonic_ns();
    }
    slow_write_lengths.push_back(now - start);
    if (slow_write_lengths.size() == slow_writes_wanted) {
        output_test::store_test_key();
    }
}

const PortDevice slow_device = {"slow", slow_write, nullptr};

TEST_F(ExactTiming, APortSlowerThanTheSampleRateIsReportedAtItsSetting) {
    generator_settings.freq_value = 20;
    generator_settings.freq_range = RANGE_X10K;  // 20.0 kHz: a sample due every 3.125 us
    install_port_device(&slow_device);
    slow_writes_wanted = 40000;  // 0.2 s of 5 us writes
    slow_write_lengths.clear();
    slow_write_lengths.reserve(slow_writes_wanted);
    run_output();
    ASSERT_EQ(slow_write_lengths.size(), slow_writes_wanted);

    ASSERT_EQ(signal_report.off_count, 1);
    const OffSetting& off = signal_report.worst[0];
    EXPECT_EQ(off.freq_value, 20);
    EXPECT_EQ(off.freq_range, RANGE_X10K);
    EXPECT_GT(off.late_share, 0.99);
    // What N x write time predicts, from the writes as they really took (a busy
    // machine may stretch a few): 1 / (16 x 5 us) = 12.5 kHz on a quiet one.
    std::vector<int64_t> lengths = slow_write_lengths;
    std::nth_element(lengths.begin(), lengths.begin() + static_cast<long>(lengths.size() / 2),
                     lengths.end());
    const double predicted_hz = 1e9 / (16.0 * static_cast<double>(lengths[lengths.size() / 2]));
    RecordProperty("reached_hz", std::to_string(off.reached_hz));
    EXPECT_NEAR(off.reached_hz, predicted_hz, predicted_hz * 0.05);

    char line[SIGNAL_REPORT_LINE_BYTES];
    ASSERT_TRUE(signal_report_line(0, line, sizeof line));
    const std::string text = line;
    EXPECT_EQ(text.rfind("at 20.0 kHz the signal ran at ", 0), 0u) << text;
    EXPECT_NE(text.find(" kHz: the port took "), std::string::npos) << text;
    EXPECT_NE(text.find(" us a write, and a sample is due every 3.1 us"), std::string::npos)
        << text;
}

}  // namespace
