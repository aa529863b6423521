// The one-period waveform tables: each waveform at four lengths, and the
// choice of length by frequency range.
#pragma once

#include <cstdint>

#include "settings/waveforms.h"

inline constexpr int TABLE_SIZE_COUNT = 4;
inline constexpr int MAX_SAMPLE_COUNT = 256;

// Every stored table begins with this many zero bytes, so that a copy can be
// searched for its first non-zero byte, sample 0, and moved down to align it.
inline constexpr int WAVE_LEAD_IN_BYTES = 16;
inline constexpr int WAVE_LEAD_IN_ENTRIES = WAVE_LEAD_IN_BYTES / 2;

// The table lengths by size_index.
inline constexpr int table_sample_counts[TABLE_SIZE_COUNT] = {16, 32, 128, 256};

// One period. A sample's low byte is the port code (24 to 241), its high byte 0.
// samples points into the stored form, directly after the lead-in.
struct WaveTable {
    uint16_t sample_count;  // 16, 32, 128 or 256: a byte offset wraps with 2N - 1
    const uint16_t* samples;
};

// The whole stored form: the lead-in entries, then the samples.
inline const uint16_t* stored_form(const WaveTable& table) {
    return table.samples - WAVE_LEAD_IN_ENTRIES;
}

inline int stored_form_bytes(const WaveTable& table) {
    return WAVE_LEAD_IN_BYTES + 2 * table.sample_count;
}

// Indexed by waveform (a row of waveforms), then by size_index
// (0: 16 samples, 1: 32, 2: 128, 3: 256); made from the rows' code functions.
struct WaveTableSet {
    WaveTable tables[WAVEFORM_COUNT][TABLE_SIZE_COUNT];
    constexpr const WaveTable* operator[](int waveform) const { return tables[waveform]; }
};
extern const WaveTableSet wave_tables;

// RANGE_X10K gives 0, RANGE_X1KHZ 1, RANGE_X100 2, RANGE_X10HZ 3. Only these
// four ranges ever occur, so nothing is checked.
int16_t size_index_for_range(int16_t freq_range);
