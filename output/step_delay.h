// Speed calibration against the timer tick, and the busy-wait count per sample.
#pragma once

#include <cstdint>

#include "output/wave_tables.h"

// Blocks that the reference machine completes in one tick.
inline constexpr float SPEED_REFERENCE = 2026.0f;

// Busy-wait iterations in one counted block.
inline constexpr uint32_t CALIBRATION_BLOCK = 128;

// Counts the blocks in one whole tick, starting at a tick boundary, and gives
// them relative to SPEED_REFERENCE. Takes one to two ticks; the tick must run.
// The count is 32-bit: a modern CPU completes about a million blocks in a tick.
// A tick that does not come within CALIBRATION_LIMIT_NS (the process's
// scheduling keeps the tick's thread off the CPU) does not hang the program:
// the blocks are counted over one tick's time on the clock instead, and
// calibrated_on_the_clock is set for the exit report.
double calibrate_speed();
inline constexpr int64_t TICK_NS = 54925493;  // 65536 periods of 1.193182 MHz
inline constexpr int64_t CALIBRATION_LIMIT_NS = 4 * TICK_NS;
extern bool calibrated_on_the_clock;

// Calibrates afresh and gives the busy-wait iterations to follow each sample.
// 32-bit, as the block count is; 0 means no extra wait.
uint32_t compute_step_delay(int16_t size_index, int16_t freq_value);
