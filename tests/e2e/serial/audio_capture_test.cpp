// The audio device end to end: the program is worked with keys in a real
// terminal while an ALSA configuration of the test's own captures what the
// device is sent (the tests' capture PCM over the null PCM: raw 16-bit mono at 48 kHz).
// Each setting's sine is read back for its frequency and for its step images.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/e2e_menus.h"
#include "spectrum.h"

namespace {

using namespace e2e;

constexpr double RATE = 48000;
constexpr size_t SPECTRUM_FRAMES = 65536;
constexpr size_t SETTLE_FRAMES = 14400;  // 0.3 s: the key, the calibration, the latency
constexpr double BAND_HZ = 20000;

// Point sampling leaves the images at -30 dB at 2.50 kHz. The band limit puts
// them below -110 dB for exact stamps (the unit test), and live the stamps are
// exact too: each write carries its deadline on the card's own clock, however
// late the loop got there. Every stretch must show it.
constexpr double IMAGE_LIMIT_DB = -90;
constexpr size_t IMAGE_STRETCHES = 3;
// The frames are the signal clock's: the frequency is exact against them, to
// the peak estimate's own bias (well under a thousandth of a hertz).
constexpr double FREQUENCY_TOLERANCE_HZ = 0.002;

std::vector<int16_t> read_capture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> frames(bytes.size() / 2);
    std::memcpy(frames.data(), bytes.data(), frames.size() * 2);
    return frames;
}

size_t captured_frames(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) / 2 : 0;
}

// From the spectrum's peak: a stall of the sample loop and its catching up
// (exact timing keeps every write's deadline) leave it where it is.
double frequency_of(const std::vector<double>& frames) {
    return spectrum::peak_frequency(
        spectrum::power_spectrum(frames, spectrum::blackman_harris_7(frames.size())), RATE);
}

double folded(double hz) {
    return std::abs(hz - std::round(hz / RATE) * RATE);
}

// The strongest of the staircase's first images that fold into the band away
// from the harmonics, in dB relative to the fundamental.
double worst_image_db(const std::vector<double>& frames, double hz, int samples) {
    const std::vector<double> power =
        spectrum::power_spectrum(frames, spectrum::blackman_harris_7(frames.size()));
    const double bin_hz = RATE / static_cast<double>(frames.size());
    const auto bin = [&](double f) { return static_cast<size_t>(std::lround(f / bin_hz)); };
    const double fundamental = power[bin(hz)];
    double worst = -400;
    for (int m = 1; m <= 2; ++m) {
        for (const double image : {m * samples * hz - hz, m * samples * hz + hz}) {
            const double at = folded(image);
            const double harmonic = std::round(at / hz) * hz;
            if (at > BAND_HZ || std::abs(at - harmonic) < 10 * bin_hz) {
                continue;
            }
            double strongest = 0;
            for (size_t i = bin(at) - 4; i <= bin(at) + 4; ++i) {
                strongest = std::max(strongest, power[i]);
            }
            worst = std::max(worst, 10 * std::log10(strongest / fundamental));
        }
    }
    return worst;
}

struct Setting {
    const char* name;
    std::vector<const char*> keys;  // from the frequency menu, output on
    const char* field;              // the frequency box once they are taken
    double hz;
    int samples;        // the table's length at this range
    bool images_apart;  // the rate is no multiple of hz: images fall between harmonics
};

const Setting settings[] = {
    {"1.00 kHz", {}, "1 . 0 0   k H z", 1000, 32, false},
    {"2.50 kHz", {"F3", "F3", "F3"}, "2 . 5 0   k H z", 2500, 32, true},
    {"250 Hz", {"F6"}, " 2 5 0     H z", 250, 128, false},
};

// The tests' own capture PCM over ALSA's null device: the program refuses
// the library's file plugin.
std::string write_alsa_config(TmuxDriver& tmux, const std::string& capture) {
    const std::string path = tmux.file("asound.conf");
    std::ofstream(path) << "pcm_type.lptgen_capture { lib \"" << LPTGEN_CAPTURE_PCM << "\" }\n"
                        << "pcm.lptgen_capture {\n"
                        << "    type lptgen_capture\n"
                        << "    slave.pcm { type null }\n"
                        << "    file \"" << capture << "\"\n"
                        << "}\n";
    return path;
}

TEST(AudioCapture, EachSettingsSineAtItsFrequencyWithItsStepImagesFarDown) {
    TmuxDriver tmux(test_name());
    const std::string capture = tmux.file("capture.raw");
    open_main_screen(tmux, "tmux-256color",
                     {{"LPTGEN_PORT", "audio:lptgen_capture"},
                      {"ALSA_CONFIG_PATH", write_alsa_config(tmux, capture)},
                      {"LPTGEN_TIMING", "exact"},
                      {"LPTGEN_REALTIME", "1"},
                      {"LANG", "C.UTF-8"}});
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
    tmux.send_keys("F3");
    ASSERT_TRUE(wait_for_bar(tmux, FREQUENCY, true)) << tmux.capture();
    for (const Setting& setting : settings) {
        for (const char* key : setting.keys) {
            const std::string before = tmux.row(FREQUENCY_FIELD.row);
            tmux.send_keys(key);
            ASSERT_TRUE(TmuxDriver::wait_until(
                [&] { return tmux.row(FREQUENCY_FIELD.row) != before; }, DEADLINE));
        }
        ASSERT_TRUE(wait_for_field(tmux, FREQUENCY_FIELD, setting.field)) << tmux.capture();
        const size_t from = captured_frames(capture) + SETTLE_FRAMES;
        const size_t stretches = setting.images_apart ? IMAGE_STRETCHES : 1;
        ASSERT_TRUE(TmuxDriver::wait_until(
            [&] { return captured_frames(capture) >= from + stretches * SPECTRUM_FRAMES; },
            DEADLINE));
        const std::vector<int16_t> frames = read_capture(capture);
        double images = -400;  // the worst stretch
        for (size_t k = 0; k < stretches; ++k) {
            const auto start = frames.begin() + static_cast<long>(from + k * SPECTRUM_FRAMES);
            const std::vector<double> stretch(start, start + static_cast<long>(SPECTRUM_FRAMES));
            if (k == 0) {
                const double hz = frequency_of(stretch);
                RecordProperty(std::string(setting.name) + " Hz", std::to_string(hz));
                EXPECT_NEAR(hz, setting.hz, FREQUENCY_TOLERANCE_HZ) << setting.name;
            }
            if (setting.images_apart) {
                images = std::max(images, worst_image_db(stretch, setting.hz, setting.samples));
            }
        }
        if (setting.images_apart) {
            RecordProperty(std::string(setting.name) + " images dB", std::to_string(images));
            EXPECT_LT(images, IMAGE_LIMIT_DB) << setting.name;
        }
    }
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
}

// A sink that never reads: the capture PCM writes into a FIFO whose reader (the
// test) takes nothing, so the sound thread is held in a write that does not
// return. Quitting does not wait for it: Alt-X and SIGTERM end the program,
// the terminal given back.
struct StuckQuit {
    const char* name;
    bool by_signal;
};

void PrintTo(const StuckQuit& value, std::ostream* out) {
    *out << value.name;
}

class StuckSink : public testing::TestWithParam<StuckQuit> {};

TEST_P(StuckSink, DoesNotHoldTheWayOut) {
    TmuxDriver tmux(test_name());
    const std::string fifo = tmux.file("sink.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    open_main_screen(tmux, "tmux-256color",
                     {{"LPTGEN_PORT", "audio:lptgen_capture"},
                      {"ALSA_CONFIG_PATH", write_alsa_config(tmux, fifo)},
                      {"LANG", "C.UTF-8"}});
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
    // The FIFO full to its last byte: the write that filled it holds the sound thread.
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] {
            int queued = 0;
            return ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity;
        },
        DEADLINE));
    const auto asked = std::chrono::steady_clock::now();
    if (GetParam().by_signal) {
        tmux.signal_program(SIGTERM);
    } else {
        tmux.send_keys("M-x");
    }
    const int status = tmux.exit_status(DEADLINE);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    RecordProperty("seconds to the exit", std::to_string(seconds));
    EXPECT_LT(seconds, 2.0) << "the way out waited for the sink";
    EXPECT_EQ(status, GetParam().by_signal ? 128 + SIGTERM : 1) << tmux.capture();
    EXPECT_EQ(tmux.modes_after(), tmux.modes_before());
    if (!GetParam().by_signal) {
        EXPECT_NE(tmux.capture_joined().find("lptgen: the sound device \"lptgen_capture\" "
                                             "stopped: it took no sound"),
                  std::string::npos)
            << tmux.capture_joined();
    }
    close(reader);
}

INSTANTIATE_TEST_SUITE_P(Quits, StuckSink,
                         testing::Values(StuckQuit{"AltX", false}, StuckQuit{"SigTerm", true}),
                         [](const testing::TestParamInfo<StuckQuit>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
