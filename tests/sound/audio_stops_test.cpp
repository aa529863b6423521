// Stops of the process while the sound card plays: told apart from a card
// that held the thread, counted for the time the sound broke off, and what
// went wrong in their aftermath laid to them.
#include "sound/audio_stops.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "app/program_state.h"
#include "common/process_continued.h"
#include "console/keyboard.h"
#include "output/sample_output.h"
#include "output/signal_hold.h"
#include "output/signal_report.h"
#include "settings/settings.h"
#include "sound/fake_sound_card.h"

namespace {

using namespace audio_test;
using namespace std::chrono_literals;

constexpr int64_t MS = 1000000;
constexpr int64_t QUEUE_NS = 27 * MS;

struct Cycle {
    int64_t at_ms;
    bool sounding;
    uint32_t continues;
    AudioStops::Faults faults;
};

struct StopCase {
    const char* what;
    std::vector<Cycle> cycles;
    uint32_t stops;
    int64_t stopped_ms;
    AudioStops::Faults in_stops;
};

// A cycle every 21 ms from 0 to 84 ms, then the ones given.
AudioStops played(const std::vector<Cycle>& cycles) {
    AudioStops stops;
    for (int64_t at = 0; at <= 84; at += 21) {
        stops.note_cycle(at * MS, QUEUE_NS, true, 0, {0, 0});
    }
    AudioStops::Faults last{0, 0};
    for (const Cycle& cycle : cycles) {
        stops.note_cycle(cycle.at_ms * MS, QUEUE_NS, cycle.sounding, cycle.continues, cycle.faults);
        last = cycle.faults;
    }
    stops.finish(last);
    return stops;
}

TEST(AudioStops, AGapThatTheProcessWentOnFromIsAStopOfTheTimeTheSoundBrokeOff) {
    const std::vector<StopCase> cases = {
        {"continued before the first cycle after it",
         {{1084, true, 1, {0, 0}},
          {1105, true, 1, {1, 40}},
          {1340, true, 1, {1, 40}},
          {1361, true, 1, {2, 41}}},
         1,
         1000 - 27,
         {1, 40}},
        {"SIGCONT taken after that cycle",
         {{1084, true, 0, {0, 0}}, {1105, true, 1, {1, 0}}},
         1,
         1000 - 27,
         {1, 0}},
        {"no SIGCONT while it was looked for: the card held the thread",
         {{1084, true, 0, {0, 0}},
          {1105, true, 0, {1, 0}},
          {1126, true, 0, {1, 0}},
          {1147, true, 0, {1, 0}},
          {1168, true, 0, {1, 0}},
          {1189, true, 0, {1, 0}},
          {1210, true, 1, {1, 0}}},
         0,
         0,
         {0, 0}},
        {"nothing sounded: output stopped",
         {{105, false, 0, {0, 0}}, {1200, false, 1, {0, 0}}},
         0,
         0,
         {0, 0}},
        {"within the queue: the sound did not break", {{84 + 40, true, 1, {0, 0}}}, 0, 0, {0, 0}},
        {"two stops, each with its aftermath",
         {{584, true, 1, {0, 0}},
          {605, true, 1, {1, 0}},
          {850, true, 1, {1, 0}},
          {871, true, 1, {1, 3}},
          {1371, true, 2, {1, 3}},
          {1392, true, 2, {2, 9}}},
         2,
         2 * (500 - 27),
         {2, 6}},
    };
    for (const StopCase& c : cases) {
        const AudioStops stops = played(c.cycles);
        EXPECT_EQ(stops.stops(), c.stops) << c.what;
        EXPECT_EQ(stops.stopped_ns(), c.stopped_ms * MS) << c.what;
        EXPECT_EQ(stops.faults_in_stops().underruns, c.in_stops.underruns) << c.what;
        EXPECT_EQ(stops.faults_in_stops().late_steps, c.in_stops.late_steps) << c.what;
    }
}

// What the child of the test below measured, through a pipe.
struct Measured {
    uint32_t stops;
    int64_t stopped_ns;
    uint64_t underruns;
    uint64_t writes_late;
    uint64_t writes_lost;
    uint32_t loop_stops;
    int off_settings;
};

enum class StopKind : char { process = 'p', job = 'j' };

void note_continue(int) {
    note_process_continued();
}

int from_parent = -1;
int to_parent = -1;

void tell_parent(char byte) {
    if (write(to_parent, &byte, 1) != 1) {
        _exit(3);
    }
}

char from_the_parent() {
    char byte = 0;
    if (read(from_parent, &byte, 1) != 1) {
        _exit(3);
    }
    return byte;
}

// As the console thread does on Ctrl-Z: the loop holds, the job stops, and
// the loop goes on once it is continued. The parent says when, and the end.
void console(StopKind kind) {
    if (from_the_parent() == 'z' && kind == StopKind::job) {
        ask_signal_hold(true);
        while (!signal_hold_settled()) {
            std::this_thread::sleep_for(1ms);
        }
        tell_parent('h');
        raise(SIGSTOP);
        note_process_continued();
        ask_signal_hold(false);
        from_the_parent();
    }
    store_key('a', 0x1E);
}

// The child: the sample loop at 1.00 kHz on a paced card that underruns as a
// hardware card does, stopped by the parent meanwhile.
[[noreturn]] void play_through(StopKind kind, const std::function<bool()>& open,
                               const OwnedPortDevice& device) {
    signal(SIGCONT, note_continue);
    card.paced = true;
    card.xrun_when_dry = true;
    if (!open()) {
        _exit(2);
    }
    reset_program_state();
    generator_settings.output_on = 1;
    install_port_device(device.get());
    std::thread typist(console, kind);
    tell_parent('r');
    run_output();
    typist.join();
    install_port_device(nullptr);
    device->close();
    close_signal_stretch();
    const AudioDeviceReport report = audio_device_report(*device);
    const Measured measured{report.stops,           report.stopped_ns,  report.underruns,
                            report.writes_late,     report.writes_lost, signal_report.stops,
                            signal_report.off_count};
    _exit(write(to_parent, &measured, sizeof measured) == sizeof measured ? 0 : 3);
}

// A stop of 1 s of the process (kill -STOP) and of the job (Ctrl-Z: the
// loop's writes ahead taken back first) while a signal plays: one stop of
// the time the card was silent, the card's underrun its own, nothing placed
// late, nothing the sample loop counts, and the signal judged exact.
TEST_F(AudioDevice, AStopOfTheProcessWhileItPlaysIsOneStopOfItsLength) {
    for (const StopKind kind : {StopKind::process, StopKind::job}) {
        SetUp();
        int down[2];
        int up[2];
        ASSERT_EQ(pipe(down), 0);
        ASSERT_EQ(pipe(up), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            from_parent = down[0];
            to_parent = up[1];
            play_through(
                kind, [this] { return open(); }, device_);
        }
        char byte = 0;
        ASSERT_EQ(read(up[0], &byte, 1), 1);
        std::this_thread::sleep_for(500ms);
        if (kind == StopKind::process) {
            kill(child, SIGSTOP);
        } else {
            ASSERT_EQ(write(down[1], "z", 1), 1);
            ASSERT_EQ(read(up[0], &byte, 1), 1);
            std::this_thread::sleep_for(20ms);  // it stops itself meanwhile
        }
        std::this_thread::sleep_for(1s);
        kill(child, SIGCONT);
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(write(down[1], "e", 1), 1);
        Measured measured{};
        const bool told = read(up[0], &measured, sizeof measured) == sizeof measured;
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        for (const int fd : {down[0], down[1], up[0], up[1]}) {
            ::close(fd);
        }
        const char* what = kind == StopKind::process ? "kill -STOP" : "Ctrl-Z";
        ASSERT_TRUE(told && WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
        EXPECT_EQ(measured.stops, 1u) << what;
        EXPECT_NEAR(static_cast<double>(measured.stopped_ns), 1e9, 1e8) << what;
        EXPECT_EQ(measured.underruns, 0u) << what;
        EXPECT_EQ(measured.writes_late, 0u) << what;
        EXPECT_EQ(measured.writes_lost, 0u) << what;
        EXPECT_EQ(measured.loop_stops, 0u) << what;
        EXPECT_EQ(measured.off_settings, 0) << what;
    }
}

}  // namespace
