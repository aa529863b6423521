// The sound card path through a real sound server, as a desktop user without
// a parallel port would use it: PipeWire headless with a null sink, lptgen on
// LPTGEN_PORT=audio, the sink's monitor recorded and read back: the frequency
// against the sink's own clock, the purity, no held level; and the server
// killed mid-run, and no server at all.
#include "e2e/serial/sound_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_menus.h"
#include "e2e/wav_file.h"
#include "spectrum.h"

namespace {

using namespace e2e;

constexpr double RATE = 48000;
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
constexpr auto HOLD_DEADLINE = std::chrono::seconds(40);
constexpr int16_t SOUND_THRESHOLD = 100;
constexpr double PURITY_LIMIT_DB = -80;
// 1 ppm of the frequency, on top of the peak estimate's own bias.
constexpr double ESTIMATE_BIAS_HZ = 0.002;

// The left channel of the recorded monitor (the mono stream is on both).
std::vector<double> left_channel(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<double> frames(bytes.size() / 4);
    for (size_t i = 0; i < frames.size(); ++i) {
        int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + 4 * i, 2);
        frames[i] = sample;
    }
    return frames;
}

// Frames recorded so far, from the file's size alone (a cheap poll).
size_t frames_recorded(const std::string& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<size_t>(bytes / 4);
}

size_t first_sound(const std::vector<double>& frames) {
    size_t at = 0;
    while (at < frames.size() && std::abs(frames[at]) < SOUND_THRESHOLD) {
        ++at;
    }
    return at;
}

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

class SoundServerTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::string why = server_.start();
        ASSERT_EQ(why, "") << "the sound server could not start: " << why;
    }
    TmuxDriver::Environment environment() const {
        return {{"LPTGEN_PORT", "audio"},
                {"LPTGEN_REALTIME", "1"},
                {"XDG_RUNTIME_DIR", server_.runtime_directory()},
                {"DBUS_SESSION_BUS_ADDRESS", server_.bus_address()},
                {"LANG", "C.UTF-8"}};
    }
    SoundServer server_;
};

class SoundServerTones : public SoundServerTest, public testing::WithParamInterface<Tone> {};

// Each key waits for its effect: keys typed ahead are dropped.
void press_in(TmuxDriver& tmux, const std::string& menu_key, int menu,
              const std::vector<std::string>& keys) {
    if (keys.empty()) {
        return;
    }
    tmux.send_keys(menu_key);
    ASSERT_TRUE(wait_for_bar(tmux, menu)) << tmux.capture();
    for (const std::string& key : keys) {
        const std::string before = tmux.capture();
        tmux.send_keys(key);
        ASSERT_TRUE(TmuxDriver::wait_until([&] { return tmux.capture() != before; }, DEADLINE));
    }
    tmux.send_keys("F10");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
}

// For the README's plot (docs/remake_spectrum.sh): the spectrum, hertz and dB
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

// The strongest sample-to-sample change of a sine is its slope's peak: a held
// level that jumps on (a click) steps further.
struct Step {
    double size = 0;
    size_t at = 0;
};

Step largest_step(const std::vector<double>& frames, size_t from, size_t to) {
    Step largest;
    for (size_t i = from + 1; i < to; ++i) {
        const double size = std::abs(frames[i] - frames[i - 1]);
        if (size > largest.size) {
            largest = {size, i};
        }
    }
    return largest;
}

// Where a step is and the frames around it, for a failure to say what it saw.
std::string step_context(const std::vector<double>& frames, size_t first, const Step& step) {
    std::string text = "at frame " + std::to_string(step.at - first) + " of the sound:";
    for (size_t i = step.at - std::min<size_t>(step.at, 6);
         i < std::min(frames.size(), step.at + 6); ++i) {
        text += ' ' + std::to_string(static_cast<int>(frames[i]));
    }
    return text;
}

// Waits until the recording holds `needed` frames after its first sound.
bool recorded_past(const std::string& capture, size_t needed) {
    return TmuxDriver::wait_until(
        [&] {
            if (frames_recorded(capture) <= needed) {
                return false;
            }
            const std::vector<double> frames = left_channel(capture);
            const size_t first = first_sound(frames);
            return first < frames.size() && frames.size() - first > needed;
        },
        HOLD_DEADLINE);
}

// Empty when the held sine has no step beyond its slope's peak in [from, to).
std::string jump_between(const std::vector<double>& frames, size_t from, size_t to, double hz) {
    const double amplitude = *std::max_element(frames.begin() + static_cast<long>(from),
                                               frames.begin() + static_cast<long>(to));
    const double slope = amplitude * 2 * spectrum::PI * hz / RATE;
    const Step step = largest_step(frames, from, to);
    if (step.size < 1.1 * slope + 64) {
        return "";
    }
    return "a held level jumped: a step of " + std::to_string(static_cast<int>(step.size)) +
           " where the slope allows " + std::to_string(static_cast<int>(1.1 * slope + 64)) + " " +
           step_context(frames, first_sound(frames), step);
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

// What breaks the first 1.2 s after a start, from the first frame that
// leaves the level held before it: a dropout (0.5 ms flat, but for the
// server's own dither: silence, or a held level) or a jump beyond the 1 kHz
// sine's slope. The first millisecond is the start's own step.
std::vector<std::string> start_faults(const std::vector<double>& frames, size_t from) {
    constexpr double DEPARTURE = 1000;
    constexpr double DITHER = 100;
    constexpr size_t FLAT_FRAMES = 24;
    constexpr size_t CHECKED_FRAMES = 57600;
    size_t first = from;
    while (first < frames.size() && std::abs(frames[first] - frames[from]) < DEPARTURE) {
        ++first;
    }
    if (first + CHECKED_FRAMES > frames.size()) {
        return {"no sound after the start"};
    }
    std::vector<std::string> faults;
    const std::string jump = jump_between(frames, first + 48, first + CHECKED_FRAMES, 1000);
    if (!jump.empty()) {
        faults.push_back(jump);
    }
    size_t flat = 0;
    for (size_t i = first + 2; i < first + CHECKED_FRAMES; ++i) {
        flat = std::abs(frames[i] - frames[i - 2]) <= DITHER ? flat + 1 : 0;
        if (flat == FLAT_FRAMES) {
            faults.push_back("a dropout at frame " + std::to_string(i - first) + " of the sound");
        }
    }
    return faults;
}

// From the first sample after each F2 on, the sound is whole: the server's
// start-up does not run the card's queue dry, three starts in a row.
TEST_F(SoundServerTest, EachStartPlaysUnbrokenFromItsFirstSample) {
    TmuxDriver tmux(test_name());
    const std::string capture = tmux.file("monitor.raw");
    ASSERT_NO_FATAL_FAILURE(open_main_screen(tmux, "tmux-256color", environment()));
    server_.record(capture);
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return frames_recorded(capture) > 4800; }, DEADLINE));
    std::vector<size_t> starts;
    for (int start = 0; start < 3; ++start) {
        // The recorder's latency: what it has now is what played before the key.
        starts.push_back(frames_recorded(capture));
        tmux.send_keys("F2");
        ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
        const size_t until = frames_recorded(capture) + 96000;
        ASSERT_TRUE(
            TmuxDriver::wait_until([&] { return frames_recorded(capture) > until; }, DEADLINE));
        tmux.send_keys("F2");
        ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
        const size_t stopped = frames_recorded(capture) + 24000;  // the stop, recorded
        ASSERT_TRUE(
            TmuxDriver::wait_until([&] { return frames_recorded(capture) > stopped; }, DEADLINE));
    }
    const size_t until = frames_recorded(capture) + 9600;
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return frames_recorded(capture) > until; }, DEADLINE));
    server_.stop_recording();
    const std::vector<double> frames = left_channel(capture);
    for (size_t k = 0; k < starts.size(); ++k) {
        EXPECT_EQ(start_faults(frames, starts[k]), std::vector<std::string>{}) << "start " << k;
    }
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
}

// With output stopped the card is silent, as a line input behind a DC block
// hears it: nothing before the first F2, and after the second the square's
// held level fades out, back within 1 % of the mid scale 150 ms after the
// signal's last edge, with no step larger than the fade's own (50 ms).
TEST_F(SoundServerTest, OutputStoppedFadesToSilence) {
    TmuxDriver tmux(test_name());
    const std::string capture = tmux.file("monitor.raw");
    ASSERT_NO_FATAL_FAILURE(open_main_screen(tmux, "tmux-256color", environment()));
    ASSERT_NO_FATAL_FAILURE(press_in(tmux, "F4", WAVEFORM, {"F4"}));
    ASSERT_NO_FATAL_FAILURE(press_in(tmux, "F3", FREQUENCY, {"F6"}));
    server_.record(capture);
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return frames_recorded(capture) > 9600; }, DEADLINE));
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
    ASSERT_TRUE(recorded_past(capture, 24000));
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    ASSERT_TRUE(recorded_past(capture, frames_recorded(capture) + 48000));
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
    server_.stop_recording();
    const std::vector<double> frames = left_channel(capture);
    const size_t start = first_sound(frames);
    ASSERT_GT(start, 4800u);
    EXPECT_LE(*std::max_element(frames.begin(), frames.begin() + static_cast<long>(start) - 30,
                                [](double a, double b) { return std::abs(a) < std::abs(b); }),
              1.0);
    size_t edge = start;
    size_t loud = start;  // the last frame further than 1 % from the mid scale
    for (size_t f = start + 1; f < frames.size(); ++f) {
        edge = std::abs(frames[f] - frames[f - 1]) > 5000 ? f : edge;
        loud = std::abs(frames[f]) > 327.68 ? f : loud;
    }
    EXPECT_LE(loud - edge, 48000u * 150 / 1000) << "not silent within 150 ms of the last edge";
    const double fade_step = 25600 * 3.1416 / 2 / (48000 * 0.05);
    for (size_t f = edge + 30; f < frames.size(); ++f) {
        ASSERT_LE(std::abs(frames[f] - frames[f - 1]), fade_step * 1.2) << f - edge;
    }
}

// The server killed while the tone plays: the program ends by itself with one
// line and status 1, the terminal given back.
TEST_F(SoundServerTest, AServerKilledMidRunEndsTheProgramWithOneLine) {
    TmuxDriver tmux(test_name());
    ASSERT_NO_FATAL_FAILURE(open_main_screen(tmux, "tmux-256color", environment()));
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
    server_.kill_server();
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(tmux.exit_status(DEADLINE), 1) << tmux.capture();
    RecordProperty(
        "seconds to the exit",
        std::to_string(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count()));
    const std::string screen = tmux.capture_joined();
    EXPECT_NE(screen.find("lptgen: the sound device \"default\" stopped: the sound server went "
                          "away or the device was removed"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("ran dry"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("fell behind"), std::string::npos) << screen;
    EXPECT_EQ(tmux.modes_after(), tmux.modes_before());
}

// What the server would be told to do: as root, it is the desktop user's.
std::string what_to_do_without_pipewire() {
    return geteuid() == 0 || std::getenv("SUDO_USER") != nullptr
               ? "run as root or through sudo, lptgen cannot reach the desktop user's sound "
                 "server: run it as the desktop user (and if PipeWire is not running there: "
                 "systemctl --user start pipewire pipewire-pulse)"
               : "start the desktop's sound server, PipeWire: systemctl --user start pipewire "
                 "pipewire-pulse";
}

// --ports in the session of a running server: the sound card is offered
// without a port, and default goes to PipeWire, which answers.
TEST_F(SoundServerTest, PortsListDefaultGoingToPipeWireThatAnswers) {
    const std::string ports = command_output(
        "XDG_RUNTIME_DIR='" + server_.runtime_directory() + "' DBUS_SESSION_BUS_ADDRESS='" +
        server_.bus_address() + "' " + LPTGEN_BINARY + " --ports");
    EXPECT_NE(ports.find("Without a port, play it on the sound card: LPTGEN_PORT=audio lptgen"),
              std::string::npos)
        << ports;
    EXPECT_NE(ports.find("\nSound devices ALSA offers for playing:\n  default: "),
              std::string::npos)
        << ports;
    EXPECT_NE(ports.find("    goes to: PipeWire, the sound server, which answers\n"
                         "    run: LPTGEN_PORT=audio lptgen\n"),
              std::string::npos)
        << ports;
}

// A PulseAudio system with no server, as ALSA sees it: the pulse plugin is
// installed (pcm.pulse), and `default`, which the plugin takes over only while
// its server runs, names a card the PC does not have.
constexpr const char* PULSE_WITHOUT_SERVER_CONFIG =
    "pcm.!default {\n"
    "  @func refer\n"
    "  name { @func concat strings [ \"pcm.hw:\" { @func card_inum card 0 } ] }\n"
    "}\n"
    "pcm.pulse { type pulse hint { show on description \"PulseAudio Sound Server\" } }\n";

TEST(SoundServerAbsent, OnAPulseAudioSystemTheLineNamesPulseAudio) {
    if (!command_output("ls /dev/snd/controlC0 2>/dev/null").empty()) {
        GTEST_SKIP() << "this PC has a sound card: default would find it";
    }
    const SoundServer never_started;
    const std::string config = never_started.runtime_directory() + "/asound.conf";
    std::ofstream(config) << PULSE_WITHOUT_SERVER_CONFIG;
    TmuxDriver tmux(test_name());
    ASSERT_TRUE(tmux.start(LPTGEN_BINARY, {{"LPTGEN_PORT", "audio"},
                                           {"ALSA_CONFIG_PATH", config},
                                           {"XDG_RUNTIME_DIR", never_started.runtime_directory()},
                                           {"LANG", "C.UTF-8"}}));
    ASSERT_EQ(tmux.exit_status(DEADLINE), 2) << tmux.capture();
    const std::string screen = tmux.capture_joined();
    const std::string what_to_do =
        geteuid() == 0 || std::getenv("SUDO_USER") != nullptr
            ? "run it as the desktop user (and if PulseAudio is not running there: pulseaudio "
              "--start)"
            : "start the desktop's sound server, PulseAudio: pulseaudio --start";
    EXPECT_NE(screen.find("cannot open the sound device \"default\": no sound server answers (No "
                          "such file or directory: cannot find card '0'); "),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find(what_to_do), std::string::npos) << screen;
}

// No server (a runtime directory with none in it): refused before the
// screen, in the program's words, with what to do; --ports says the same.
TEST(SoundServerAbsent, IsRefusedBeforeTheScreenWithWhatToDo) {
    const SoundServer never_started;
    TmuxDriver tmux(test_name());
    ASSERT_TRUE(
        tmux.start(LPTGEN_BINARY, {{"LPTGEN_PORT", "audio"},
                                   {"XDG_RUNTIME_DIR", never_started.runtime_directory()},
                                   {"DBUS_SESSION_BUS_ADDRESS", never_started.bus_address()},
                                   {"LANG", "C.UTF-8"}}));
    ASSERT_EQ(tmux.exit_status(DEADLINE), 2) << tmux.capture();
    const std::string screen = tmux.capture_joined();
    EXPECT_NE(screen.find("lptgen: LPTGEN_PORT=\"audio\": cannot open the sound device "
                          "\"default\": no sound server answers (Host is down); " +
                          what_to_do_without_pipewire()),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find(TITLE_LINE), std::string::npos) << screen;
    const std::string ports =
        command_output("XDG_RUNTIME_DIR='" + never_started.runtime_directory() + "' " +
                       LPTGEN_BINARY + " --ports");
    EXPECT_NE(ports.find("    goes to: PipeWire, the sound server, but no sound server answers "
                         "(Host is down); " +
                         what_to_do_without_pipewire() + "\n"),
              std::string::npos)
        << ports;
}

}  // namespace
