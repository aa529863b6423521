// Sample deadlines on the monotonic clock, for exact timing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/monotonic_clock.h"
#include "settings/setting_parsers.h"  // SampleTiming

// Samples a second in hundredths: f x N of every frequency the settings hold
// (12.34 Hz x 256) is a whole number of them, so a rate is never rounded.
struct SampleRate {
    int64_t hundredths;
};

inline constexpr int64_t RATE_HUNDREDTHS = 100;

constexpr SampleRate whole_rate(int64_t per_second) {
    return {per_second * RATE_HUNDREDTHS};
}

// Sample deadlines t0 + (k + 1) x T, T = 1 s / rate, in whole nanoseconds with the
// remainder carried, so that no rounding accumulates over a long run. A loop
// found further behind than stall_limit starts its deadlines again from now.
struct SampleDeadlines {
    int64_t next;              // deadline of the next sample, ns
    int64_t period_whole;      // floor(1e9 x 100 / rate)
    int64_t period_remainder;  // 1e9 x 100 mod rate
    int64_t rate;              // samples a second, in hundredths: the carry's modulus
    int64_t carried;           // remainder carried so far, always below rate
    int64_t stall_limit;       // ns behind a deadline beyond which it is not caught up
    int64_t released;          // when the last wait ended, at the earliest: its deadline
    int64_t write_least;       // the shortest port write (and key test) seen: the port's own
    uint64_t late;             // samples whose deadline had passed when their wait began
    uint32_t stops;            // restarts after the loop itself stood still (not a slow port)
    int64_t stopped_ns;        // the time those restarts stood still, a slow port's own writes left out
};

inline void advance_deadline(SampleDeadlines& deadlines) {
    deadlines.next += deadlines.period_whole;
    deadlines.carried += deadlines.period_remainder;
    if (deadlines.carried >= deadlines.rate) {
        deadlines.carried -= deadlines.rate;
        ++deadlines.next;
    }
}

// The first deadline is one period after t0. A whole rate in samples a second,
// or any in hundredths.
void start_deadlines(SampleDeadlines& deadlines, int64_t t0, SampleRate rate, int64_t stall_limit);
inline void start_deadlines(SampleDeadlines& deadlines, int64_t t0, int64_t rate,
                            int64_t stall_limit) {
    start_deadlines(deadlines, t0, whole_rate(rate), stall_limit);
}

// How far behind the loop may fall and still catch up: one waveform period
// (sample_count samples), but never less than STALL_LIMIT_FLOOR_NS.
inline constexpr int64_t STALL_LIMIT_FLOOR_NS = 1000000;
int64_t stall_limit_ns(SampleRate rate, uint16_t sample_count);
inline int64_t stall_limit_ns(int64_t rate, uint16_t sample_count) {
    return stall_limit_ns(whole_rate(rate), sample_count);
}

// The loop is too far behind to catch up: the deadlines start again from now.
// Time inside a port write is the port's: only if more than the limit passed
// since the last wait ended, beyond twice the port's shortest write, did the
// loop stand still (the process was stopped or not scheduled): the stop is
// counted and the sample on the port keeps it for one period. A loop that fell
// behind write by write, or whose every write takes longer than the limit (a
// slow port), is not counted and goes on at the port's own pace.
void restart_deadlines(SampleDeadlines& deadlines, int64_t now);

// The time since the last wait ended (one port write and the key test): the
// shortest such is the port's own.
inline void note_port_write(SampleDeadlines& deadlines, int64_t now) {
    const int64_t write_ns = now - deadlines.released;
    if (write_ns < deadlines.write_least) {
        deadlines.write_least = write_ns;
    }
}

// Waits until the next deadline, then moves to the one after. A deadline already
// passed means no wait, and the later deadlines stay where they are, so a short
// stall does not shift the rest of the signal; a long one is not replayed.
template <typename Clock>
inline void wait_for_deadline(SampleDeadlines& deadlines, Clock now) {
    const int64_t checked = now();
    note_port_write(deadlines, checked);
    if (checked - deadlines.next > deadlines.stall_limit) {
        restart_deadlines(deadlines, checked);
    }
    if (checked >= deadlines.next) {
        ++deadlines.late;
    } else {
        while (now() < deadlines.next) {
        }
    }
    deadlines.released = checked > deadlines.next ? checked : deadlines.next;
    advance_deadline(deadlines);
}

// A real port at long sample periods sleeps for most of each wait and spins
// only its last part, so that its writes are as exact as when it spins
// throughout but the core is free meanwhile. deadline_sleep false: it spins
// throughout (the bench compares the two).
inline constexpr int64_t DEADLINE_SLEEP_MIN_PERIOD_NS = 200000;
extern bool deadline_sleep;

// The spin is learnt from the sleeps' own lateness: the latest wake-up of the
// last WAKE_BLOCKS x WAKE_BLOCK_SLEEPS waits, plus WAKE_SPARE_NS, so that few
// enough wake after their deadline to leave the p99 alone; at most the period,
// when it spins throughout. A spun wait counts as an on-time wake, so a bad
// spell is forgotten after that many samples. Before anything is learnt the
// spin is DEADLINE_SPIN_NS. A fixed spin either wastes the core on a quiet
// machine or wakes too late on a loaded one.
inline constexpr int64_t DEADLINE_SPIN_NS = 200000;
inline constexpr int64_t WAKE_SPARE_NS = 20000;
inline constexpr int WAKE_BLOCKS = 8;
inline constexpr int WAKE_BLOCK_SLEEPS = 32;

struct WakeLateness {
    int64_t block_latest[WAKE_BLOCKS];  // the latest wake-up in each block, ns
    int block;                          // the block being filled
    int filled;                         // waits in it so far
};
extern WakeLateness wake_lateness;

// As a fresh process has it: every block as if its latest wake-up made the spin
// DEADLINE_SPIN_NS.
void forget_wake_lateness(WakeLateness& lateness);

// How long before a deadline the wait stops sleeping and spins.
int64_t deadline_spin_ns(const WakeLateness& lateness, int64_t period_ns);

// One wait's wake-up, late_ns after the time it asked for (0: it did not sleep).
void note_wake(WakeLateness& lateness, int64_t late_ns);

// As wait_for_deadline, after sleep_until(t), which sleeps until the monotonic
// time t (a time, not a length: a preemption before the sleep does not make
// it longer) and may end early (a key: the spin does the rest). The port's
// write is timed before the sleep, so the sleep does not count as the port's.
template <typename Clock, typename SleepUntil>
inline void wait_for_deadline_asleep(SampleDeadlines& deadlines, Clock now,
                                     SleepUntil sleep_until) {
    const int64_t before = now();
    note_port_write(deadlines, before);
    const int64_t wake_at =
        deadlines.next - deadline_spin_ns(wake_lateness, deadlines.period_whole);
    int64_t late = 0;
    if (wake_at > before && sleep_until(wake_at)) {
        const int64_t woke = now();
        late = woke > wake_at ? woke - wake_at : 0;
    }
    note_wake(wake_lateness, late);
    wait_for_deadline(deadlines, now);
}

// Signal time, for a virtual device: each write is stamped with its deadline
// and taken then, so the loop need not be there at that moment. It runs at
// most SIGNAL_LEAD_NS ahead of the device's signal clock and, once that far
// ahead, sleeps until it is SIGNAL_BATCH_NS less ahead: 12.5 wake-ups a
// second, fewer than a player makes. The 20 ms left covers a wake-up that
// comes late and a device that takes its writes a cycle early. A key still
// changes the signal at once: a new signal takes back what the loop wrote
// ahead of the clock. At the highest rate (320000 writes a second) a lead
// is 32000 stamps, a small part of a device's ring.
inline constexpr int64_t SIGNAL_LEAD_NS = 100000000;
inline constexpr int64_t SIGNAL_BATCH_NS = 80000000;
// A sleeping loop woken a few milliseconds late has not stood still: its
// writes still carry their times. The stall rule counts from this on.
inline constexpr int64_t SIGNAL_STALL_FLOOR_NS = 20000000;

// Called before the next write (deadlines.next) whenever it may lie more than
// the lead ahead. The stall rule is the deadline loop's: a loop found further
// behind the signal clock than stall_limit starts again from it. A device on
// signal time takes a write at once (write_least 0): a stop is the loop's.
// sleep(ns) sleeps and gives false when a key ends the run.
template <typename SignalNow, typename Sleep>
void wait_for_signal_room(SampleDeadlines& deadlines, SignalNow signal_now, Sleep sleep) {
    for (;;) {
        const int64_t now = signal_now();
        if (now - deadlines.next > deadlines.stall_limit) {
            restart_deadlines(deadlines, now);  // released: before the sleep, if one overslept
        }
        deadlines.released = now;
        if (deadlines.next - now <= SIGNAL_LEAD_NS ||
            !sleep(deadlines.next - now - SIGNAL_LEAD_NS + SIGNAL_BATCH_NS)) {
            return;
        }
    }
}

// The deadline of the next write on signal time, and the one after it made
// the next; sleeps first when the loop is the lead ahead.
template <typename SignalNow, typename Sleep>
inline int64_t next_signal_deadline(SampleDeadlines& deadlines, SignalNow signal_now, Sleep sleep) {
    if (deadlines.next - deadlines.released > SIGNAL_LEAD_NS) {
        wait_for_signal_room(deadlines, signal_now, sleep);
    }
    const int64_t due = deadlines.next;
    advance_deadline(deadlines);
    return due;
}
