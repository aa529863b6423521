// The sample loop on signal time: a virtual device takes every write at its
// deadline whenever the loop gets there, and the loop runs only a little
// ahead of the device's clock, sleeping between.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "app/program.h"
#include "app/program_state.h"
#include "output/output_fixture.h"
#include "output/sample_output.h"
#include "output/sample_timing.h"
#include "output/signal_grid.h"
#include "output/signal_hold.h"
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

void stamp_write_at(const PortDevice&, uint8_t code, int64_t due_ns) {
    stamps.push_back({due_ns, monotonic_ns()});
    stamps_taken.store(stamps.size(), std::memory_order_release);
    output_test::record_write(code);
    if (stamps.size() == key_after) {
        output_test::store_test_key();
    }
}

int64_t clock_now(const PortDevice&) {
    return monotonic_ns();
}

// The write in real time, which a device on signal time is never given.
void write_nothing(const PortDevice&, uint8_t) {}

const SignalTimeCalls stamping_signal_time = {stamp_write_at, clock_now};
const PortDevice signal_time_device = {"signal", write_nothing, nullptr, &stamping_signal_time};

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

// 100 Hz sine, 128 samples (12800 a second): write k is stamped at the run's
// start plus k periods exactly, none comes more than the lead before its
// time, and the codes are the table's in order.
TEST_F(SignalTime, EachWriteIsStampedAtItsDeadlineAndComesAtMostTheLeadAhead) {
    generator_settings.freq_range = RANGE_X100;
    key_after = 4000;  // 312.5 ms of signal, a lead of it still to sound when the key comes
    run_output();
    ASSERT_GE(stamps.size(), key_after);
    const int64_t t0 = stamps[0].due;
    for (size_t k = 0; k < key_after; ++k) {
        ASSERT_EQ(stamps[k].due, t0 + static_cast<int64_t>(k) * 78125) << k;
        ASSERT_LE(stamps[k].due - stamps[k].written, SIGNAL_LEAD_NS) << k;
        ASSERT_EQ(output_test::recording.codes[k], wave_tables[WAVE_SINE][2].samples[k % 128]);
    }
    // It took the signal's time, not the time a loop needs to write it all.
    EXPECT_GE(stamps[key_after - 1].written - t0, 312500000 - SIGNAL_LEAD_NS - 1000000);
    // The key came with the loop up to a lead ahead of the clock: the run is
    // judged by what sounded by then, so it is not taken for a fast one.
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

// A device that keeps what it was given until the test looks, and gives back
// the writes due after a time, as a recording does before it takes them.
struct KeptWrite {
    int64_t due;
    uint8_t code;
};
std::vector<KeptWrite> kept;
std::atomic<size_t> kept_count{0};

void keep_write_at(const PortDevice&, uint8_t code, int64_t due_ns) {
    kept.push_back({due_ns, code});
    kept_count.store(kept.size(), std::memory_order_release);
}

int64_t give_back_after(const PortDevice&, int64_t time_ns) {
    int64_t first = NOTHING_TAKEN_BACK;
    while (!kept.empty() && kept.back().due > time_ns) {
        first = kept.back().due;
        kept.pop_back();
    }
    kept_count.store(kept.size(), std::memory_order_release);
    return first;
}

const SignalTimeCalls keeping_signal_time = {keep_write_at, clock_now, give_back_after};
const PortDevice keeping_device = {"keeping", write_nothing, nullptr, &keeping_signal_time};

bool wait_for(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Ctrl-Z while the loop is up to a lead ahead: before the job stops, what it
// wrote past the clock is taken back, so the signal stops where the job
// does; when the job goes on, 200 ms later, the signal starts again from the
// clock, its table from the sample after the last one kept, and the stop is
// reported for its length. At 15 Hz (256 samples, 3840 a second) a lead is
// 1.5 periods of the table: a table that did not go back would show.
TEST_F(SignalTime, AStopOfTheJobTakesBackWhatWasWrittenAheadAndGoesOnWithIt) {
    install_port_device(&keeping_device);
    generator_settings.freq_range = RANGE_X10HZ;
    generator_settings.freq_value = 15;
    kept.clear();
    kept.reserve(200000);
    kept_count = 0;
    int64_t held_at = 0;
    int64_t last_due_held = 0;
    size_t kept_held = 0;
    int64_t resumed_at = 0;
    bool settled = false;
    std::thread job([&] {
        wait_for([] { return kept_count.load(std::memory_order_acquire) > 0; });
        std::this_thread::sleep_for(50ms);
        ask_signal_hold(true);
        settled = wait_for(signal_hold_settled);
        held_at = monotonic_ns();
        kept_held = kept_count.load(std::memory_order_acquire);
        last_due_held = kept_held > 0 ? kept[kept_held - 1].due : 0;
        std::this_thread::sleep_for(200ms);  // stopped
        resumed_at = monotonic_ns();
        ask_signal_hold(false);
        wait_for([&] { return kept_count.load(std::memory_order_acquire) > kept_held + 1000; });
        output_test::store_test_key();
    });
    run_output();
    job.join();
    ASSERT_TRUE(settled);
    ASSERT_GT(kept_held, 0u);
    EXPECT_LE(last_due_held, held_at) << "a write ahead of the clock outlived the stop";
    EXPECT_GE(kept[kept_held].due, resumed_at) << "the signal went on before the job";
    EXPECT_LE(kept[kept_held].due, resumed_at + 5000000);
    for (size_t k = 0; k < kept.size(); ++k) {
        ASSERT_EQ(kept[k].code, wave_tables[WAVE_SINE][3].samples[k % 256]) << k;
    }
    close_signal_stretch();
    ASSERT_EQ(signal_report.stops, 1u);
    EXPECT_NEAR(static_cast<double>(signal_report.stopped_ns), 200e6, 30e6);
}

// Keys that change nothing, each followed at once by a stop of the job: the
// run that goes on starts a lead past the clock, and the stop takes back the
// writes of the run before it from the clock on. An exact signal is judged
// exact: the run's length counts from the first sample it played, as its
// samples do. The review's sequence (a run, a key, Ctrl-Z at once, a stop,
// a run), a storm of short stops after keys, and a pass between runs longer
// than the lead (the signal stood still there too), at 1.00 kHz.
TEST_F(SignalTime, StopsRightAfterKeysThatChangeNothingLeaveAnExactSignalExact) {
    install_port_device(&keeping_device);
    kept.clear();
    kept.reserve(400000);
    kept_count = 0;
    struct Step {
        int run_ms;      // how long the run plays before the key
        int stopped_ms;  // the stop of the job that follows the key at once; 0: none
        int pass_ms;     // the pass before the next run starts
    };
    const std::vector<Step> steps = {{300, 300, 0}, {300, 0, 0}, {40, 30, 0}, {40, 30, 0},
                                     {40, 30, 0},   {40, 30, 0}, {40, 30, 0}, {40, 0, 0},
                                     {300, 0, 250}, {300, 0, 0}};
    std::atomic<size_t> runs_started{0};
    std::atomic<bool> hold_next{false};
    int64_t stopped_in_all = 0;
    std::thread job([&] {
        for (size_t k = 0; k < steps.size(); ++k) {
            wait_for([&] { return runs_started.load() > k; });
            std::this_thread::sleep_for(std::chrono::milliseconds(steps[k].run_ms));
            hold_next = steps[k].stopped_ms > 0;
            const size_t at_key = kept_count.load(std::memory_order_acquire);
            output_test::store_test_key();
            if (steps[k].stopped_ms > 0) {  // held: the writes ahead of the clock taken back
                wait_for([&] { return kept_count.load(std::memory_order_acquire) + 100 < at_key; });
                std::this_thread::sleep_for(std::chrono::milliseconds(steps[k].stopped_ms));
                stopped_in_all += steps[k].stopped_ms * int64_t{1000000};
                ask_signal_hold(false);
            }
        }
    });
    for (const Step& step : steps) {
        ++runs_started;
        run_output();
        ASSERT_TRUE(output_test::take_test_key());
        generator_settings.level = static_cast<int16_t>((generator_settings.level + 1) % 3);
        if (hold_next) {
            ask_signal_hold(true);  // Ctrl-Z at once: the next run holds at its first sleep
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(step.pass_ms));
    }
    job.join();
    stopped_in_all += 250000000 - (SIGNAL_LEAD_NS + SIGNAL_BATCH_NS) / 2;  // less what was ahead
    close_signal_stretch();
    EXPECT_EQ(signal_report.off_count, 0) << signal_report.worst[0].reached_hz;
    EXPECT_EQ(signal_report.stops, 7u);
    EXPECT_NEAR(static_cast<double>(signal_report.stopped_ns), static_cast<double>(stopped_in_all),
                100e6);
}

}  // namespace
