#include "output/step_delay.h"

#include <gtest/gtest.h>

#include "common/monotonic_clock.h"
#include "output/output_fixture.h"
#include "settings/settings.h"

namespace {

using output_test::stepped_tick;
using output_test::use_stepped_tick;

constexpr int REFERENCE_BLOCKS = 2026;

class StepDelay : public testing::Test {
  protected:
    void TearDown() override { set_tick_source(nullptr); }
};

TEST_F(StepDelay, CalibrationCountsTheBlocksOfOneWholeTick) {
    const struct {
        int blocks;
        int lead_reads;
        double speed_factor;
    } cases[] = {
        {REFERENCE_BLOCKS, 1, 1.0},
        {1, 1, 1.0 / 2026.0},
        {REFERENCE_BLOCKS / 2, 1, 0.5},
        // Started long before a tick boundary: counting still waits for the change.
        {REFERENCE_BLOCKS, 500, 1.0},
        // Beyond the signed 16-bit count, which would have made the factor negative.
        {40000, 1, 40000.0 / 2026.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blocks << " blocks after " << c.lead_reads);
        use_stepped_tick(c.blocks, c.lead_reads);
        EXPECT_DOUBLE_EQ(calibrate_speed(), c.speed_factor);
        // Every read was used: the lead, the new value, one after each block.
        EXPECT_EQ(stepped_tick.reads, c.lead_reads + 1 + 1 + c.blocks);
    }
}

TEST_F(StepDelay, WorkedValuesAtTheReferenceSpeed) {
    const struct {
        int16_t freq_value;
        int16_t freq_range;
        uint32_t step_delay;
    } cases[] = {
        {6, RANGE_X10K, 21},    {6, RANGE_X1KHZ, 138}, {6, RANGE_X100, 362},
        {6, RANGE_X10HZ, 1860}, {8, RANGE_X1KHZ, 138}, {10, RANGE_X10K, 21},
        {10, RANGE_X1KHZ, 138}, {10, RANGE_X100, 362}, {10, RANGE_X10HZ, 1860},
        {20, RANGE_X10K, 7},    {20, RANGE_X1KHZ, 82}, {20, RANGE_X100, 203},
        {20, RANGE_X10HZ, 914}, {50, RANGE_X1KHZ, 21}, {50, RANGE_X100, 53},
        {50, RANGE_X10HZ, 238}, {95, RANGE_X1KHZ, 7},  {95, RANGE_X100, 29},
        {95, RANGE_X10HZ, 178}, {99, RANGE_X1KHZ, 7},  {99, RANGE_X100, 29},
        {99, RANGE_X10HZ, 178},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freq_value << " in range " << c.freq_range);
        use_stepped_tick(REFERENCE_BLOCKS);
        EXPECT_EQ(compute_step_delay(size_index_for_range(c.freq_range), c.freq_value),
                  c.step_delay);
    }
}

TEST_F(StepDelay, TheDelayScalesWithTheMeasuredSpeed) {
    const struct {
        int blocks;
        int16_t freq_value;
        int16_t freq_range;
        uint32_t step_delay;
    } cases[] = {
        {REFERENCE_BLOCKS / 2, 10, RANGE_X1KHZ, 69},
        // x of about 0.9985 truncates to no extra wait at all; one block more gives 1.
        {289, 20, RANGE_X10K, 0},
        {290, 20, RANGE_X10K, 1},
        // A machine fifty times the reference: the delay passes 16 bits and is kept whole.
        {100000, 10, RANGE_X10HZ, 91806},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blocks << " blocks, " << c.freq_value);
        use_stepped_tick(c.blocks);
        EXPECT_EQ(compute_step_delay(size_index_for_range(c.freq_range), c.freq_value),
                  c.step_delay);
    }
}

TEST_F(StepDelay, EveryCallCalibratesAfresh) {
    use_stepped_tick(REFERENCE_BLOCKS);
    EXPECT_EQ(compute_step_delay(1, 10), 138u);
    use_stepped_tick(REFERENCE_BLOCKS / 2);
    EXPECT_EQ(compute_step_delay(1, 10), 69u);
}

}  // namespace

namespace {

uint8_t tick_that_never_comes() {
    return 7;
}

// A tick kept off the CPU (a real-time process on one CPU) does not hang the
// calibration: after its deadline it counts the blocks over a tick's time on
// the clock, and says so.
TEST_F(StepDelay, ATickThatNeverComesIsReplacedByTheClock) {
    set_tick_source(tick_that_never_comes);
    calibrated_on_the_clock = false;
    const int64_t before = monotonic_ns();
    const double speed = calibrate_speed();
    const int64_t took = monotonic_ns() - before;
    EXPECT_TRUE(calibrated_on_the_clock);
    calibrated_on_the_clock = false;
    EXPECT_GT(speed, 0.0);
    EXPECT_GE(took, CALIBRATION_LIMIT_NS + TICK_NS);
}

}  // namespace
