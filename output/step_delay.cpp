#include "output/step_delay.h"

#include "common/monotonic_clock.h"
#include "output/frequency.h"
#include "output/pc_ops.h"

bool calibrated_on_the_clock = false;

namespace {

// The clock is looked at once in this many tick reads or blocks: rarely
// enough that the count is the model's.
constexpr uint32_t CLOCK_LOOK_EVERY = 1024;

bool past(int64_t deadline_ns, uint32_t count) {
    return count % CLOCK_LOOK_EVERY == 0 && monotonic_ns() > deadline_ns;
}

// The first tick value that differs from the one first read; false if none
// came before the deadline.
bool wait_for_tick_change(int64_t deadline_ns, uint8_t& tick) {
    const uint8_t start = bios_tick_byte();
    for (uint32_t reads = 1; bios_tick_byte() == start; ++reads) {
        if (past(deadline_ns, reads)) {
            return false;
        }
    }
    tick = bios_tick_byte();
    return true;
}

// The block during which the tick changes is counted too, so the count is at
// least 1. Zero: the tick stopped coming before the deadline.
uint32_t count_blocks_in_tick(uint8_t tick, int64_t deadline_ns) {
    uint32_t block_count = 0;
    do {
        ++block_count;
        busy_wait(CALIBRATION_BLOCK);
        if (past(deadline_ns, block_count)) {
            return 0;
        }
    } while (bios_tick_byte() == tick);
    return block_count;
}

// Without a tick: the blocks in one tick's time on the monotonic clock.
uint32_t count_blocks_on_the_clock() {
    const int64_t end = monotonic_ns() + TICK_NS;
    uint32_t block_count = 0;
    do {
        ++block_count;
        busy_wait(CALIBRATION_BLOCK);
    } while (monotonic_ns() < end);
    return block_count;
}

}  // namespace

double calibrate_speed() {
    const int64_t deadline = monotonic_ns() + CALIBRATION_LIMIT_NS;
    uint8_t tick = 0;
    uint32_t block_count = 0;
    if (wait_for_tick_change(deadline, tick)) {
        block_count = count_blocks_in_tick(tick, deadline);
    }
    if (block_count == 0) {
        calibrated_on_the_clock = true;
        block_count = count_blocks_on_the_clock();
    }
    return static_cast<double>(block_count) / static_cast<double>(SPEED_REFERENCE);
}

uint32_t compute_step_delay(int16_t size_index, int16_t freq_value) {
    const double speed_factor = calibrate_speed();
    const double x = delay_curve(timing_rows[size_index], freq_value) * speed_factor;
    // Truncated toward zero. x is at most high_count / 2026 x 2^32, and every
    // high_count is below 2026, so it fits 32 bits.
    return static_cast<uint32_t>(x);
}
