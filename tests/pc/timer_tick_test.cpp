#include "pc/timer_tick.h"

#include <gtest/gtest.h>

#include <chrono>

#include "output/pc_ops.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the tick byte to change; false if it did not within the deadline.
bool wait_for_tick(uint8_t& tick, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (bios_tick_byte() == tick) {
        if (Clock::now() > deadline) {
            return false;
        }
    }
    tick = bios_tick_byte();
    return true;
}

class TimerTick : public ::testing::Test {
  protected:
    void SetUp() override {
        set_tick_source(nullptr);
        hold_timer_tick(false);
    }
    void TearDown() override { hold_timer_tick(false); }
};

TEST_F(TimerTick, AdvancesOneStepEvery65536TimerPeriods) {
    uint8_t tick = bios_tick_byte();
    ASSERT_TRUE(wait_for_tick(tick, std::chrono::milliseconds(500)));
    const auto start = Clock::now();
    const uint8_t first = tick;
    constexpr int TICKS = 10;
    for (int i = 0; i < TICKS; ++i) {
        ASSERT_TRUE(wait_for_tick(tick, std::chrono::milliseconds(500)));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(static_cast<uint8_t>(tick - first), TICKS);  // one step a tick, never two
    EXPECT_NEAR(seconds / TICKS, 65536.0 / 1193182.0, 0.002);
}

TEST_F(TimerTick, StandsStillWhileHeldAndGoesOnAfter) {
    uint8_t tick = bios_tick_byte();
    ASSERT_TRUE(wait_for_tick(tick, std::chrono::milliseconds(500)));
    hold_timer_tick(true);
    const uint8_t held = bios_tick_byte();
    EXPECT_FALSE(wait_for_tick(tick, std::chrono::milliseconds(200)));
    EXPECT_EQ(bios_tick_byte(), held);
    hold_timer_tick(false);
    ASSERT_TRUE(wait_for_tick(tick, std::chrono::milliseconds(200)));
    EXPECT_EQ(tick, static_cast<uint8_t>(held + 1));  // the ticks due meanwhile were lost
}

TEST_F(TimerTick, AStepSourceReplacesIt) {
    set_tick_source([] { return uint8_t{42}; });
    EXPECT_EQ(bios_tick_byte(), 42);
    set_tick_source(nullptr);
}

// The tick thread's boundaries hold a year in: 1193182 x 481 ticks are
// 65536 x 481 s (365 days) exactly, and the next lies 65536 periods later.
TEST(TimerBoundary, HoldsAYearIn) {
    constexpr int64_t YEAR_TICKS = int64_t{1193182} * 481;
    const timespec year = timer_boundary_time({0, 0}, YEAR_TICKS);
    EXPECT_EQ(year.tv_sec, 65536 * 481);
    EXPECT_EQ(year.tv_nsec, 0);
    const timespec next = timer_boundary_time({100, 999999999}, YEAR_TICKS + 1);
    EXPECT_EQ(next.tv_sec, 100 + 65536 * 481 + 1);
    EXPECT_EQ(next.tv_nsec, 54925401 - 1);  // 65536 periods: 54925401.8 ns, floored
}

}  // namespace
