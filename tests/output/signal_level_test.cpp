// The instrument's level on every table: -10 and -20 dB of AC RMS under the
// full swing, each within 0.5 dB, the mean within half a code, around the
// middle of the table's range.
#include "output/signal_level.h"

#include <gtest/gtest.h>

#include <cmath>

#include "output/sample_output.h"
#include "output/wave_tables.h"
#include "settings/settings.h"

namespace {

struct Moments {
    double mean;
    double ac_rms;
};

Moments moments_of(const uint8_t* base, int count) {
    double sum = 0;
    for (int k = 0; k < count; ++k) {
        sum += base[2 * k];
    }
    const double mean = sum / count;
    double squares = 0;
    for (int k = 0; k < count; ++k) {
        squares += (base[2 * k] - mean) * (base[2 * k] - mean);
    }
    return {mean, std::sqrt(squares / count)};
}

uint8_t* scaled_copy(uint8_t* copy, const WaveTable& table, int16_t level) {
    copy_stored_form(table, copy);
    uint8_t* base = align_samples(find_sample_zero(copy), table.sample_count);
    scale_to_level(base, table.sample_count, level);
    return base;
}

TEST(SignalLevel, MinusTenAndTwentyDecibelsOnEveryTable) {
    alignas(16) uint8_t copy[WORKING_COPY_BYTES];
    for (int waveform = 0; waveform < WAVEFORM_COUNT; ++waveform) {
        for (int size = 0; size < TABLE_SIZE_COUNT; ++size) {
            const WaveTable& table = wave_tables[waveform][size];
            const Moments full =
                moments_of(scaled_copy(copy, table, LEVEL_0DBM), table.sample_count);
            for (const auto& [level, decibels] :
                 {std::pair{LEVEL_MINUS10, 10.0}, std::pair{LEVEL_MINUS20, 20.0}}) {
                const Moments scaled =
                    moments_of(scaled_copy(copy, table, level), table.sample_count);
                EXPECT_NEAR(20 * std::log10(full.ac_rms / scaled.ac_rms), decibels, 0.5)
                    << "waveform " << waveform << ", " << table.sample_count << " samples";
                EXPECT_NEAR(scaled.mean, full.mean, 0.5)
                    << "waveform " << waveform << ", " << table.sample_count << " samples";
            }
        }
    }
}

// 0 dBm is the table as it is; -20 dB leaves the 32-sine about 20 codes of
// swing around (28 + 227) / 2, and sample 0 stays the lowest, the code a
// burst's gap holds.
TEST(SignalLevel, ScalingIsAroundTheMiddleOfTheRange) {
    alignas(16) uint8_t copy[WORKING_COPY_BYTES];
    const WaveTable& sine = wave_tables[WAVE_SINE][1];
    const uint8_t* full = scaled_copy(copy, sine, LEVEL_0DBM);
    for (int k = 0; k < 32; ++k) {
        ASSERT_EQ(full[2 * k], sine.samples[k]) << k;
    }
    const uint8_t* quiet = scaled_copy(copy, sine, LEVEL_MINUS20);
    EXPECT_EQ(quiet[0], 118);   // 127.5 - 99.5 x 0.1, rounded
    EXPECT_EQ(quiet[32], 137);  // sample 16, the top: 127.5 + 99.5 x 0.1
    for (int k = 0; k < 32; ++k) {
        EXPECT_GE(quiet[2 * k], 118);
        EXPECT_LE(quiet[2 * k], 137);
    }
}

// The code an output armed for a trigger holds is the one its burst starts
// with, on every table at every level.
TEST(SignalLevel, TheFirstCodeAtALevelIsSampleZeroOfTheScaledCopy) {
    alignas(16) uint8_t copy[WORKING_COPY_BYTES];
    for (int waveform = 0; waveform < WAVEFORM_COUNT; ++waveform) {
        for (int size = 0; size < TABLE_SIZE_COUNT; ++size) {
            const WaveTable& table = wave_tables[waveform][size];
            for (int16_t level : {LEVEL_0DBM, LEVEL_MINUS10, LEVEL_MINUS20}) {
                EXPECT_EQ(first_code_at_level(table, level), scaled_copy(copy, table, level)[0])
                    << "waveform " << waveform << ", " << table.sample_count << " samples, level "
                    << level;
            }
        }
    }
}

}  // namespace
