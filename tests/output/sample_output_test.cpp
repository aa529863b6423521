#include "output/sample_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "app/program.h"
#include "app/program_state.h"
#include "console/keyboard.h"
#include "output/output_fixture.h"
#include "output/pc_ops.h"
#include "output/sample_timing.h"
#include "output/signal_grid.h"
#include "output/signal_report.h"
#include "pc/io_space.h"
#include "settings/environment.h"
#include "settings/settings.h"

// In SampleTiming's own namespace, where the test's printer looks for it.
static void PrintTo(SampleTiming timing, std::ostream* out) {
    *out << (timing == TIMING_EXACT ? "exact timing" : "classic timing");
}

namespace {

using output_test::recording;
using output_test::start_recording;
using output_test::stepped_tick;
using output_test::use_stepped_tick;

constexpr int REFERENCE_BLOCKS = 2026;
constexpr uint8_t TYPICAL_MASK = 0xB8;

// Both timings play the same samples the same way; only the wait between them differs.
class SampleOutput : public testing::TestWithParam<SampleTiming> {
  protected:
    void SetUp() override {
        reset_program_state();
        environment_settings.timing = GetParam();
        generator_settings.output_on = 1;
        // Not the default port, so the writes show that data_port is what is used.
        data_port = LPT2_DATA_PORT;
        write_port_byte(PIC_MASK_PORT, TYPICAL_MASK);
        install_port_device(&output_test::recording_device);
        use_stepped_tick(REFERENCE_BLOCKS);
        start_recording(0);
    }
    void TearDown() override {
        reset_program_state();
        write_port_byte(PIC_MASK_PORT, TYPICAL_MASK);
    }

    // The recorded codes, as many as the run wrote, against the table repeated.
    static void expect_table_repeated(const WaveTable& table, int written) {
        ASSERT_EQ(recording.count, written);
        for (int k = 0; k < written; ++k) {
            ASSERT_EQ(recording.codes[k], table.samples[k % table.sample_count]) << "write " << k;
        }
    }
};

TEST_P(SampleOutput, StartUpSettingsPlayThe32SampleSineFromSampleZero) {
    start_recording(40);
    run_output();
    const uint8_t start[] = {28, 30, 36, 45, 57};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(recording.codes[k], start[k]) << k;
    }
    EXPECT_EQ(recording.codes[31], wave_tables[WAVE_SINE][1].samples[31]);
    EXPECT_EQ(recording.codes[32], 28);  // after sample 31, sample 0 again
    expect_table_repeated(wave_tables[WAVE_SINE][1], 40);
}

TEST_P(SampleOutput, EveryTableIsPlayedFromSampleZeroAndWraps) {
    const int16_t ranges[] = {RANGE_X10K, RANGE_X1KHZ, RANGE_X100, RANGE_X10HZ};
    for (int16_t waveform = 0; waveform < WAVEFORM_COUNT; ++waveform) {
        for (const int16_t range : ranges) {
            SCOPED_TRACE(testing::Message() << "waveform " << waveform << " range " << range);
            generator_settings.waveform = waveform;
            generator_settings.freq_range = range;
            const WaveTable& table = wave_tables[waveform][size_index_for_range(range)];
            // Two periods and three samples: both wraps, offset 2N - 2 to 0, are crossed.
            const int written = 2 * table.sample_count + 3;
            use_stepped_tick(REFERENCE_BLOCKS);
            start_recording(written);
            run_output();
            expect_table_repeated(table, written);
            clear_keyboard();
        }
    }
}

// The timer is masked after the start tail is read and before the first sample,
// so a key stored as it is masked has arrived before anything was written.
void store_key_when_masked(bool masked) {
    if (masked) {
        output_test::store_test_key();
    }
}

TEST_P(SampleOutput, AKeyArrivingAtOnceStillLetsOneSampleOut) {
    set_timer_mask_hook(store_key_when_masked);
    run_output();
    set_timer_mask_hook(nullptr);
    EXPECT_EQ(recording.count, 1);
    EXPECT_EQ(recording.codes[0], 28);
    EXPECT_TRUE(key_available());
}

// A key stored after the last one was taken ends the run after its first
// sample, whenever it came: before the run, or while the run was being
// prepared (classic timing's calibration). It waits, alone, for the next pass.
TEST_P(SampleOutput, AKeyStoredWhileTheRunIsPreparedEndsItAfterItsFirstSample) {
    for (const bool during_calibration : {false, true}) {
        SCOPED_TRACE(during_calibration ? "during the calibration" : "before the run");
        clear_keyboard();
        close_signal_grid();
        use_stepped_tick(REFERENCE_BLOCKS);
        if (during_calibration) {
            stepped_tick.key_at_read = 5;
        } else {
            output_test::store_test_key();
        }
        start_recording(10);
        run_output();
        if (during_calibration && GetParam() == TIMING_EXACT) {
            EXPECT_EQ(stepped_tick.reads, 0);  // exact timing does not calibrate
            EXPECT_EQ(recording.count, 10);
        } else {
            EXPECT_EQ(recording.count, 1);
            EXPECT_EQ(recording.codes[0], 28);
        }
        EXPECT_EQ(read_raw_key(), 'a');
        EXPECT_FALSE(key_available());
    }
}

TEST_P(SampleOutput, TheTimerIsMaskedWhileSamplesAreWrittenAndOnlyBitZeroChanges) {
    const uint8_t masks_before[] = {TYPICAL_MASK, 0x5B, 0xFE, 0x00};
    for (const uint8_t before : masks_before) {
        SCOPED_TRACE(static_cast<int>(before));
        write_port_byte(PIC_MASK_PORT, before);
        use_stepped_tick(REFERENCE_BLOCKS);
        start_recording(3);
        run_output();
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(recording.masks[k], before | TIMER_IRQ_BIT) << k;
        }
        EXPECT_EQ(read_port_byte(PIC_MASK_PORT), before & ~TIMER_IRQ_BIT);
        clear_keyboard();
    }
}

TEST_P(SampleOutput, OutputStoppedReturnsAtOnceWithTheKeyStillWaiting) {
    generator_settings.output_on = 0;
    store_key('x', 0x2D);
    run_output();
    EXPECT_EQ(recording.count, 0);
    EXPECT_EQ(stepped_tick.reads, 0);  // nothing calibrated
    EXPECT_EQ(read_port_byte(PIC_MASK_PORT), TYPICAL_MASK);
    ASSERT_TRUE(key_available());
    EXPECT_EQ(read_raw_key(), 'x');
}

// A reason of the program's own ends a run, and the wait while output is
// stopped, as a key does, from another thread too; no key is made up.
TEST_P(SampleOutput, AReasonEndsTheRunAndTheWaitWithoutAKey) {
    for (const uint8_t output_on : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(output_on == 1 ? "a run" : "output stopped");
        clear_keyboard();
        close_signal_grid();
        generator_settings.output_on = output_on;
        use_stepped_tick(REFERENCE_BLOCKS);
        start_recording(0);
        std::thread other([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            end_run_for(RUN_END_WRITE_FAILED);
        });
        run_output();
        other.join();
        EXPECT_EQ(recording.count > 0, output_on == 1);
        EXPECT_FALSE(key_available());
        EXPECT_EQ(take_run_end_reasons(), RUN_END_WRITE_FAILED);
    }
}

INSTANTIATE_TEST_SUITE_P(Timing, SampleOutput, testing::Values(TIMING_CLASSIC, TIMING_EXACT),
                         [](const testing::TestParamInfo<SampleTiming>& param_info) {
                             return std::string(param_info.param == TIMING_EXACT ? "Exact"
                                                                                 : "Classic");
                         });

// The copy starts off a 16-byte boundary by each amount in turn: sample 0 must
// come to rest on the boundary below it, with every sample intact.
TEST(WorkingCopy, SamplesMoveDownToA16ByteBoundary) {
    const WaveTable& table = wave_tables[WAVE_SAW_UP][3];
    alignas(16) uint8_t area[WORKING_COPY_BYTES + 32];
    for (int misalignment = 0; misalignment < 16; ++misalignment) {
        SCOPED_TRACE(misalignment);
        uint8_t* copy = area + misalignment;
        copy_stored_form(table, copy);
        uint8_t* sample_zero = find_sample_zero(copy);
        ASSERT_EQ(sample_zero, copy + WAVE_LEAD_IN_BYTES);
        const uint8_t* base = align_samples(sample_zero, table.sample_count);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0u);
        EXPECT_EQ(base, misalignment == 0 ? sample_zero : area + 16);
        for (int i = 0; i < table.sample_count; ++i) {
            ASSERT_EQ(base[2 * i], table.samples[i]) << "sample " << i;
            ASSERT_EQ(base[2 * i + 1], 0) << "sample " << i;
        }
    }
}

TEST(WorkingCopy, KeepsTheLeadInAndLowBytesFirst) {
    const WaveTable& table = wave_tables[WAVE_SAW_DOWN][0];
    uint8_t copy[WORKING_COPY_BYTES] = {};
    copy[0] = 0xFF;  // made afresh: whatever was there before is overwritten
    copy_stored_form(table, copy);
    for (int k = 0; k < WAVE_LEAD_IN_BYTES; ++k) {
        EXPECT_EQ(copy[k], 0) << k;
    }
    EXPECT_EQ(copy[WAVE_LEAD_IN_BYTES], 234);
    EXPECT_EQ(copy[WAVE_LEAD_IN_BYTES + 1], 0);
    EXPECT_EQ(copy[WAVE_LEAD_IN_BYTES + 30], 24);
}

}  // namespace
