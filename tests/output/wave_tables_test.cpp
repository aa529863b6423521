/*
 * Pins down the stored waveform tables, held per waveform and table size, and the mapping from
 * frequency range to size. The short tables are compared with written-out values or formulas, the
 * long ones largely by shape: levels, slope, symmetry and limits. Sine tables are checked against
 * sine_curve, and that curve in turn against a computed cosine. Single codes are read through
 * sample(), while the stored-form test looks at the memory ahead of sample 0 as well.
 */
#include "output/wave_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "settings/settings.h"

namespace {

// Second index into wave_tables. Fixed here and not taken from size_index_for_range, so a wrong
// mapping shows up in the last test alone.
constexpr int SIZE_16 = 0;
constexpr int SIZE_32 = 1;
constexpr int SIZE_128 = 2;
constexpr int SIZE_256 = 3;

// Nothing checks i here, so callers keep it below the table's sample_count.
int sample(int16_t waveform, int size_index, int i) {
    return wave_tables[waveform][size_index].samples[i];
}

// Scans byte by byte from the start of the stored form, so the zero lead-in is skipped whatever
// its length. An entry of 28 is 0x001C, giving the bytes 28 and 0, and 28 is returned. A result of
// 0 means that the whole form is zero.
int first_non_zero_byte(const WaveTable& table) {
    const uint16_t* entries = stored_form(table);
    for (int k = 0; k < stored_form_bytes(table); ++k) {
        const int entry = entries[k / 2];
        const int byte = k % 2 == 0 ? entry & 0xFF : entry >> 8;  // PC order: low byte first
        if (byte != 0) {
            return byte;
        }
    }
    return 0;
}

TEST(WaveTables, SixteenSampleTablesSampleBySample) {
    const int expected[WAVEFORM_COUNT][16] = {
        {28, 36, 57, 90, 128, 166, 199, 220, 227, 220, 199, 166, 128, 90, 57, 36},
        {28, 28, 28, 28, 28, 28, 28, 28, 227, 227, 227, 227, 227, 227, 227, 227},
        {24, 50, 76, 102, 128, 154, 180, 206, 232, 206, 180, 154, 128, 102, 76, 50},
        {24, 38, 52, 66, 80, 94, 108, 122, 136, 150, 164, 178, 192, 206, 220, 234},
        {234, 220, 206, 192, 178, 164, 150, 136, 122, 108, 94, 80, 66, 52, 38, 24},
    };
    for (int16_t waveform = 0; waveform < WAVEFORM_COUNT; ++waveform) {
        SCOPED_TRACE(waveform);
        // An assertion, not an expectation: with a shorter table the loop below would read past
        // its end.
        ASSERT_EQ(wave_tables[waveform][SIZE_16].sample_count, 16);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(sample(waveform, SIZE_16, i), expected[waveform][i]) << "sample " << i;
        }
    }
}

TEST(WaveTables, ThirtyTwoSampleTablesFollowTheirRules) {
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        // Distance to the nearer end of the period: i = 16 gives 16 and the crest 24 + 13 * 16 =
        // 232, while i = 31 gives 1 and 37.
        const int d = std::min(i, 32 - i);
        EXPECT_EQ(sample(WAVE_SINE, SIZE_32, i), sine_curve[i * 8]);
        EXPECT_EQ(sample(WAVE_SQUARE, SIZE_32, i), i < 16 ? 28 : 227);
        EXPECT_EQ(sample(WAVE_TRIANGLE, SIZE_32, i), 24 + 13 * d);
        // At i = 31 the rising saw reaches 24 + 7 * 31 = 241, the code at which the falling one
        // starts.
        EXPECT_EQ(sample(WAVE_SAW_UP, SIZE_32, i), 24 + 7 * i);
        EXPECT_EQ(sample(WAVE_SAW_DOWN, SIZE_32, i), 241 - 7 * i);
    }
    // The loop ties the sine table only to sine_curve; these literal codes also catch a change
    // made to both.
    const int sine_start[] = {28, 30, 36, 45, 57};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sample(WAVE_SINE, SIZE_32, i), sine_start[i]);
    }
}

TEST(WaveTables, SineCurveIsAnUpsideDownCosine) {
    EXPECT_EQ(sine_curve[0], 28);
    EXPECT_EQ(sine_curve[128], 227);  // the crest is 227, not the cosine's 228
    for (int k = 0; k < SINE_CURVE_LENGTH; ++k) {
        SCOPED_TRACE(k);
        const double cosine = 128.0 - 100.0 * std::cos(2.0 * std::numbers::pi * k / 256.0);
        // k = 0 has no partner: its mirror would be index 256, a full period on.
        if (k > 0) {
            EXPECT_EQ(sine_curve[256 - k], sine_curve[k]);
        }
        // The curve is the rounded cosine at each eighth entry, the ones a 32-sample table uses.
        // The crest at 128 is the exception, one code low.
        if (k % 8 == 0 && k != 128) {
            EXPECT_EQ(sine_curve[k], std::lround(cosine));
        }
        // Entries in between may be off by more than rounding: at k = 10 the cosine is about 31.0
        // and the curve holds 32.
        EXPECT_LE(std::abs(sine_curve[k] - cosine), 1.4);
    }
}

// A table of n samples takes each (256 / n)th entry of the curve, so the same phase has the same
// code in each size: sample 5 of 128 and sample 10 of 256 are both sine_curve[10].
TEST(WaveTables, SineTablesNest) {
    EXPECT_EQ(sample(WAVE_SINE, SIZE_128, 5), 32);
    EXPECT_EQ(sample(WAVE_SINE, SIZE_256, 10), 32);
    EXPECT_EQ(sample(WAVE_SINE, SIZE_32, 1), 30);
    EXPECT_EQ(sample(WAVE_SINE, SIZE_256, 8), 30);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sample(WAVE_SINE, SIZE_256, i), sine_curve[i]);
        if (i < 128) {
            EXPECT_EQ(sample(WAVE_SINE, SIZE_128, i), sine_curve[2 * i]);
        }
    }
}

TEST(WaveTables, EveryStoredFormHasItsLeadInAndSampleZeroFirst) {
    const int first_code[WAVEFORM_COUNT][TABLE_SIZE_COUNT] = {
        {28, 28, 28, 28}, {28, 28, 28, 28},     {24, 24, 24, 32},
        {24, 24, 24, 24}, {234, 241, 241, 241},
    };
    const int lengths[TABLE_SIZE_COUNT] = {16, 32, 128, 256};
    for (int16_t waveform = 0; waveform < WAVEFORM_COUNT; ++waveform) {
        for (int size_index = 0; size_index < TABLE_SIZE_COUNT; ++size_index) {
            SCOPED_TRACE(testing::Message() << "waveform " << waveform << " size " << size_index);
            const WaveTable& table = wave_tables[waveform][size_index];
            EXPECT_EQ(table.sample_count, lengths[size_index]);
            // samples points into the stored form, just behind the lead-in, and not to a copy.
            EXPECT_EQ(stored_form(table) + WAVE_LEAD_IN_ENTRIES, table.samples);
            for (int k = 0; k < WAVE_LEAD_IN_ENTRIES; ++k) {
                EXPECT_EQ(stored_form(table)[k], 0) << "lead-in entry " << k;
            }
            // Together these two show that sample 0 is the first thing after the zeros. The
            // falling saw starts at 234 in the 16-sample table, which climbs in steps of 14: 24 +
            // 14 * 15.
            EXPECT_EQ(first_non_zero_byte(table), first_code[waveform][size_index]);
            EXPECT_EQ(table.samples[0], first_code[waveform][size_index]);
        }
    }
}

TEST(WaveTables, EveryCodeLiesBetween24And241WithHighByteZero) {
    for (int16_t waveform = 0; waveform < WAVEFORM_COUNT; ++waveform) {
        for (int size_index = 0; size_index < TABLE_SIZE_COUNT; ++size_index) {
            const WaveTable& table = wave_tables[waveform][size_index];
            for (int i = 0; i < table.sample_count; ++i) {
                EXPECT_GE(table.samples[i], 24) << waveform << "/" << size_index << "/" << i;
                // An upper limit of 241 also keeps the high byte of the 16-bit entry zero.
                EXPECT_LE(table.samples[i], 241) << waveform << "/" << size_index << "/" << i;
            }
        }
    }
}

// The low half comes first: with 16 samples, 0 to 7 are 28 and 8 to 15 are 227, so the falling
// edge lies between sample 15 and the next period's sample 0.
TEST(WaveTables, SquaresChangeLevelAtHalfPeriodAndAtTheWrap) {
    for (int size_index = 0; size_index < TABLE_SIZE_COUNT; ++size_index) {
        const int n = wave_tables[WAVE_SQUARE][size_index].sample_count;
        SCOPED_TRACE(n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(sample(WAVE_SQUARE, size_index, i), i < n / 2 ? 28 : 227) << i;
        }
    }
}

// Rising from 24 (or 32) at sample 0 to the crest at N/2, falling back symmetrically.
void expect_triangle_shape(int size_index, int bottom, int crest) {
    const int n = wave_tables[WAVE_TRIANGLE][size_index].sample_count;
    EXPECT_EQ(sample(WAVE_TRIANGLE, size_index, 0), bottom);
    EXPECT_EQ(sample(WAVE_TRIANGLE, size_index, n / 2), crest);
    for (int i = 1; i <= n / 2; ++i) {
        EXPECT_GT(sample(WAVE_TRIANGLE, size_index, i), sample(WAVE_TRIANGLE, size_index, i - 1))
            << i;
        // Sample 0 has no mirror inside the table, hence the start at 1; at i = n / 2 the crest
        // meets itself.
        EXPECT_EQ(sample(WAVE_TRIANGLE, size_index, n - i), sample(WAVE_TRIANGLE, size_index, i))
            << i;
    }
}

TEST(WaveTables, TrianglesRiseToTheirCrestAndFallBack) {
    expect_triangle_shape(SIZE_16, 24, 232);
    expect_triangle_shape(SIZE_32, 24, 232);
    expect_triangle_shape(SIZE_128, 24, 232);
    expect_triangle_shape(SIZE_256, 32, 224);
    for (int i = 0; i < 256; ++i) {
        const int d = std::min(i, 256 - i);
        // A slope of 1.5 codes a sample, halves rounded up: d = 1 gives 34, d = 2 gives 35, and d
        // = 128 gives 32 + 385 / 2 = 224.
        EXPECT_EQ(sample(WAVE_TRIANGLE, SIZE_256, i), 32 + (3 * d + 1) / 2) << i;
    }
}

TEST(WaveTables, LongSawsRiseThroughThePeriodAndTheDownSawsReverseThem) {
    for (int size_index : {SIZE_128, SIZE_256}) {
        const int n = wave_tables[WAVE_SAW_UP][size_index].sample_count;
        SCOPED_TRACE(n);
        EXPECT_EQ(sample(WAVE_SAW_UP, size_index, 0), 24);
        EXPECT_EQ(sample(WAVE_SAW_UP, size_index, n - 1), 241);
        for (int i = 1; i < n; ++i) {
            // Equal neighbours are allowed: 256 samples have 255 steps for a rise of only 217
            // codes.
            EXPECT_GE(sample(WAVE_SAW_UP, size_index, i), sample(WAVE_SAW_UP, size_index, i - 1));
        }
        // Over the period the rise is even: no step larger than two codes.
        for (int i = 1; i < n; ++i) {
            EXPECT_LE(sample(WAVE_SAW_UP, size_index, i) - sample(WAVE_SAW_UP, size_index, i - 1),
                      2);
        }
    }
    for (int size_index = 0; size_index < TABLE_SIZE_COUNT; ++size_index) {
        const int n = wave_tables[WAVE_SAW_DOWN][size_index].sample_count;
        for (int i = 0; i < n; ++i) {
            // Reversed end to end, so sample 0 of the falling saw is sample n - 1 of the rising
            // one, not sample 0 as in a mirror about the middle.
            EXPECT_EQ(sample(WAVE_SAW_DOWN, size_index, i),
                      sample(WAVE_SAW_UP, size_index, n - 1 - i))
                << n << "/" << i;
        }
    }
}

TEST(WaveTables, SizeIndexFollowsTheFrequencyRange) {
    const struct {
        int16_t freq_range;
        int16_t size_index;
        int samples;
    } cases[] = {
        {RANGE_X10K, 0, 16},
        {RANGE_X1KHZ, 1, 32},
        {RANGE_X100, 2, 128},
        {RANGE_X10HZ, 3, 256},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(size_index_for_range(c.freq_range), c.size_index);
        EXPECT_EQ(wave_tables[WAVE_SINE][c.size_index].sample_count, c.samples);
    }
}

}  // namespace
