#include "output/sample_timing.h"

bool deadline_sleep = true;

namespace {

constexpr int64_t HUNDREDTH_NANOSECONDS_PER_SECOND = NANOSECONDS_PER_SECOND * RATE_HUNDREDTHS;

}  // namespace

void start_deadlines(SampleDeadlines& deadlines, int64_t t0, SampleRate rate, int64_t stall_limit) {
    deadlines =
        SampleDeadlines{.next = t0,
                        .period_whole = HUNDREDTH_NANOSECONDS_PER_SECOND / rate.hundredths,
                        .period_remainder = HUNDREDTH_NANOSECONDS_PER_SECOND % rate.hundredths,
                        .rate = rate.hundredths,
                        .carried = 0,
                        .stall_limit = stall_limit,
                        .released = t0,
                        .write_least = INT64_MAX,
                        .late = 0,
                        .stops = 0,
                        .stopped_ns = 0};
    advance_deadline(deadlines);
}

int64_t stall_limit_ns(SampleRate rate, uint16_t sample_count) {
    const int64_t waveform_period =
        sample_count * HUNDREDTH_NANOSECONDS_PER_SECOND / rate.hundredths;
    return waveform_period > STALL_LIMIT_FLOOR_NS ? waveform_period : STALL_LIMIT_FLOOR_NS;
}

void restart_deadlines(SampleDeadlines& deadlines, int64_t now) {
    // A port's writes vary: twice its shortest is still the port.
    const int64_t ports_share = 2 * deadlines.write_least;
    const bool stood_still = now - deadlines.released - ports_share > deadlines.stall_limit;
    if (stood_still) {
        ++deadlines.stops;
        // The time the signal stood still: the samples after this one move on by
        // this much. A port slower than its samples keeps to no deadline (the loop
        // is behind by the port's pace): there it is the time since its last
        // write beyond the port's own, and the period the stop's sample keeps.
        deadlines.stopped_ns +=
            deadlines.write_least > deadlines.period_whole
                ? now - deadlines.released - deadlines.write_least + deadlines.period_whole
                : now + deadlines.period_whole - deadlines.next;
    }
    deadlines.next = now;
    deadlines.carried = 0;
    if (stood_still) {
        advance_deadline(deadlines);  // the sample on the port keeps it for a period
    }
}

namespace {

constexpr int64_t UNLEARNT_LATEST_NS = DEADLINE_SPIN_NS - WAKE_SPARE_NS;

// As a fresh process has it: every block as if its latest wake-up made the
// spin DEADLINE_SPIN_NS.
constexpr WakeLateness unlearnt_wake_lateness() {
    WakeLateness lateness{};
    for (int64_t& latest : lateness.block_latest) {
        latest = UNLEARNT_LATEST_NS;
    }
    return lateness;
}

}  // namespace

WakeLateness wake_lateness = unlearnt_wake_lateness();

void forget_wake_lateness(WakeLateness& lateness) {
    lateness = unlearnt_wake_lateness();
}

int64_t deadline_spin_ns(const WakeLateness& lateness, int64_t period_ns) {
    int64_t latest = 0;
    for (const int64_t block_latest : lateness.block_latest) {
        latest = block_latest > latest ? block_latest : latest;
    }
    const int64_t spin = latest + WAKE_SPARE_NS;
    return spin < period_ns ? spin : period_ns;
}

// A block is started afresh when the one before it is full: the oldest of the
// blocks then gives way, so the record spans the last 7 to 8 blocks' waits.
void note_wake(WakeLateness& lateness, int64_t late_ns) {
    if (lateness.filled == WAKE_BLOCK_SLEEPS) {
        lateness.block = (lateness.block + 1) % WAKE_BLOCKS;
        lateness.block_latest[lateness.block] = 0;
        lateness.filled = 0;
    }
    int64_t& latest = lateness.block_latest[lateness.block];
    latest = late_ns > latest ? late_ns : latest;
    ++lateness.filled;
}
