// The sample loop with exact timing: the same samples, each one not before its deadline.
#include <gtest/gtest.h>

#include "app/program.h"
#include "output/output_fixture.h"
#include "output/sample_output.h"
#include "output/sample_timing.h"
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
        writes = 0;
    }
    void TearDown() override {
        sample_timing = TIMING_CLASSIC;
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

}  // namespace
