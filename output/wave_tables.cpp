#include "output/wave_tables.h"

#include <array>
#include <cstddef>

#include "settings/settings.h"

namespace {

constexpr int stored_entries(int size_index) {
    return WAVE_LEAD_IN_ENTRIES + table_sample_counts[size_index];
}

// Where a table's stored form begins among its waveform's four.
constexpr int stored_offset(int size_index) {
    int offset = 0;
    for (int smaller = 0; smaller < size_index; ++smaller) {
        offset += stored_entries(smaller);
    }
    return offset;
}

constexpr int ENTRIES_PER_WAVEFORM = stored_offset(TABLE_SIZE_COUNT);

constexpr size_t first_sample(int waveform, int size_index) {
    return static_cast<size_t>(waveform * ENTRIES_PER_WAVEFORM + stored_offset(size_index) +
                               WAVE_LEAD_IN_ENTRIES);
}

using StoredForms = std::array<uint16_t, static_cast<size_t>(WAVEFORM_COUNT* ENTRIES_PER_WAVEFORM)>;

// Every waveform at every length from its row's shape; the lead-ins stay zero.
constexpr StoredForms make_stored_forms() {
    StoredForms forms{};
    for (const Waveform& waveform : waveforms) {
        for (int size_index = 0; size_index < TABLE_SIZE_COUNT; ++size_index) {
            const int n = table_sample_counts[size_index];
            for (int i = 0; i < n; ++i) {
                forms[first_sample(waveform.id, size_index) + static_cast<size_t>(i)] =
                    static_cast<uint16_t>(waveform.code(n, i));
            }
        }
    }
    return forms;
}

constexpr StoredForms stored_forms = make_stored_forms();

constexpr WaveTableSet make_wave_tables() {
    WaveTableSet tables{};
    for (int waveform = 0; waveform < WAVEFORM_COUNT; ++waveform) {
        for (int size_index = 0; size_index < TABLE_SIZE_COUNT; ++size_index) {
            tables.tables[waveform][size_index] = {
                static_cast<uint16_t>(table_sample_counts[size_index]),
                stored_forms.data() + first_sample(waveform, size_index)};
        }
    }
    return tables;
}

// What the sample loop relies on: a byte offset wraps with 2N - 1, so N is a
// power of two that fits the working copy; sample 0 is the first non-zero byte
// after the lead-in; and every code lies within
// LOWEST_WAVE_CODE to HIGHEST_WAVE_CODE.
constexpr bool tables_fit_the_sample_loop() {
    for (int size_index = 0; size_index < TABLE_SIZE_COUNT; ++size_index) {
        const int n = table_sample_counts[size_index];
        if (n <= 0 || n > MAX_SAMPLE_COUNT || (n & (n - 1)) != 0) {
            return false;
        }
    }
    for (int waveform = 0; waveform < WAVEFORM_COUNT; ++waveform) {
        for (int size_index = 0; size_index < TABLE_SIZE_COUNT; ++size_index) {
            const size_t first = first_sample(waveform, size_index);
            for (size_t k = first - WAVE_LEAD_IN_ENTRIES; k < first; ++k) {
                if (stored_forms[k] != 0) {
                    return false;
                }
            }
            for (size_t k = first; k < first + static_cast<size_t>(table_sample_counts[size_index]);
                 ++k) {
                if (stored_forms[k] < LOWEST_WAVE_CODE || stored_forms[k] > HIGHEST_WAVE_CODE) {
                    return false;
                }
            }
        }
    }
    return true;
}
static_assert(
    tables_fit_the_sample_loop(),
    "every table is a power of two long, its lead-in zero and its codes within 24 to 241");

}  // namespace

constexpr WaveTableSet wave_tables = make_wave_tables();

int16_t size_index_for_range(int16_t freq_range) {
    return static_cast<int16_t>(RANGE_X10K - freq_range);
}
