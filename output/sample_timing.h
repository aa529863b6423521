// Sample deadlines on the monotonic clock, for exact timing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "settings/setting_parsers.h"  // SampleTiming

// Sample deadlines t0 + (k + 1) x T, T = 1 s / rate, in whole nanoseconds with the
// remainder carried, so that no rounding accumulates over a long run. A loop
// found further behind than stall_limit starts its deadlines again from now.
struct SampleDeadlines {
    int64_t next;              // deadline of the next sample, ns
    int64_t period_whole;      // floor(1e9 / rate)
    int64_t period_remainder;  // 1e9 mod rate
    int64_t rate;              // samples a second
    int64_t carried;           // remainder carried so far, always below rate
    int64_t stall_limit;       // ns behind a deadline beyond which it is not caught up
    int64_t released;          // when the last wait ended, at the earliest: its deadline
    int64_t write_least;       // the shortest port write (and key test) seen: the port's own
    uint64_t late;             // samples whose deadline had passed when their wait began
    uint32_t stops;            // restarts after the loop itself stood still (not a slow port)
    int64_t stopped_ns;        // how far those restarts moved the signal on: the time it stopped
};

inline constexpr int64_t NANOSECONDS_PER_SECOND = 1000000000;

inline void advance_deadline(SampleDeadlines& deadlines) {
    deadlines.next += deadlines.period_whole;
    deadlines.carried += deadlines.period_remainder;
    if (deadlines.carried >= deadlines.rate) {
        deadlines.carried -= deadlines.rate;
        ++deadlines.next;
    }
}

// The first deadline is one period after t0.
void start_deadlines(SampleDeadlines& deadlines, int64_t t0, int64_t rate, int64_t stall_limit);

// How far behind the loop may fall and still catch up: one waveform period
// (sample_count samples), but never less than STALL_LIMIT_FLOOR_NS.
inline constexpr int64_t STALL_LIMIT_FLOOR_NS = 1000000;
int64_t stall_limit_ns(int64_t rate, uint16_t sample_count);

// The loop is too far behind to catch up: the deadlines start again from now.
// Time inside a port write is the port's: only if more than the limit passed
// since the last wait ended, beyond twice the port's shortest write, did the
// loop stand still (the process was stopped or not scheduled): the stop is
// counted and the sample on the port keeps it for one period. A loop that fell
// behind write by write, or whose every write takes longer than the limit (a
// slow port), is not counted and goes on at the port's own pace.
void restart_deadlines(SampleDeadlines& deadlines, int64_t now);

// The monotonic clock in nanoseconds (the vDSO clock: no system call).
inline int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits until the next deadline, then moves to the one after. A deadline already
// passed means no wait, and the later deadlines stay where they are, so a short
// stall does not shift the rest of the signal; a long one is not replayed.
template <typename Clock>
inline void wait_for_deadline(SampleDeadlines& deadlines, Clock now) {
    const int64_t checked = now();
    // Since the last wait ended: one port write and the key test.
    const int64_t write_ns = checked - deadlines.released;
    if (write_ns < deadlines.write_least) {
        deadlines.write_least = write_ns;
    }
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
