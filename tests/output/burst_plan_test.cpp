// The bursts' arithmetic: the times as the menus set them, whole periods
// rounded up, the mode a burst setting really gives, and the next start.
#include "output/burst_plan.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t MS = 1000000;

TEST(BurstPlan, TimesAreTheValueInTheirRangesUnit) {
    const struct {
        TimedSetting setting;
        int64_t ns;
    } cases[] = {
        {{5, 0, 1}, 500 * MS},  // a range never chosen counts as 0.1 s
        {{5, TRANGE_X0_1S, 1}, 500 * MS},
        {{5, TRANGE_X1S, 1}, 5000 * MS},
        {{100, TRANGE_X10S, 1}, 1000000 * MS},
        {{0, TRANGE_X1S, 1}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timed_setting_ns(c.setting), c.ns)
            << c.setting.time_value << " in " << c.setting.time_range;
    }
}

// The periods that fill the time, rounded up; exactly N periods play N; a
// time of 0 plays one; a four-digit frequency counts as exactly.
TEST(BurstPlan, ABurstIsTheWholePeriodsThatFillItsTime) {
    const struct {
        int64_t burst_ns;
        FrequencySetting frequency;
        uint64_t periods;
    } cases[] = {
        {100 * MS, {10, RANGE_X1KHZ, 0}, 100},          // 1 kHz, 0.1 s: exactly 100
        {100 * MS, {15, RANGE_X10HZ, 0}, 2},            // 15 Hz, 0.1 s: 1.5 rounded up
        {0, {10, RANGE_X1KHZ, 0}, 1},                   // a time of 0: one period
        {300 * MS, {10, RANGE_X10HZ, 0}, 3},            // 10 Hz: exactly 3
        {1000 * MS, {44, RANGE_X100, 5}, 441},          // 440.5 Hz for 1 s: 440.5 rounded up
        {1000000 * MS, {20, RANGE_X10K, 0}, 20000000},  // the longest at the highest
    };
    for (const auto& c : cases) {
        EXPECT_EQ(burst_periods(c.burst_ns, c.frequency), c.periods) << c.burst_ns;
    }
}

TEST(BurstPlan, TheModeTheSettingsGive) {
    GeneratorSettings settings = INITIAL_GENERATOR_SETTINGS;  // 1.00 kHz
    settings.burst = {3, TRANGE_X0_1S, 1};
    EXPECT_EQ(burst_mode(settings, true), BurstMode::one);
    EXPECT_EQ(burst_mode(settings, false), BurstMode::continuous);  // shown only
    settings.repeat = {4, TRANGE_X0_1S, 1};
    EXPECT_EQ(burst_mode(settings, true), BurstMode::repeated);
    settings.repeat.time_value = 3;  // not longer than the burst: a continuous wave
    EXPECT_EQ(burst_mode(settings, true), BurstMode::continuous);
    settings.burst.enabled = 0;
    EXPECT_EQ(burst_mode(settings, true), BurstMode::continuous);
    // 15 Hz for 0.1 s plays 2 periods, 133 ms: a repeat of 0.1 s is not longer.
    settings = INITIAL_GENERATOR_SETTINGS;
    settings.freq_value = 15;
    settings.freq_range = RANGE_X10HZ;
    settings.burst = {1, TRANGE_X0_1S, 1};
    settings.repeat = {1, TRANGE_X1S, 1};
    EXPECT_EQ(burst_mode(settings, true), BurstMode::repeated);
    settings.repeat = {1, TRANGE_X0_1S, 1};
    EXPECT_EQ(burst_mode(settings, true), BurstMode::continuous);
}

// k x repeat after the last start: the next one, or after a long stall the
// first whose burst has not wholly passed.
TEST(BurstPlan, TheNextStartIsOnTheRepeatGrid) {
    EXPECT_EQ(next_burst_start(1000, 1300, 800, 1400), 1800);
    EXPECT_EQ(next_burst_start(1000, 1300, 800, 4400), 4200);  // 4200 + 300 > 4400
    EXPECT_EQ(next_burst_start(1000, 1300, 800, 4500), 5000);
}

// The time of sample n as the deadlines reach it, the remainder carried: at
// 3 samples a second, 333333333, 666666666, 1000000000 ns.
TEST(BurstPlan, GridTimesCarryTheRemainderAsTheDeadlinesDo) {
    const SampleRate three = whole_rate(3);
    EXPECT_EQ(grid_time(0, three, 1), 333333333);
    EXPECT_EQ(grid_time(0, three, 2), 666666666);
    EXPECT_EQ(grid_time(5, three, 3), 1000000005);
    SampleDeadlines deadlines;
    start_deadlines(deadlines, 0, whole_rate(44100), 0);
    for (uint64_t n = 1; n < 1000; ++n) {
        ASSERT_EQ(grid_time(0, whole_rate(44100), n), deadlines.next) << n;
        advance_deadline(deadlines);
    }
}

}  // namespace
