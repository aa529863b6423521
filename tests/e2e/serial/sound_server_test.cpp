// The sound card path through a real sound server, as a desktop user without
// a parallel port would use it: PipeWire headless with a null sink, lptgen on
// LPTGEN_PORT=audio, the sink's monitor recorded and read back: each start
// whole, the fade to silence at a stop, a burst's gap held; the server killed
// mid-run, and --ports beside a running server.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/program_name.h"
#include "e2e/e2e_menus.h"
#include "e2e/serial/monitor_recording.h"
#include "e2e/serial/sound_server_fixture.h"

namespace {

using namespace e2e;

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

// F2 stops the output and a second more of the fade and silence is recorded;
// then the program quits and the recording ends: its left channel.
void stop_and_quit(TmuxDriver& tmux, SoundServer& server, const std::string& capture,
                   std::vector<double>& frames) {
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    ASSERT_TRUE(recorded_past(capture, frames_recorded(capture) + 48000));
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
    server.stop_recording();
    frames = left_channel(capture);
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
    std::vector<double> frames;
    ASSERT_NO_FATAL_FAILURE(stop_and_quit(tmux, server_, capture, frames));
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

// With the instrument, a burst of 0.1 s every 2 s: the gap after it holds the
// burst's last level, sample 0's code, flat (a fade is for a stop); F2 in the
// gap stops the output, and the held level fades from there, long before the
// next burst was due, with no step larger than the fade's own.
TEST_F(SoundServerTest, ABurstsGapHoldsItsLevelAndF2InTheGapFadesIt) {
    constexpr double HOLD = -25600;  // code 28, the sine's sample 0
    constexpr size_t HELD_FRAMES = 24000;
    TmuxDriver tmux(test_name());
    const std::string capture = tmux.file("monitor.raw");
    TmuxDriver::Environment with_instrument = environment();
    with_instrument.emplace_back("LPTGEN_INSTRUMENT", "1");
    server_.record(capture);
    ASSERT_TRUE(tmux.start(std::string(LPTGEN_BINARY) + " --start --mode repeat --burst 100ms "
                                                        "--repeat 2s",
                           with_instrument));
    // Where the burst ended: the last frame away from the hold, once the
    // recording holds it with HELD_FRAMES of the hold after it.
    size_t end = 0;
    const auto gap_recorded = [&] {
        const std::vector<double> frames = left_channel(capture);
        const size_t first = first_sound(frames);
        end = first;
        for (size_t f = first; f < frames.size(); ++f) {
            end = std::abs(frames[f] - HOLD) > 1000 ? f : end;
        }
        return first < frames.size() && frames.size() > end + HELD_FRAMES;
    };
    ASSERT_TRUE(TmuxDriver::wait_until(gap_recorded, DEADLINE)) << tmux.capture();
    std::vector<double> frames;
    ASSERT_NO_FATAL_FAILURE(stop_and_quit(tmux, server_, capture, frames));
    for (size_t f = end + 48; f < end + HELD_FRAMES; ++f) {
        ASSERT_NEAR(frames[f], HOLD, 200) << "the gap faded " << f - end << " frames on";
    }
    size_t loud = end;  // the last frame further than 1 % from the mid scale
    for (size_t f = end; f < frames.size(); ++f) {
        loud = std::abs(frames[f]) > 327.68 ? f : loud;
    }
    EXPECT_LT(loud - end, 48000u * 1200 / 1000) << "held on after F2, to the next burst";
    const double fade_step = 25600 * 3.1416 / 2 / (48000 * 0.05);
    for (size_t f = end + 48; f < frames.size(); ++f) {
        ASSERT_LE(std::abs(frames[f] - frames[f - 1]), fade_step * 1.2) << f - end;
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

// kill -STOP for 1 s while the tone plays, on the default device and on
// PipeWire's own: one stop of about 1 s in the stops' words, and nothing
// blamed on the card (an underrun) or the program's thread (writes late),
// nor the signal judged off.
TEST_F(SoundServerTest, AStopOfTheProcessIsSaidAsOneStopOfItsLength) {
    for (const char* port : {"audio", "audio:pipewire"}) {
        TmuxDriver tmux(test_name() + (port[5] == ':' ? "_named" : ""));
        TmuxDriver::Environment with_port = environment();
        with_port.emplace_back("LPTGEN_PORT", port);
        ASSERT_NO_FATAL_FAILURE(open_main_screen(tmux, "tmux-256color", with_port));
        tmux.send_keys("F2");
        ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
        const auto wait = [](std::chrono::milliseconds length) {
            const auto from = std::chrono::steady_clock::now();
            TmuxDriver::wait_until(
                [&] { return std::chrono::steady_clock::now() - from >= length; }, length * 2);
        };
        wait(std::chrono::milliseconds(500));
        tmux.signal_program(SIGSTOP);
        wait(std::chrono::milliseconds(1000));  // the stop being tested
        tmux.signal_program(SIGCONT);
        wait(std::chrono::milliseconds(500));
        tmux.send_keys("M-x");
        ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
        const std::string screen = tmux.capture_joined();
        const std::string said = "lptgen: the signal stopped once for ";
        const size_t line = screen.find(said);
        ASSERT_NE(line, std::string::npos) << port << "\n" << screen;
        const double seconds = std::atof(screen.c_str() + line + said.size());
        EXPECT_GE(seconds, 0.9) << port << "\n" << screen;
        EXPECT_LE(seconds, 1.1) << port << "\n" << screen;
        for (const char* blame : {"ran dry", "fell behind", "the signal ran at"}) {
            EXPECT_EQ(screen.find(blame), std::string::npos) << port << "\n" << screen;
        }
    }
}

// --ports in the session of a running server: the sound card is offered
// without a port, and default goes to PipeWire, which answers.
TEST_F(SoundServerTest, PortsListDefaultGoingToPipeWireThatAnswers) {
    const std::string ports = command_output(
        "XDG_RUNTIME_DIR='" + server_.runtime_directory() + "' DBUS_SESSION_BUS_ADDRESS='" +
        server_.bus_address() + "' " + LPTGEN_BINARY + " --ports");
    char typed[TYPED_NAME_MOST + 1];
    const std::string program = program_name_for(LPTGEN_BINARY, typed);
    EXPECT_NE(ports.find("Without a port, play it on the sound card: LPTGEN_PORT=audio " + program),
              std::string::npos)
        << ports;
    EXPECT_NE(ports.find("\nSound devices ALSA offers for playing:\n  default: "),
              std::string::npos)
        << ports;
    EXPECT_NE(ports.find("    goes to: PipeWire, the sound server, which answers\n"
                         "    run: LPTGEN_PORT=audio " +
                         program + "\n"),
              std::string::npos)
        << ports;
}

}  // namespace
