#include "output/step_delay.h"

#include "output/frequency.h"
#include "output/pc_ops.h"

namespace {

// Returns the first tick value that differs from the one first read.
uint8_t wait_for_tick_change() {
    const uint8_t start = bios_tick_byte();
    while (bios_tick_byte() == start) {
    }
    return bios_tick_byte();
}

// The block during which the tick changes is counted too, so the count is at least 1.
uint32_t count_blocks_in_tick(uint8_t tick) {
    uint32_t block_count = 0;
    do {
        ++block_count;
        busy_wait(CALIBRATION_BLOCK);
    } while (bios_tick_byte() == tick);
    return block_count;
}

}  // namespace

double calibrate_speed() {
    const uint8_t tick = wait_for_tick_change();
    const uint32_t block_count = count_blocks_in_tick(tick);
    return static_cast<double>(block_count) / static_cast<double>(SPEED_REFERENCE);
}

uint32_t compute_step_delay(int16_t size_index, int16_t freq_value) {
    const double speed_factor = calibrate_speed();
    const double x = delay_curve(timing_rows[size_index], freq_value) * speed_factor;
    // Truncated toward zero. x is at most high_count / 2026 x 2^32, and every
    // high_count is below 2026, so it fits 32 bits.
    return static_cast<uint32_t>(x);
}
