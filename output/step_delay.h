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
double calibrate_speed();

// Calibrates afresh and gives the busy-wait iterations to follow each sample.
// 32-bit, as the block count is; 0 means no extra wait.
uint32_t compute_step_delay(int16_t size_index, int16_t freq_value);
