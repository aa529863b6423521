// The sample loop on signal time: a virtual device takes every write at its
// deadline whenever the loop gets there, and the loop runs only a little
// ahead of the device's clock, sleeping between.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "app/program.h"
#include "app/program_state.h"
#include "output/output_fixture.h"
#include "output/sample_output.h"
#include "output/sample_timing.h"
#include "output/signal_grid.h"
#include "output/signal_report.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

using namespace std::chrono_literals;

struct Stamp {
    int64_t due;
    int64_t written;  // the clock when the write came
};

std::vector<Stamp> stamps;
std::atomic<size_t> stamps_taken{0};  // for another thread: the vector is the loop's
size_t key_after = 0;

void stamp_write_at(uint8_t code, int64_t due_ns) {
    stamps.push_back({due_ns, monotonic_ns()});
    stamps_taken.store(stamps.size(), std::memory_order_release);
    output_test::record_write(code);
    if (stamps.size() == key_after) {
        output_test::store_test_key();
    }
}

int64_t clock_now() {
    return monotonic_ns();
}

const SignalTimeCalls stamping_signal_time = {stamp_write_at, clock_now};
const PortDevice signal_time_device = {"signal", [](uint8_t) {}, nullptr, &stamping_signal_time};

class SignalTime : public testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        generator_settings.output_on = 1;
        install_port_device(&signal_time_device);
        output_test::use_stepped_tick(2026);
        output_test::start_recording(0);
        stamps.clear();
        stamps.reserve(200000);
        stamps_taken = 0;
    }
    void TearDown() override { reset_program_state(); }
};

// 1.00 kHz sine, 32 samples: write k is stamped at the run's start plus k
// periods exactly, none comes more than the lead before its time, and the
// codes are the table's in order.
TEST_F(SignalTime, EachWriteIsStampedAtItsDeadlineAndComesAtMostTheLeadAhead) {
    key_after = 4000;  // 125 ms of signal
    run_output();
    ASSERT_GE(stamps.size(), key_after);
    const int64_t t0 = stamps[0].due;
    for (size_t k = 0; k < key_after; ++k) {
        ASSERT_EQ(stamps[k].due, t0 + static_cast<int64_t>(k) * 1000000000 / 32000) << k;
        ASSERT_LE(stamps[k].due - stamps[k].written, SIGNAL_LEAD_NS) << k;
    }
    EXPECT_EQ(output_test::recording.codes[0], 28);
    EXPECT_EQ(output_test::recording.codes[32], 28);
    // It took the signal's time, not the time a loop needs to write it all.
    EXPECT_GE(stamps[key_after - 1].written - t0, 125000000 - SIGNAL_LEAD_NS - 1000000);
    // The key came with the loop up to a lead ahead of the clock: what it
    // wrote ahead is sound too, so the run is not taken for a fast one.
    close_signal_stretch();
    EXPECT_EQ(signal_report.off_count, 0) << signal_report.worst[0].reached_hz;
}

// Runs ended by keys that change neither frequency nor waveform (the level
// here) go on where the last one stopped: every stamp of the three runs is on
// one grid, and the codes are the table's in order, as if no key had come. A
// new frequency starts its table from sample 0 at the old grid's next time.
TEST_F(SignalTime, AKeyThatChangesNothingLeavesTheSignalAsIfNoKeyHadCome) {
    for (const size_t ending : {size_t{700}, size_t{1500}, size_t{2300}}) {
        key_after = ending;
        run_output();
        ASSERT_TRUE(output_test::take_test_key());
        generator_settings.level = static_cast<int16_t>((generator_settings.level + 1) % 3);
    }
    const int64_t t0 = stamps[0].due;
    for (size_t k = 0; k < 2300; ++k) {
        ASSERT_EQ(stamps[k].due, t0 + static_cast<int64_t>(k) * 1000000000 / 32000) << k;
        ASSERT_EQ(output_test::recording.codes[k], wave_tables[WAVE_SINE][1].samples[k % 32]) << k;
    }
    close_signal_stretch();
    EXPECT_EQ(signal_report.off_count, 0);

    generator_settings.freq_value = 15;  // 1.50 kHz: 48000 samples a second
    key_after = 2400;
    run_output();
    ASSERT_GE(stamps.size(), 2400u);
    const int64_t t1 = t0 + int64_t{2300} * 1000000000 / 32000;
    EXPECT_EQ(stamps[2300].due, t1) << "the old level is not held at all";
    for (size_t k = 2300; k < 2400; ++k) {
        ASSERT_EQ(stamps[k].due, t1 + static_cast<int64_t>(k - 2300) * 1000000000 / 48000) << k;
        ASSERT_EQ(output_test::recording.codes[k % output_test::RECORD_CAPACITY],
                  wave_tables[WAVE_SINE][1].samples[(k - 2300) % 32])
            << k;
    }

    generator_settings.output_on = 0;  // F2 stop, then start: from sample 0, now
    run_output();
    generator_settings.output_on = 1;
    ASSERT_TRUE(output_test::take_test_key());
    key_after = 2410;
    const int64_t before = monotonic_ns();
    run_output();
    EXPECT_GE(stamps[2400].due, before);
    EXPECT_EQ(output_test::recording.codes[2400], 28);
}

// A key ends the run while the loop sleeps ahead of the signal: it is woken,
// it does not wait for its sleep to end. At 10 Hz a sleep covers many writes.
TEST_F(SignalTime, AKeyWakesTheSleepingLoop) {
    generator_settings.freq_value = 10;
    generator_settings.freq_range = RANGE_X10HZ;
    key_after = 0;
    std::thread typist([] {
        while (stamps_taken.load(std::memory_order_acquire) == 0) {
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(100ms);
        output_test::store_test_key();
    });
    run_output();
    const int64_t ended = monotonic_ns();
    typist.join();
    ASSERT_FALSE(stamps.empty());
    // The loop stops at most a lead's worth of writes past the clock.
    EXPECT_LE(stamps.back().due - ended, SIGNAL_LEAD_NS);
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
