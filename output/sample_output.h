// The sample output loop.
#pragma once

#include <cstdint>

#include "output/wave_tables.h"

// With output stopped, waits for a key; with output started, plays the selected
// table to data_port until a key arrives. The key is left waiting either way.
// Stopped and armed for a trigger, the port holds the first code of the burst
// the trigger will play (hold_for_trigger) while it waits.
void run_output(bool armed_for_trigger = false);

// The working copy's preparation, step by step; a test passes its own destination.

// Room for the largest stored form.
inline constexpr int WORKING_COPY_BYTES = WAVE_LEAD_IN_BYTES + 2 * MAX_SAMPLE_COUNT;

// Writes the table's stored form, lead-in included, as PC memory holds it
// (each entry low byte first) to destination, which holds WORKING_COPY_BYTES.
void copy_stored_form(const WaveTable& table, uint8_t* destination);

// The first non-zero byte of a copy: the low byte of sample 0.
uint8_t* find_sample_zero(uint8_t* copy);

// Moves the samples down to sample zero's address rounded down to a multiple
// of 16 (into the lead-in), and gives that address: the base of the loop.
uint8_t* align_samples(uint8_t* sample_zero, uint16_t sample_count);
