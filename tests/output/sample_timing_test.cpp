#include "output/sample_timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "output/frequency.h"
#include "settings/settings.h"

namespace {

TEST(SampleDeadlines, RateIsTheFrequencyTimesTheTableLength) {
    struct Case {
        int16_t value;
        int16_t range;
        uint16_t samples;
        int64_t rate;
    };
    const Case cases[] = {
        {10, RANGE_X10HZ, 256, 2560}, {6, RANGE_X10HZ, 256, 1536},   {95, RANGE_X100, 128, 121600},
        {10, RANGE_X1KHZ, 32, 32000}, {98, RANGE_X1KHZ, 32, 313600}, {20, RANGE_X10K, 16, 320000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(samples_per_second(c.value, c.range, c.samples), c.rate)
            << c.value << "/" << c.range;
    }
}

// Deadline k (0-based) must be t0 + floor((k + 1) x 1e9 / rate), exactly.
int64_t exact_deadline(int64_t t0, int64_t rate, int64_t k) {
    return t0 + (k + 1) * NANOSECONDS_PER_SECOND / rate;  // fits: k stays below 9e9
}

TEST(SampleDeadlines, DoNotDriftOverAThousandMillionSamples) {
    const int64_t t0 = 123456789;
    const int64_t rate = 313600;  // 9.80 kHz x 32: a period of 3188.775... ns
    SampleDeadlines deadlines;
    start_deadlines(deadlines, t0, rate, STALL_LIMIT_FLOOR_NS);
    for (int64_t k = 0; k < 1000000000; ++k) {
        if ((k & 0xFFFFFF) == 0) {
            ASSERT_EQ(deadlines.next, exact_deadline(t0, rate, k)) << k;
        }
        advance_deadline(deadlines);
    }
    EXPECT_EQ(deadlines.next, exact_deadline(t0, rate, 1000000000));
}

// A set frequency's f x N need not be whole (12.34 Hz x 256 = 3159.04 a
// second): counted in hundredths, its deadlines are as exact as a whole rate's.
TEST(SampleDeadlines, KeepAFractionalRateExactly) {
    const FrequencySetting typed = {12, RANGE_X10HZ, 34};
    const SampleRate rate = samples_per_second(typed, 256);
    ASSERT_EQ(rate.hundredths, 315904);
    EXPECT_EQ(samples_per_second(FrequencySetting{44, RANGE_X100, 0}, 128).hundredths,
              100 * samples_per_second(44, RANGE_X100, 128));
    const int64_t t0 = 987654321;
    SampleDeadlines deadlines;
    start_deadlines(deadlines, t0, rate, STALL_LIMIT_FLOOR_NS);
    const int64_t hundredth_ns = 100 * NANOSECONDS_PER_SECOND;
    for (int64_t k = 0; k < 315904; ++k) {
        if (k % 9973 == 0) {
            ASSERT_EQ(deadlines.next, t0 + (k + 1) * hundredth_ns / rate.hundredths) << k;
        }
        advance_deadline(deadlines);
    }
    EXPECT_EQ(deadlines.next, t0 + 100 * NANOSECONDS_PER_SECOND + hundredth_ns / rate.hundredths)
        << "3159.04 samples a second: 315904 of them take 100 s to the nanosecond";
}

// A clock a year in (a generator left running): the deadlines, a restart
// after a stop and the stall limit hold there as at the start.
TEST(SampleDeadlines, HoldAYearIn) {
    const int64_t year = 365LL * 24 * 3600 * NANOSECONDS_PER_SECOND;
    for (const int64_t rate : {1536, 313600, 3200000}) {
        SampleDeadlines deadlines;
        start_deadlines(deadlines, year, rate, stall_limit_ns(rate, 256));
        for (int64_t k = 0; k < 1000000; ++k) {
            ASSERT_EQ(deadlines.next, exact_deadline(year, rate, k)) << rate << " at " << k;
            advance_deadline(deadlines);
        }
        deadlines.released = deadlines.next;
        deadlines.write_least = 0;  // a device on signal time: a stop is the loop's
        const int64_t later = deadlines.next + 10 * year / 365;  // ten days stopped
        restart_deadlines(deadlines, later);
        EXPECT_EQ(deadlines.stops, 1u);
        EXPECT_EQ(deadlines.next, later + NANOSECONDS_PER_SECOND / rate);
        EXPECT_GT(deadlines.stopped_ns, 10 * year / 365);
    }
}

TEST(SampleDeadlines, StayExactForEveryRangeAndLength) {
    for (const int64_t rate : {1536, 2560, 24320, 32000, 121600, 304000, 313600, 320000}) {
        SampleDeadlines deadlines;
        start_deadlines(deadlines, 0, rate, STALL_LIMIT_FLOOR_NS);
        for (int64_t k = 0; k < 1000000; ++k) {
            ASSERT_EQ(deadlines.next, exact_deadline(0, rate, k)) << rate << " at " << k;
            advance_deadline(deadlines);
        }
    }
}

TEST(SampleDeadlines, AStallIsCaughtUpWithoutShiftingLaterDeadlines) {
    SampleDeadlines deadlines;
    start_deadlines(deadlines, 0, 1000000, STALL_LIMIT_FLOOR_NS);  // a period of 1000 ns
    // A stepped clock: 10 ns a read, and one stall of 5.5 us at the 350th read.
    int64_t now = 0;
    int reads = 0;
    const auto clock = [&] {
        now += 10;
        if (++reads == 350) {
            now += 5500;
        }
        return now;
    };
    std::vector<int64_t> sent_at;
    for (int k = 0; k < 12; ++k) {
        wait_for_deadline(deadlines, clock);
        sent_at.push_back(now);
    }
    // Samples 3 to 8 were due during the stall: they go out at once, one per read,
    // and from sample 9 on the signal is back on its grid.
    const std::vector<int64_t> expected = {1000, 2000, 3000, 9000,  9010,  9020,
                                           9030, 9040, 9050, 10000, 11000, 12000};
    EXPECT_EQ(sent_at, expected);
    EXPECT_EQ(deadlines.late, 5u);  // samples 4 to 8; sample 3's wait saw the stall
    EXPECT_EQ(deadlines.stops, 0u);
}

TEST(SampleDeadlines, StallLimitIsAWaveformPeriodButAtLeastAMillisecond) {
    struct Case {
        int64_t rate;
        uint16_t samples;
        int64_t limit_ns;
    };
    const Case cases[] = {{320000, 16, 1000000},  {160000, 16, 1000000},  {32000, 32, 1000000},
                          {12800, 128, 10000000}, {2560, 256, 100000000}, {1536, 256, 166666666},
                          {256000, 256, 1000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(stall_limit_ns(c.rate, c.samples), c.limit_ns) << c.rate << " x " << c.samples;
    }
}

// The loop with a stepped clock: each wait reads it, each read moves it on by
// read_ns, and the port write between two waits takes write_ns; at one read the
// clock jumps by jump_ns (the process stopped). Gives when each sample was released.
struct SteppedLoop {
    int64_t rate;
    uint16_t sample_count;
    int64_t read_ns;
    int64_t write_ns;
    int jump_at_read;
    int64_t jump_ns;
};

std::vector<int64_t> run_stepped_loop(const SteppedLoop& loop, int samples,
                                      SampleDeadlines& deadlines) {
    int64_t now = 0;
    int reads = 0;
    const auto clock = [&] {
        now += loop.read_ns;
        if (++reads == loop.jump_at_read) {
            now += loop.jump_ns;
        }
        return now;
    };
    start_deadlines(deadlines, 0, loop.rate, stall_limit_ns(loop.rate, loop.sample_count));
    std::vector<int64_t> released;
    for (int k = 0; k < samples; ++k) {
        now += loop.write_ns;
        wait_for_deadline(deadlines, clock);
        released.push_back(now);
    }
    return released;
}

// Samples released less than min_gap after the one before: a replayed burst.
int samples_closer_than(const std::vector<int64_t>& released, int64_t min_gap) {
    int close = 0;
    for (size_t k = 1; k < released.size(); ++k) {
        close += released[k] - released[k - 1] < min_gap ? 1 : 0;
    }
    return close;
}

TEST(SampleDeadlines, AStopLongerThanTheLimitIsNotReplayed) {
    // 10.0 kHz x 16: a period of 6250 ns; the process stopped for 3 s at read 5000,
    // or, in the second case, during the port write after sample 8.
    const SteppedLoop loops[] = {{160000, 16, 10, 40, 5000, 3000000000},
                                 {160000, 16, 10, 40, 8 * 622 + 1, 3000000000}};
    for (const SteppedLoop& loop : loops) {
        SampleDeadlines deadlines;
        const std::vector<int64_t> released = run_stepped_loop(loop, 4000, deadlines);
        EXPECT_EQ(samples_closer_than(released, 3125), 0) << "no burst after the stop";
        EXPECT_EQ(deadlines.stops, 1u);
        EXPECT_NEAR(static_cast<double>(deadlines.stopped_ns), 3e9, 6250.0);
        // Less the time it stood still, the signal is sample after sample at the set
        // rate: sample 3999 is released 4000 periods after the start.
        EXPECT_NEAR(static_cast<double>(released.back() - deadlines.stopped_ns), 4000 * 6250.0,
                    20.0);
    }
}

TEST(SampleDeadlines, AStallUnderTheLimitIsCaughtUpOnTheSameGrid) {
    // 0.9 ms at 10.0 kHz x 16: 144 samples due in it go out at once, then the grid goes on.
    const SteppedLoop loop{160000, 16, 10, 40, 5000, 900000};
    SampleDeadlines deadlines;
    const std::vector<int64_t> released = run_stepped_loop(loop, 4000, deadlines);
    EXPECT_EQ(deadlines.stops, 0u);
    EXPECT_GE(samples_closer_than(released, 3125), 140);
    const int64_t last_deadline =
        4000 * NANOSECONDS_PER_SECOND / 160000;  // sample 3999 waits for it
    EXPECT_GE(released.back(), last_deadline);
    EXPECT_LT(released.back(), last_deadline + 20);
}

TEST(SampleDeadlines, ASlowPortFallsBehindWithoutCountingAStop) {
    // 20.0 kHz x 16 asks for a sample every 3125 ns; the port takes 5 us a write.
    const SteppedLoop loop{320000, 16, 10, 5000, -1, 0};
    SampleDeadlines deadlines;
    const std::vector<int64_t> released = run_stepped_loop(loop, 20000, deadlines);
    EXPECT_EQ(deadlines.stops, 0u);
    EXPECT_EQ(deadlines.late, 20000u);
    EXPECT_EQ(samples_closer_than(released, 5010), 0) << "as fast as the port, never faster";
    EXPECT_EQ(released.back(), 20000 * 5010);  // never idle either
    // Restarted as it fell a limit behind: the next deadline is never far off.
    EXPECT_LT(released.back() - deadlines.next, STALL_LIMIT_FLOOR_NS);
}

// Time inside a port write is the port's, even where every write takes longer
// than the stall limit (24 ms a write, as QEMU's port on IRQ 5 does); a stop of
// the process in such a run is still a stop, of its own length: the write
// it came beside is the port's.
TEST(SampleDeadlines, AWriteLongerThanTheLimitIsThePortsNotAStop) {
    // 1.00 kHz x 32: a sample due every 31250 ns, a limit of 1 ms.
    const struct {
        const char* name;
        SteppedLoop loop;
        uint32_t stops;
    } cases[] = {
        {"24 ms a write", {32000, 32, 10, 24000000, -1, 0}, 0},
        {"24 ms a write, stopped 3 s", {32000, 32, 10, 24000000, 41, 3000000000}, 1},
        {"5 ms a write, stopped 50 ms", {32000, 32, 10, 5000000, 61, 50000000}, 1},
        // 20.0 kHz x 16: 3125 ns a sample, the loop 283 us behind the port's pace by then.
        {"5 us a write, stopped 3 ms", {320000, 16, 10, 5000, 151, 3000000}, 1},
    };
    for (const auto& c : cases) {
        SampleDeadlines deadlines;
        const std::vector<int64_t> released = run_stepped_loop(c.loop, 200, deadlines);
        EXPECT_EQ(deadlines.stops, c.stops) << c.name;
        // The stop's sample keeps it for a period more.
        const int64_t period = NANOSECONDS_PER_SECOND / c.loop.rate;
        EXPECT_NEAR(static_cast<double>(deadlines.stopped_ns),
                    static_cast<double>(c.stops * (c.loop.jump_ns + period)), 20.0)
            << c.name;
        EXPECT_EQ(deadlines.late, 200u - c.stops) << c.name << ": the stop's sample waits a period";
        EXPECT_EQ(samples_closer_than(released, c.loop.write_ns), 0) << c.name;
    }
}

struct FakeClock {
    int64_t now = 0;
    std::vector<int64_t> sleeps;
};

// The pacing alone, on a clock of the test's: sleeps come in batches, the
// loop stays within the lead; a sleep that overran (the process was stopped)
// restarts the deadlines from the clock and counts a stop; a key ends it.
TEST(SignalPacing, SleepsInBatchesRestartsAfterAStopAndEndsOnAKey) {
    FakeClock clock;
    SampleDeadlines deadlines;
    const int64_t rate = 32000;
    start_deadlines(deadlines, 0, rate, SIGNAL_STALL_FLOOR_NS);
    deadlines.write_least = 0;
    const auto now = [&clock] { return clock.now; };
    const auto sleep = [&clock](int64_t ns) {
        clock.sleeps.push_back(ns);
        clock.now += ns;
        return true;
    };
    int64_t due = 0;
    for (int k = 0; k < 32000; ++k) {  // one second
        ASSERT_LE(due - clock.now, SIGNAL_LEAD_NS) << k;
        due = next_signal_deadline(deadlines, now, sleep);
    }
    EXPECT_NEAR(static_cast<double>(clock.sleeps.size()), 1e9 / SIGNAL_BATCH_NS, 6);
    EXPECT_EQ(deadlines.stops, 0u);

    clock.now += 3000000000;  // stopped for 3 s during a sleep
    const auto stopped_sleep = [&clock](int64_t) {
        clock.now += 3000000000;
        return true;
    };
    deadlines.released = deadlines.next - SIGNAL_LEAD_NS - 1;
    due = next_signal_deadline(deadlines, now, stopped_sleep);
    EXPECT_EQ(deadlines.stops, 1u);
    EXPECT_GE(due, clock.now - 3000000000);
    EXPECT_LE(due - clock.now, SIGNAL_LEAD_NS);

    const auto key = [](int64_t) { return false; };
    deadlines.next = clock.now + 10 * SIGNAL_LEAD_NS;
    deadlines.released = clock.now;
    const int64_t before = clock.now;
    next_signal_deadline(deadlines, now, key);
    EXPECT_EQ(clock.now, before) << "a key: no more sleeping";
}

// A sound card's clock moves once a cycle of its thread (21 ms) and stands
// between: the loop still never writes more than the lead ahead of the clock
// it reads, and sleeps about as seldom as on a smooth clock.
TEST(SignalPacing, AClockThatMovesInCyclesKeepsTheLoopWithinTheLead) {
    constexpr int64_t CARD_CYCLE_NS = 21000000;
    int64_t real_ns = 0;
    int sleeps = 0;
    SampleDeadlines deadlines;
    start_deadlines(deadlines, 0, 320000, SIGNAL_STALL_FLOOR_NS);  // 20.0 kHz, 16 samples
    deadlines.write_least = 0;
    const auto card_now = [&real_ns] { return real_ns / CARD_CYCLE_NS * CARD_CYCLE_NS; };
    const auto sleep = [&](int64_t ns) {
        ++sleeps;
        real_ns += ns;
        return true;
    };
    for (int k = 0; k < 320000; ++k) {  // one second
        const int64_t due = next_signal_deadline(deadlines, card_now, sleep);
        ASSERT_LE(due - card_now(), SIGNAL_LEAD_NS) << k;
    }
    EXPECT_LE(sleeps, 1e9 / SIGNAL_BATCH_NS + 6);
    EXPECT_EQ(deadlines.stops, 0u);
}

// A real port at a long period: asleep until the spin before each deadline,
// then spinning to it, so the writes keep their deadlines; a sleep ended by a
// key leaves the rest to the spin.
TEST(DeadlinePacing, SleepsUpToTheSpinThenMeetsTheDeadline) {
    forget_wake_lateness(wake_lateness);
    int64_t clock = 0;
    std::vector<int64_t> wake_times;
    const auto now = [&clock] { return clock += 1000; };  // each read takes 1 us
    SampleDeadlines deadlines;
    start_deadlines(deadlines, 0, 2560, SIGNAL_STALL_FLOOR_NS);  // 390.6 us a sample
    for (const bool key : {false, true}) {
        const int64_t due = deadlines.next;
        const auto sleep_until = [&](int64_t wake_at) {
            wake_times.push_back(wake_at - due);
            clock = key ? (clock + wake_at) / 2 : wake_at;
            return !key;
        };
        wait_for_deadline_asleep(deadlines, now, sleep_until);
        EXPECT_GE(clock, due);
        EXPECT_LT(clock, due + 2000);
    }
    EXPECT_EQ(wake_times, std::vector<int64_t>(2, -DEADLINE_SPIN_NS));
    EXPECT_EQ(deadlines.late, 0u);
}

// The spin is the latest recent wake-up plus the spare, at most the period;
// a late spell is forgotten once the blocks that saw it have given way.
TEST(DeadlinePacing, TheSpinIsLearntFromTheWakeUps) {
    constexpr int64_t PERIOD = 390625;
    constexpr int RECORD = WAKE_BLOCKS * WAKE_BLOCK_SLEEPS;
    WakeLateness lateness;
    forget_wake_lateness(lateness);
    EXPECT_EQ(deadline_spin_ns(lateness, PERIOD), DEADLINE_SPIN_NS);
    for (int k = 0; k <= RECORD; ++k) {
        note_wake(lateness, k == RECORD ? 90000 : 30000);
    }
    EXPECT_EQ(deadline_spin_ns(lateness, PERIOD), 90000 + WAKE_SPARE_NS) << "the latest rules";
    note_wake(lateness, 1000000);
    EXPECT_EQ(deadline_spin_ns(lateness, PERIOD), PERIOD) << "spins throughout";
    for (int k = 0; k < RECORD; ++k) {
        if (k < RECORD - WAKE_BLOCK_SLEEPS) {
            EXPECT_EQ(deadline_spin_ns(lateness, PERIOD), PERIOD) << "remembered at " << k;
        }
        note_wake(lateness, 0);  // spun: on time
    }
    EXPECT_EQ(deadline_spin_ns(lateness, PERIOD), WAKE_SPARE_NS) << "forgotten";
}

}  // namespace
