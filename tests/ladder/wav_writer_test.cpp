// What the writer renders from the stamps: the staircase in 8 bits, or the
// ladder behind an ideal reconstruction filter in 32-bit float, recorded
// through the device as the sample loop feeds it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ladder/wav_chunks.h"
#include "ladder/wav_recorder.h"
#include "output/pc_ops.h"
#include "output/wave_tables.h"
#include "pc/platform_env.h"
#include "ports/port_device.h"
#include "settings/settings.h"
#include "spectrum.h"

namespace {

constexpr uint32_t RATE = 192000;
constexpr size_t FRAMES = size_t{1} << 17;  // one spectrum: 0.68 s, 1.46 Hz a bin
constexpr double BAND_HZ = 20000;
constexpr size_t SKIPPED = 3200;  // the spectrum's frames start this far into the run

// The x1 kHz range's 32-sample sine.
uint8_t code_of(int64_t write) {
    const WaveTable& table = wave_tables[WAVE_SINE][size_index_for_range(RANGE_X1KHZ)];
    return static_cast<uint8_t>(table.samples[write % table.sample_count] & 0xFF);
}

// One run of the sine as the sample loop makes it: the timer masked around it
// (the run's marks), each write stamped at its deadline on the loop's grid
// (whole nanoseconds, t0 + floor(k x 1e9 / rate)). Returns once the last is
// due and the held level after it is in.
void record_sine_run(int64_t writes, int64_t writes_a_second) {
    const PortDevice* calls = installed_port_device();
    ASSERT_NE(calls, nullptr);
    const auto mask = static_cast<uint8_t>(read_port_byte(PIC_MASK_PORT) & ~1);
    write_port_byte(PIC_MASK_PORT, mask);  // unmasked, as between runs (a test may leave it not)
    write_port_byte(PIC_MASK_PORT, static_cast<uint8_t>(mask | 1));
    const int64_t t0 = calls->signal_now() + 1000000;
    for (int64_t k = 0; k < writes; ++k) {
        calls->write_at(code_of(k), t0 + k * 1000000000 / writes_a_second);
    }
    const int64_t held_until = t0 + writes * 1000000000 / writes_a_second + 5000000;
    while (calls->signal_now() < held_until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    write_port_byte(PIC_MASK_PORT, static_cast<uint8_t>(read_port_byte(PIC_MASK_PORT) & ~1));
}

// The recording's samples as the voltage, code 128 at 0.0 and full scale 1.
std::vector<double> voltages(const WavChunks& wav) {
    std::vector<double> values;
    if (wav.float_mono) {
        for (const float value : wav.floats()) {
            values.push_back(value);
        }
    } else {
        for (const uint8_t code : wav.samples) {
            values.push_back((code - 128) / 128.0);
        }
    }
    return values;
}

struct FormatCase {
    const char* name;
    const char* format;  // LPTGEN_WAV_FORMAT
    bool band_limited;
    int64_t hertz;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const FormatCase& value, std::ostream* out) {
    *out << value.name;
}

// At 1.50 kHz the staircase's images fall on harmonics (192 kHz is a multiple
// of it); at 1.40 kHz they fall between them.
const FormatCase format_cases[] = {
    {"BandLimited1500Hz", "float", true, 1500},
    {"BandLimited1400Hz", "float", true, 1400},
    {"Staircase1400Hz", "8bit", false, 1400},
};

class WavWriterFormat : public PlatformEnv, public testing::WithParamInterface<FormatCase> {};

// The staircase written at the file's rate folds its step images into the
// band (the fixture that shows the check has teeth); the float recording
// keeps the ladder's own spectrum there: every component that is not a
// harmonic at least 100 dB under the fundamental. Both start at the first
// write, carry its markers, and keep the DC: code 128 is 0.0.
TEST_P(WavWriterFormat, RecordsTheSine) {
    const FormatCase& c = GetParam();
    const std::string path = (dir_ / "sine.wav").string();
    setenv("LPTGEN_WAV_RATE", std::to_string(RATE).c_str(), 1);
    setenv("LPTGEN_WAV_FORMAT", c.format, 1);
    setenv("LPTGEN_REALTIME", "0", 1);
    ASSERT_TRUE(open_with(("wav:" + path).c_str())) << error_;
    const int64_t writes_a_second = 32 * c.hertz;
    const auto writes = static_cast<int64_t>(FRAMES + 2 * SKIPPED) * writes_a_second / RATE;
    ASSERT_NO_FATAL_FAILURE(record_sine_run(writes, writes_a_second));
    close_pc_platform();

    const WavChunks wav = read_wav_chunks(path);
    ASSERT_TRUE(wav.well_formed) << wav.problem;
    EXPECT_EQ(wav.rate, RATE);
    EXPECT_EQ(wav.float_mono, c.band_limited);
    EXPECT_EQ(wav.unsigned_8_bit_mono, !c.band_limited);
    ASSERT_EQ(wav.cues.size(), 2u);
    EXPECT_EQ(wav.cues[0].position, 0u);  // the first write is the first sample
    EXPECT_NEAR(wav.cues[1].position,
                static_cast<double>(writes - 1) * RATE / static_cast<double>(writes_a_second), 1);
    const std::vector<double> volts = voltages(wav);
    ASSERT_GT(volts.size(), 100 + FRAMES);
    EXPECT_NEAR(volts.front(), (code_of(0) - 128) / 128.0, 0.01);
    EXPECT_EQ(volts.back(), (code_of(writes - 1) - 128) / 128.0);  // the held level, exactly

    // Well inside the run; the window's main lobe is 8 bins either side.
    const std::vector<double> steady(volts.begin() + SKIPPED, volts.begin() + SKIPPED + FRAMES);
    const std::vector<double> window = spectrum::blackman_harris_7(FRAMES);
    double mean = 0;
    for (int k = 0; k < 32; ++k) {
        mean += (code_of(k) - 128) / 128.0 / 32;
    }
    double steady_mean = 0;
    double window_sum = 0;
    for (size_t i = 0; i < FRAMES; ++i) {
        steady_mean += steady[i] * window[i];
        window_sum += window[i];
    }
    EXPECT_NEAR(steady_mean / window_sum, mean, 1e-4) << "the DC kept";
    const std::vector<double> power = spectrum::power_spectrum(steady, window);
    const double fundamental_bin = static_cast<double>(c.hertz) * FRAMES / RATE;
    const spectrum::Purity purity = spectrum::purity(power, RATE, BAND_HZ, 8, fundamental_bin);
    RecordProperty("worst_db", std::to_string(purity.worst_db));
    RecordProperty("worst_hz", std::to_string(purity.worst_hz));
    EXPECT_NEAR(purity.fundamental_hz, static_cast<double>(c.hertz), 0.01);
    if (c.band_limited) {
        EXPECT_LT(purity.worst_db, -100.0) << "at " << purity.worst_hz << " Hz";
    } else {
        EXPECT_GT(purity.worst_db, -60.0) << "at " << purity.worst_hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Recording, WavWriterFormat, testing::ValuesIn(format_cases),
                         [](const testing::TestParamInfo<FormatCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
