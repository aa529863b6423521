#include "output/sample_timing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings.h"

namespace {

TEST(SampleTimingSetting, AcceptsTheTwoModesAndNamesThemOtherwise) {
    struct Case {
        const char* value;
        bool accepted;
        SampleTiming timing;
    };
    const Case cases[] = {{nullptr, true, TIMING_CLASSIC},  {"classic", true, TIMING_CLASSIC},
                          {"exact", true, TIMING_EXACT},    {"", false, TIMING_CLASSIC},
                          {"Exact", false, TIMING_CLASSIC}, {"exact ", false, TIMING_CLASSIC},
                          {"1", false, TIMING_CLASSIC}};
    for (const Case& c : cases) {
        SampleTiming timing = TIMING_CLASSIC;
        char error[128] = "";
        EXPECT_EQ(parse_sample_timing(c.value, timing, error, sizeof error), c.accepted)
            << (c.value ? c.value : "(unset)");
        EXPECT_EQ(timing, c.timing);
        if (!c.accepted) {
            const std::string line = error;
            EXPECT_NE(line.find("LPTGEN_TIMING"), std::string::npos) << line;
            EXPECT_NE(line.find(std::string("\"") + c.value + "\""), std::string::npos) << line;
            EXPECT_NE(line.find("classic or exact"), std::string::npos) << line;
        }
    }
}

TEST(SampleDeadlines, RateIsTheFrequencyTimesTheTableLength) {
    struct Case {
        int16_t value;
        int16_t range;
        uint16_t samples;
        int64_t rate;
    };
    const Case cases[] = {
        {10, RANGE_X10HZ, 256, 2560}, {6, RANGE_X10HZ, 256, 1536},   {95, RANGE_X100, 128, 121600},
        {10, RANGE_X1KHZ, 32, 32000}, {98, RANGE_X1KHZ, 32, 313600}, {20, RANGE_X10K, 16, 320000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(samples_per_second(c.value, c.range, c.samples), c.rate)
            << c.value << "/" << c.range;
    }
}

// Deadline k (0-based) must be t0 + floor((k + 1) x 1e9 / rate), exactly.
int64_t exact_deadline(int64_t t0, int64_t rate, int64_t k) {
    return t0 + (k + 1) * NANOSECONDS_PER_SECOND / rate;  // fits: k stays below 9e9
}

TEST(SampleDeadlines, DoNotDriftOverAThousandMillionSamples) {
    const int64_t t0 = 123456789;
    const int64_t rate = 313600;  // 9.80 kHz x 32: a period of 3188.775... ns
    SampleDeadlines deadlines;
    start_deadlines(deadlines, t0, rate);
    for (int64_t k = 0; k < 1000000000; ++k) {
        if ((k & 0xFFFFFF) == 0) {
            ASSERT_EQ(deadlines.next, exact_deadline(t0, rate, k)) << k;
        }
        advance_deadline(deadlines);
    }
    EXPECT_EQ(deadlines.next, exact_deadline(t0, rate, 1000000000));
}

TEST(SampleDeadlines, StayExactForEveryRangeAndLength) {
    for (const int64_t rate : {1536, 2560, 24320, 32000, 121600, 304000, 313600, 320000}) {
        SampleDeadlines deadlines;
        start_deadlines(deadlines, 0, rate);
        for (int64_t k = 0; k < 1000000; ++k) {
            ASSERT_EQ(deadlines.next, exact_deadline(0, rate, k)) << rate << " at " << k;
            advance_deadline(deadlines);
        }
    }
}

TEST(SampleDeadlines, AStallIsCaughtUpWithoutShiftingLaterDeadlines) {
    SampleDeadlines deadlines;
    start_deadlines(deadlines, 0, 1000000);  // a period of 1000 ns
    // A stepped clock: 10 ns a read, and one stall of 5.5 us at the 350th read.
    int64_t now = 0;
    int reads = 0;
    const auto clock = [&] {
        now += 10;
        if (++reads == 350) {
            now += 5500;
        }
        return now;
    };
    std::vector<int64_t> sent_at;
    for (int k = 0; k < 12; ++k) {
        wait_for_deadline(deadlines, clock);
        sent_at.push_back(now);
    }
    // Samples 3 to 8 were due during the stall: they go out at once, one per read,
    // and from sample 9 on the signal is back on its grid.
    const std::vector<int64_t> expected = {1000, 2000, 3000, 9000,  9010,  9020,
                                           9030, 9040, 9050, 10000, 11000, 12000};
    EXPECT_EQ(sent_at, expected);
}

}  // namespace
