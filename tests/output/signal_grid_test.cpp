// A new frequency goes on at the phase the signal had: across every pair of
// table sizes, the code after the change is within one step of the new table
// of the code the port held, wherever in the period the change comes.
#include "output/signal_grid.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "output/wave_tables.h"

namespace {

int largest_step(const WaveTable& table) {
    int largest = 0;
    for (int k = 0; k < table.sample_count; ++k) {
        const int next = table.samples[(k + 1) % table.sample_count];
        largest = std::max(largest, std::abs(next - table.samples[k]));
    }
    return largest;
}

TEST(SignalGrid, TheSamePhaseInATableOfAnotherSize) {
    const struct {
        uint32_t offset;  // the sample due next, as a byte offset
        uint16_t from;
        uint16_t to;
        uint32_t mapped;
    } cases[] = {
        {2 * 7, 32, 32, 2 * 7},     // the same table: the sample due next
        {0, 32, 32, 0},             // at the wrap
        {2 * 11, 32, 128, 2 * 41},  // held 10/32 = 40/128, one step on
        {2 * 7, 128, 32, 2 * 2},    // held 6/128, rounded down to 1/32, one step on
        {0, 16, 256, 2 * 241},      // held 15/16 = 240/256
        {2 * 255, 256, 16, 2 * 0},  // held 254/256 is in the last sixteenth
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offset_at_same_phase(c.offset, c.from, c.to), c.mapped)
            << c.offset / 2 << " of " << c.from << " to " << c.to;
    }
}

TEST(SignalGrid, NoJumpLargerThanAStepOfTheNewTable) {
    for (int from = 0; from < TABLE_SIZE_COUNT; ++from) {
        for (int to = 0; to < TABLE_SIZE_COUNT; ++to) {
            const WaveTable& old_table = wave_tables[WAVE_SINE][from];
            const WaveTable& new_table = wave_tables[WAVE_SINE][to];
            const int limit = largest_step(new_table) + 1;  // each table rounds on its own
            for (uint32_t next = 0; next < old_table.sample_count; ++next) {
                const uint32_t held = (next + old_table.sample_count - 1) % old_table.sample_count;
                const uint32_t mapped =
                    offset_at_same_phase(2 * next, old_table.sample_count, new_table.sample_count);
                const int jump = new_table.samples[mapped / 2] - old_table.samples[held];
                ASSERT_LE(std::abs(jump), limit)
                    << old_table.sample_count << " to " << new_table.sample_count << " at " << next;
            }
        }
    }
}

}  // namespace
