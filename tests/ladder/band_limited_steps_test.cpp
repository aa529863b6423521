#include "ladder/band_limited_steps.h"

#include <gtest/gtest.h>

#include <vector>

#include "ladder/virtual_ladder.h"
#include "output/wave_tables.h"
#include "settings/settings.h"
#include "spectrum.h"

namespace {

constexpr uint32_t RATE = 48000;
constexpr int64_t FRAMES = 65536;  // one spectrum
constexpr int64_t OFFSET = 100;    // the first step, frames into the output
constexpr double BAND_HZ = 20000;

// Every frame the synthesiser renders, as codes.
void collect(void* context, const int32_t* levels, size_t count) {
    auto& out = *static_cast<std::vector<double>*>(context);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(levels[i] / double{1 << LEVEL_FRACTION_BITS});
    }
}

// The sample loop's writes, one table sample after another, with exactly
// `periods` periods in FRAMES frames: every harmonic and every image falls on
// a bin of the spectrum. An odd number of periods keeps the images off the
// harmonics (they land on them only where the rate is a multiple of f).
struct Staircase {
    const WaveTable& table;
    int64_t periods;

    uint8_t code(int64_t write) const {
        return static_cast<uint8_t>(table.samples[write % table.sample_count] & 0xFF);
    }
    int64_t writes() const { return 2 * periods * table.sample_count + table.sample_count; }
    FramePosition position(int64_t write) const {
        const int64_t numerator = write * FRAMES;
        const int64_t denominator = periods * table.sample_count;
        const auto remainder = static_cast<uint64_t>(numerator % denominator);
        return {OFFSET + numerator / denominator,
                static_cast<uint32_t>((remainder << 32) / static_cast<uint64_t>(denominator))};
    }
    double frequency() const { return static_cast<double>(periods) * RATE / FRAMES; }
};

// The second FRAMES frames, once the output is periodic.
std::vector<double> band_limited(const Staircase& stairs) {
    std::vector<double> out;
    BandLimitedSteps steps(stairs.code(stairs.table.sample_count - 1));
    for (int64_t k = 0; k < stairs.writes(); ++k) {
        steps.add_step(stairs.position(k), stairs.code(k), collect, &out);
    }
    steps.render_until(OFFSET + 2 * FRAMES, collect, &out);
    EXPECT_EQ(steps.late_steps(), 0u);
    return {out.begin() + OFFSET + FRAMES, out.begin() + OFFSET + 2 * FRAMES};
}

// The same writes taken as an ADC without an anti-alias filter would: the code
// held at each sampling instant, from the first write (frame OFFSET) on.
std::vector<uint8_t> point_sampled_codes;
void collect_codes(void*, uint8_t code, uint64_t count) {
    point_sampled_codes.insert(point_sampled_codes.end(), count, code);
}

std::vector<double> point_sampled(const Staircase& stairs) {
    point_sampled_codes.clear();
    LadderSampler sampler(RATE);
    for (int64_t k = 0; k < stairs.writes(); ++k) {
        const FramePosition at = stairs.position(k);
        const double seconds = (static_cast<double>(at.frame) + at.fraction / 4294967296.0) / RATE;
        sampler.apply({static_cast<int64_t>(seconds * 1e9), stairs.code(k), false},
                      {collect_codes, nullptr, nullptr});
    }
    return {point_sampled_codes.begin() + FRAMES, point_sampled_codes.begin() + 2 * FRAMES};
}

spectrum::Purity purity_of(const std::vector<double>& frames, const Staircase& stairs) {
    const std::vector<double> power =
        spectrum::power_spectrum(frames, spectrum::rectangular_window(frames.size()));
    return spectrum::purity(power, RATE, BAND_HZ, 0, static_cast<double>(stairs.periods));
}

struct PurityCase {
    const char* name;
    int16_t waveform;
    int size_index;   // 0: 16 samples (x10k) ... 3: 256 (x10 Hz)
    int64_t periods;  // in FRAMES frames at RATE
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const PurityCase& value, std::ostream* out) {
    *out << value.name;
}

// One setting of each range, the top of the range, and a square wave's big steps.
const PurityCase purity_cases[] = {
    {"Sine13kHz", WAVE_SINE, 0, 17749}, {"Sine20kHz", WAVE_SINE, 0, 27307},
    {"Sine2k5Hz", WAVE_SINE, 1, 3413},  {"Sine350Hz", WAVE_SINE, 2, 477},
    {"Sine34Hz", WAVE_SINE, 3, 47},     {"Square2k5Hz", WAVE_SQUARE, 1, 3413},
};

class StepImages : public testing::TestWithParam<PurityCase> {};

TEST_P(StepImages, AreAtLeast80dBBelowTheFundamental) {
    const PurityCase& c = GetParam();
    const Staircase stairs{wave_tables[c.waveform][c.size_index], c.periods};
    const spectrum::Purity purity = purity_of(band_limited(stairs), stairs);
    RecordProperty("worst_db", std::to_string(purity.worst_db));
    EXPECT_NEAR(purity.fundamental_hz, stairs.frequency(), 0.01);
    EXPECT_LT(purity.worst_db, -80.0) << "at " << purity.worst_hz << " Hz";
}

// The fixture that shows the check has teeth: the same writes point-sampled
// fold their step images into the band (-30 dB for big steps, -60 dB for the
// 256-sample table's small ones), and the 80 dB check fails.
TEST_P(StepImages, WithoutTheBandLimitFoldIntoTheBand) {
    const PurityCase& c = GetParam();
    const Staircase stairs{wave_tables[c.waveform][c.size_index], c.periods};
    const spectrum::Purity purity = purity_of(point_sampled(stairs), stairs);
    EXPECT_GT(purity.worst_db, -80.0) << "at " << purity.worst_hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(BandLimitedSteps, StepImages, testing::ValuesIn(purity_cases),
                         [](const testing::TestParamInfo<PurityCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Hours of steps add up to exactly the last code: the level never drifts.
TEST(BandLimitedSteps, SettlesExactlyOnEachCode) {
    std::vector<double> out;
    BandLimitedSteps steps(128);
    const uint8_t codes[] = {0, 255, 28, 227, 128, 1};
    int64_t frame = 1000;
    for (int round = 0; round < 2000; ++round) {
        for (uint8_t code : codes) {
            steps.add_step({frame, static_cast<uint32_t>(round) * 2654435761u}, code, collect,
                           &out);
            frame += 37;
        }
    }
    out.clear();
    steps.render_until(frame + 100, collect, &out);
    EXPECT_EQ(out.back(), 1.0);
    EXPECT_EQ(steps.code(), 1);
}

// A step placed where its kernel would reach frames already sent is moved to
// the first place it fits and counted; a step far ahead renders what comes before.
TEST(BandLimitedSteps, LateStepsMoveAndFarStepsRenderAhead) {
    std::vector<double> out;
    BandLimitedSteps steps(128);
    steps.render_until(500, collect, &out);
    steps.add_step({490, 0}, 200, collect, &out);
    EXPECT_EQ(steps.late_steps(), 1u);
    const auto far = static_cast<int64_t>(3 * BandLimitedSteps::RING_FRAMES);
    steps.add_step({far, 0}, 100, collect, &out);
    EXPECT_GT(steps.next_frame(), far - static_cast<int64_t>(BandLimitedSteps::RING_FRAMES));
    EXPECT_NEAR(out.back(), 200.0, 1e-3);  // the first step, settled, before the second
    steps.render_until(far + 100, collect, &out);
    EXPECT_EQ(out.back(), 100.0);
    EXPECT_EQ(out.size(), static_cast<size_t>(far + 100));
}

// A step at a fraction of a frame sits exactly there: the changes from frame
// to frame, a box-filtered impulse, are centred half a frame after the step.
TEST(BandLimitedSteps, PlacesAStepAtItsSubSampleTime) {
    for (const uint32_t fraction : {0u, 1u, 1u << 30, 1u << 31, 3u << 30, 0xFFFFFFFFu}) {
        std::vector<double> out;
        BandLimitedSteps steps(0);
        steps.add_step({1000, fraction}, 200, collect, &out);
        steps.render_until(1100, collect, &out);
        double moment = 0;
        for (size_t n = 1; n < out.size(); ++n) {
            moment += static_cast<double>(n) * (out[n] - out[n - 1]);
        }
        EXPECT_NEAR(moment / 200.0, 1000.5 + fraction / 4294967296.0, 1e-4) << fraction;
    }
}

}  // namespace
