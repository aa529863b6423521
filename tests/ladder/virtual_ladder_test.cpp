// The virtual ladder's core: the ring of stamps and the sampler that turns
// them into samples at their instants.
#include "ladder/virtual_ladder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The sampler, with stamps chosen by hand: 1000 samples a second, one per ms.
std::vector<uint8_t> rendered;
void collect(void*, uint8_t code, uint64_t count) {
    rendered.insert(rendered.end(), count, code);
}
const SampleSinks held = {collect, nullptr, nullptr};

// The recording starts at the first write: sample 0 is taken at its instant.
TEST(LadderSampler, EachSampleHoldsTheCodeWrittenAtOrBeforeItsInstant) {
    rendered.clear();
    LadderSampler sampler(1000);
    sampler.advance_to(700000, held);  // nothing before the first write
    EXPECT_EQ(sampler.samples_before(700000), 0u);
    sampler.apply({1000000, 10, false}, held);  // 1 ms: sample 0
    sampler.apply({3000000, 20, false}, held);  // exactly at sample 2
    sampler.apply({3100000, 30, false}, held);
    sampler.apply({3200000, 40, false}, held);  // sample 3 sees only the last
    sampler.advance_to(6000000, held);
    EXPECT_EQ(rendered, (std::vector<uint8_t>{10, 10, 20, 40, 40}));
    EXPECT_EQ(sampler.samples_lost(), 0u);
}

TEST(LadderSampler, SampleCountNeverOverflowsAtTheHighestRate) {
    LadderSampler sampler(10000000);
    sampler.apply({1000, 1, false}, held);  // the first write, 1 us in
    const int64_t a_year_ns = 365LL * 24 * 3600 * 1000000000;
    EXPECT_EQ(sampler.samples_before(a_year_ns + 1000), 365ull * 24 * 3600 * 10000000);
    EXPECT_EQ(sampler.samples_before(1001), 1u);
    EXPECT_EQ(sampler.samples_before(1100), 1u);
    EXPECT_EQ(sampler.samples_before(1101), 2u);
}

TEST(StampRing, AFullRingDropsStampsAndTheSamplesAreCountedLost) {
    StampRing ring(2);  // 4 slots
    for (int i = 0; i < 6; ++i) {
        ring.push(int64_t{i} * 1000000, static_cast<uint8_t>(i + 1));
    }
    EXPECT_EQ(ring.dropped_stamps(), 2u);
    rendered.clear();
    LadderSampler sampler(1000);
    LadderStamp stamp{};
    ring.claim_until(INT64_MAX);
    while (ring.pop(stamp)) {
        sampler.apply(stamp, held);
    }
    ring.push(10000000, 9);  // fits again, and says that some were missed
    ring.claim_until(INT64_MAX);
    ASSERT_TRUE(ring.pop(stamp));
    EXPECT_TRUE(stamp.after_gap);
    sampler.apply(stamp, held);
    EXPECT_EQ(sampler.samples_lost(), 7u);  // samples 3 to 9: after the stamp at 3 ms, before 10 ms
    EXPECT_FALSE(ring.gap_pending());
}

// Written ahead: the reader takes the stamps as they come due, and until then
// the writer may take them back, never past a mark or a claimed stamp.
TEST(StampRing, StampsNotYetClaimedAreTakenBackAndTheClaimedStay) {
    StampRing ring(4);
    for (int i = 1; i <= 5; ++i) {
        ring.push(int64_t{i} * 1000, static_cast<uint8_t>(i));
    }
    ring.claim_until(2500);                      // the stamps at 1 and 2 us
    EXPECT_EQ(ring.take_back_after(500), 3000);  // 3 to 5 us; the claimed stay
    EXPECT_EQ(ring.take_back_after(500), StampRing::NOTHING_TAKEN_BACK);
    ring.push(3500, 30);
    ASSERT_TRUE(ring.push_mark(3600, RunMark::start));
    ring.push(4000, 40);
    EXPECT_EQ(ring.take_back_after(0), 4000);  // not past the mark
    ring.push(4500, 45);
    ring.claim_until(INT64_MAX);
    std::vector<int64_t> times;
    LadderStamp stamp{};
    while (ring.pop(stamp)) {
        times.push_back(stamp.time_ns);
    }
    EXPECT_EQ(times, (std::vector<int64_t>{1000, 2000, 3500, 3600, 4500}));
}

// The claim stops at the first write due later, so the order of the ring holds.
TEST(StampRing, AClaimTakesTheStampsInOrderUpToTheFirstOneDueLater) {
    StampRing ring(4);
    ring.push(1000, 1);
    ring.push(5000, 2);
    ASSERT_TRUE(
        ring.push_mark(2000, RunMark::stop));  // marked at its own time, after a later write
    ring.claim_until(3000);
    LadderStamp stamp{};
    ASSERT_TRUE(ring.pop(stamp));
    EXPECT_EQ(stamp.time_ns, 1000);
    EXPECT_FALSE(ring.pop(stamp));
    ring.claim_until(5000);
    ASSERT_TRUE(ring.pop(stamp));
    ASSERT_TRUE(ring.pop(stamp));
    EXPECT_EQ(stamp.mark, RunMark::stop);
}

// A year in, past the 208 days the ring's time field holds: each stamp's
// time comes back whole, from the last one read or the reader's own time.
TEST(StampRing, TimesComeBackWholeAYearIn) {
    const int64_t year_ns = 365LL * 24 * 3600 * 1000000000;
    const int64_t time_field_ns = int64_t{1} << 54;
    StampRing ring(3);
    LadderStamp stamp{};
    ring.push(1000, 7);
    ring.claim_until(1000);
    ASSERT_TRUE(ring.pop(stamp));
    // Months without a stamp: the reader gives its own time, a second off.
    for (const int64_t reader_ns : {time_field_ns, year_ns + 1000000000}) {
        ring.read_near(reader_ns);
        for (const int64_t time : {reader_ns - 1000000000, reader_ns + 3, reader_ns + 4}) {
            ring.push(time, 9);
            ring.claim_until(time - 1);
            ASSERT_FALSE(ring.pop(stamp));  // not due yet, and claimed in time a year in
            ring.claim_until(time);
            ASSERT_TRUE(ring.pop(stamp));
            EXPECT_EQ(stamp.time_ns, time);
            EXPECT_EQ(stamp.code, 9);
        }
    }
    ring.push_mark(year_ns - 5000000, RunMark::stop);  // a mark a little before the last write
    ring.claim_until(INT64_MAX);
    ASSERT_TRUE(ring.pop(stamp));
    EXPECT_EQ(stamp.time_ns, year_ns - 5000000);
    EXPECT_EQ(stamp.mark, RunMark::stop);
}

}  // namespace
