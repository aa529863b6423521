// The sound card path through a real sound server, a tone at a time: a sine
// at 1 and 10 kHz and a square, the sink's monitor recorded and read back:
// the frequency against the sink's own clock, the purity, no held level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_menus.h"
#include "e2e/serial/monitor_recording.h"
#include "e2e/serial/sound_server_fixture.h"
#include "spectrum.h"

namespace {

using namespace e2e;

constexpr size_t SPECTRUM_FRAMES = 65536;
constexpr size_t SETTLE_FRAMES = 14400;  // 0.3 s after the first sound
constexpr size_t STRETCHES = 2;
// A sine is held this long and every step of it checked: a held level that
// jumps shows in a few seconds at worst, so 20 s of sound shows it. A PC
// under load makes the server itself miss a cycle now and then (its own
// threads' deadlines, counted in pw-top's ERR, which the test reads): a window
// that shows a fault (the held sine's 20 s, the others' spectrum stretches) is
// followed by another; a fault that came with missed cycles is the server's,
// and only a fault in two windows without is the program's. So is the line
// that the stream ran dry (the server pulling late, then at once) where the
// server missed cycles, and the program's where it missed none; the line that
// the process was not scheduled is the PC's.
constexpr size_t HOLD_FRAMES = 20 * 48000;
constexpr size_t HOLD_WINDOWS = 2;
constexpr size_t MAX_WINDOWS = 5;  // with those the server's missed cycles excuse
constexpr double PURITY_LIMIT_DB = -80;
// 1 ppm of the frequency, on top of the peak estimate's own bias.
constexpr double ESTIMATE_BIAS_HZ = 0.002;

struct Tone {
    const char* name;
    std::vector<std::string> waveform_keys;   // in the waveform menu
    std::vector<std::string> frequency_keys;  // in the frequency menu
    double hz;
    bool sine;
};

void PrintTo(const Tone& value, std::ostream* out) {
    *out << value.name;
}

const Tone tones[] = {
    {"Sine1kHz", {}, {}, 1000, true},
    {"Sine10kHz", {}, {"F8"}, 10000, true},
    {"Square100Hz", {"F4"}, {"F6"}, 100, false},
};

class SoundServerTones : public SoundServerTest, public testing::WithParamInterface<Tone> {};

// For the user guide's plot (docs/remake_spectrum.sh): the spectrum, hertz and dB
// below the strongest bin, to the file LPTGEN_SPECTRUM_OUT names.
void write_spectrum_for_plot(const std::vector<double>& power) {
    const char* path = std::getenv("LPTGEN_SPECTRUM_OUT");
    if (path == nullptr) {
        return;
    }
    std::ofstream out(path);
    const double strongest = *std::max_element(power.begin(), power.end());
    const double bin_hz = RATE / (2.0 * static_cast<double>(power.size() - 1));
    for (size_t i = 1; i < power.size(); ++i) {
        out << static_cast<double>(i) * bin_hz << ' '
            << 10 * std::log10(power[i] / strongest + 1e-30) << '\n';
    }
}

// The frequency and purity of each spectrum stretch from `from`: what is off.
std::vector<std::string> spectrum_faults(const std::vector<double>& frames, size_t from,
                                         const Tone& tone) {
    std::vector<std::string> faults;
    for (size_t k = 0; k < STRETCHES; ++k) {
        const auto start = frames.begin() + static_cast<long>(from + k * SPECTRUM_FRAMES);
        const std::vector<double> stretch(start, start + static_cast<long>(SPECTRUM_FRAMES));
        const std::vector<double> power =
            spectrum::power_spectrum(stretch, spectrum::blackman_harris_7(SPECTRUM_FRAMES));
        const double hz = spectrum::peak_frequency(power, RATE);
        if (k == 0 && tone.hz == 1000) {
            write_spectrum_for_plot(power);
        }
        const double bin_hz = RATE / static_cast<double>(SPECTRUM_FRAMES);
        const spectrum::Purity purity = spectrum::purity(power, RATE, 20000, 12, tone.hz / bin_hz);
        const std::string where = " in stretch " + std::to_string(k);
        if (std::abs(hz - tone.hz) > tone.hz * 1e-6 + ESTIMATE_BIAS_HZ) {
            faults.push_back("played at " + std::to_string(hz) + " Hz" + where);
        }
        if (purity.worst_db >= PURITY_LIMIT_DB) {
            faults.push_back(std::to_string(purity.worst_db) + " dB at " +
                             std::to_string(purity.worst_hz) + " Hz" + where);
        }
    }
    return faults;
}

// What a window of the recording shows wrong: the spectrum of its start and,
// for a sine, every step of it.
std::vector<std::string> window_faults(const std::vector<double>& frames, size_t from,
                                       size_t length, const Tone& tone) {
    std::vector<std::string> faults = spectrum_faults(frames, from, tone);
    if (tone.sine) {
        const std::string jump = jump_between(frames, from, from + length, tone.hz);
        if (!jump.empty()) {
            faults.push_back(jump);
        }
    }
    return faults;
}

struct Windows {
    bool one_clean = false;
    std::vector<std::string> faults;  // of the windows before the clean one, or of all
    long missed_cycles = 0;           // the server's, while the windows were recorded
};

// The server's cycles missed around a window: from the count read before the
// window before it, since pw-top's figures lag its refresh and the
// recording's latency.
long missed_around(const std::vector<long>& counts) {
    const long before = counts[counts.size() >= 3 ? counts.size() - 3 : 0];
    const long after = counts.back();
    return before == MissedCycles::UNKNOWN || after == MissedCycles::UNKNOWN ? 0 : after - before;
}

// The windows while the tone plays, until one shows nothing wrong. A window
// whose fault came with the server's missed cycles is not counted against
// the program; two others are.
Windows check_windows(const std::string& capture, const Tone& tone, MissedCycles& missed) {
    const size_t length = tone.sine ? HOLD_FRAMES : STRETCHES * SPECTRUM_FRAMES;
    Windows windows;
    std::vector<long> counts = {missed.count()};
    size_t program_faults = 0;
    for (size_t window = 0; window < MAX_WINDOWS && program_faults < HOLD_WINDOWS; ++window) {
        const size_t from = SETTLE_FRAMES + window * length;
        if (!recorded_past(capture, from + length)) {
            windows.faults.push_back("the recording stopped before window " +
                                     std::to_string(window));
            return windows;
        }
        counts.push_back(missed.count());
        const std::vector<double> frames = left_channel(capture);
        const std::vector<std::string> faults =
            window_faults(frames, first_sound(frames) + from, length, tone);
        windows.one_clean = faults.empty();
        if (windows.one_clean) {
            break;
        }
        const long server = missed_around(counts);
        program_faults += server > 0 ? 0 : 1;
        const std::string whose =
            server > 0 ? " (the server missed " + std::to_string(server) + " cycles)" : "";
        for (const std::string& fault : faults) {
            windows.faults.push_back("window " + std::to_string(window) + ": " + fault + whose);
        }
    }
    windows.missed_cycles =
        counts.front() == MissedCycles::UNKNOWN ? 0 : counts.back() - counts.front();
    return windows;
}

// The program's lines at exit say only what a loaded PC did to it: that the
// process was not scheduled (the windows judge what that did to the sound),
// or, where the server missed cycles (it pulls its quanta late, then at
// once), that the stream ran dry.
bool only_load_lines(const std::string& screen, long missed_cycles) {
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("lptgen: ");
        if (at == std::string::npos) {
            continue;
        }
        const std::string said = line.substr(at);
        const bool not_scheduled =
            said.rfind("lptgen: the signal stopped ", 0) == 0 &&
            said.find("(the process was stopped or not scheduled)") != std::string::npos;
        const bool ran_dry =
            missed_cycles > 0 && said.rfind("lptgen: the sound device ran dry ", 0) == 0;
        if (!not_scheduled && !ran_dry) {
            return false;
        }
    }
    return true;
}

TEST_P(SoundServerTones, PlayExactPureAndUnbroken) {
    const Tone& tone = GetParam();
    TmuxDriver tmux(test_name());
    const std::string capture = tmux.file("monitor.raw");
    ASSERT_NO_FATAL_FAILURE(open_main_screen(tmux, "tmux-256color", environment()));
    ASSERT_NO_FATAL_FAILURE(press_in(tmux, "F4", WAVEFORM, tone.waveform_keys));
    ASSERT_NO_FATAL_FAILURE(press_in(tmux, "F3", FREQUENCY, tone.frequency_keys));
    MissedCycles missed(server_, test_name());
    server_.record(capture);
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
    const Windows windows = check_windows(capture, tone, missed);
    for (size_t k = 0; k < windows.faults.size(); ++k) {
        RecordProperty("fault " + std::to_string(k), windows.faults[k]);
    }
    RecordProperty("server's missed cycles", std::to_string(windows.missed_cycles));
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
    const std::string screen = tmux.capture_joined();
    EXPECT_TRUE(only_load_lines(screen, windows.missed_cycles))
        << screen << "the server missed " << windows.missed_cycles << " cycles";
    server_.stop_recording();
    EXPECT_TRUE(windows.one_clean) << testing::PrintToString(windows.faults);
}

INSTANTIATE_TEST_SUITE_P(PipeWire, SoundServerTones, testing::ValuesIn(tones),
                         [](const testing::TestParamInfo<Tone>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
