// The instrument's level: a table's codes scaled around the middle of its
// range, so -10 dBm and -20 dBm are 10 and 20 dB under the full swing.
#pragma once

#include <cstdint>

#include "output/wave_tables.h"

// The gain of a level code (LEVEL_0DBM to LEVEL_MINUS20): 10^(-dB / 20).
double level_gain(int16_t level);

// Scales the count samples at base (each a code in the low byte of a 16-bit
// entry, as the working copy holds them) around (lowest + highest) / 2 by the
// level's gain, rounded to the nearest code. 0 dBm leaves them as they are.
void scale_to_level(uint8_t* base, uint16_t count, int16_t level);

// Sample 0's code of a table at the level, as scale_to_level leaves it in the
// working copy: where a burst of that table starts.
uint8_t first_code_at_level(const WaveTable& table, int16_t level);
