// The audio device against cards that keep time of their own: the card's
// clock paces the signal, a stall piles nothing up, and a process stopped
// and continued plays on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/process_continued.h"
#include "console/keyboard.h"
#include "ports/port_device.h"
#include "sound/audio_device.h"
#include "sound/fake_sound_card.h"

namespace {

using namespace audio_test;
using namespace std::chrono_literals;

// The card's clock is the master: a card 1 % fast takes the signal 1 % fast,
// its queue stays at the latency, and two writes 10 ms apart on the signal
// clock lie 480 frames apart in what it played, whatever its speed.
TEST_F(AudioDevice, TheCardsClockPacesTheSignal) {
    card.paced = true;
    card.speed = 1.01;
    ASSERT_TRUE(open());
    const PortDevice& signal = *device_;
    std::this_thread::sleep_for(100ms);
    const auto from = std::chrono::steady_clock::now();
    const int64_t signal_from = signal.signal_now();
    std::this_thread::sleep_for(1s);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const double signal_seconds = static_cast<double>(signal.signal_now() - signal_from) / 1e9;
    EXPECT_NEAR(signal_seconds / seconds, 1.01, 0.003);
    long queued = 0;
    long room = 0;
    fake_delay(nullptr, &queued, &room);
    EXPECT_LE(queued, 48000 * 40 / 1000) << "at most the latency queued";
    EXPECT_GT(queued, 0);

    const int64_t due = signal.signal_now() + 20000000;
    signal.write_at(228, due);
    signal.write_at(28, due + 10000000);
    ASSERT_TRUE(wait_for([&] { return signal.signal_now() > due + 100000000; }));
    close();
    size_t rise = 0;
    size_t fall = 0;
    for (size_t f = 1; f < frames_played(); ++f) {
        rise = rise == 0 && sample_at(f, 0) > 0.5 ? f : rise;
        fall = rise != 0 && fall == 0 && sample_at(f, 0) < -0.5 ? f : fall;
    }
    ASSERT_GT(rise, 0u);
    EXPECT_NEAR(static_cast<double>(fall - rise), 480.0, 1.0);
    EXPECT_EQ(report_.underruns, 0u);
    EXPECT_EQ(report_.writes_late, 0u);
}

// A card that stalls (a sink resuming, say) and then plays on: nothing piles
// up meanwhile, and the queue is back at the latency at once; the signal
// clock stood still with the card.
TEST_F(AudioDevice, AfterAStallTheQueueIsAtItsLatencyAgain) {
    card.paced = true;
    ASSERT_TRUE(open());
    std::this_thread::sleep_for(100ms);
    const PortDevice& signal = *device_;
    {
        const std::lock_guard<std::mutex> lock(card.mutex);
        card.played_before_freeze = played_by_card();
        card.frozen = true;
    }
    const size_t frames_at_freeze = frames_played();
    const int64_t signal_at_freeze = signal.signal_now();
    std::this_thread::sleep_for(500ms);
    EXPECT_LE(frames_played(), frames_at_freeze + 48000 * 40 / 1000) << "piled up in the stall";
    EXPECT_LT(signal.signal_now() - signal_at_freeze, 50000000) << "the signal went on alone";
    {
        const std::lock_guard<std::mutex> lock(card.mutex);
        // It plays on from where it stood: its clock started the stall's length later.
        const auto played_for = std::chrono::nanoseconds(card.played_before_freeze * 1000000000 /
                                                         static_cast<int64_t>(card.format.rate));
        card.started = std::chrono::steady_clock::now() - played_for;
        card.frozen = false;
    }
    std::this_thread::sleep_for(300ms);
    long queued = 0;
    long room = 0;
    fake_delay(nullptr, &queued, &room);
    EXPECT_LE(queued, 48000 * 40 / 1000);
    EXPECT_GT(queued, 0);
    EXPECT_EQ(faults, 0);
}

// The sound thread wakes once a period (1024 frames at 48 kHz: 47 times a
// second) whether the card paces it or is always ready (ALSA's null device,
// a file): it never spins, and a paced card never runs dry.
TEST_F(AudioDevice, TheSoundThreadWakesOnceAPeriod) {
    for (const bool paced : {true, false}) {
        SetUp();
        card.paced = paced;
        ASSERT_TRUE(open());
        std::this_thread::sleep_for(200ms);
        const int before = card.waits;
        std::this_thread::sleep_for(1s);
        const int waits = card.waits - before;
        close();
        EXPECT_GE(waits, 30) << (paced ? "paced" : "always ready");
        EXPECT_LE(waits, 60) << (paced ? "paced" : "always ready");
        EXPECT_EQ(report_.underruns, 0u);
    }
}

// The process goes on from a stop: the sound thread's first clock after it
// wakes the sample loop from its sleep, so that the loop looks again at the
// clock the refilled queue leaves, past the one held still it slept by.
TEST_F(AudioDevice, TheFirstClockAfterAStopWakesTheSampleLoop) {
    card.paced = true;
    ASSERT_TRUE(open());
    const uint16_t watch = run_watch_word();
    ASSERT_TRUE(sleep_unless_key(1, watch));  // a wake-up left from before is taken
    note_process_continued();
    const auto from = std::chrono::steady_clock::now();
    EXPECT_TRUE(sleep_unless_key(10000000000, watch)) << "no key came";
    EXPECT_LT(std::chrono::steady_clock::now() - from, 5s) << "slept through the clock";
}

// The child: plays on a paced card, says when it is ready, and once the
// parent says it was continued, plays on past the stall rule's 2 s.
[[noreturn]] void play_through_a_stop(int ready, int continued, const std::function<bool()>& open) {
    card.paced = true;
    if (!open()) {
        _exit(2);
    }
    std::this_thread::sleep_for(200ms);
    char byte = 'r';
    if (write(ready, &byte, 1) != 1 || read(continued, &byte, 1) != 1) {
        _exit(3);
    }
    const size_t at_continue = frames_played();
    std::this_thread::sleep_for(2500ms);
    const size_t played = frames_played() - at_continue;
    if (faults != 0 || played <= 48000) {
        std::fprintf(stderr, "after the continue: %d failures of the device, %zu frames in 2.5 s\n",
                     faults.load(), played);
        _exit(1);
    }
    _exit(0);
}

// A process stopped for longer than the stall rule (Ctrl-Z, kill -STOP) and
// continued: nothing is counted for the time it did not run, the card plays
// on, and nothing ends the program.
TEST_F(AudioDevice, PlaysOnAfterTheProcessWasStopped) {
    int ready[2];
    int continued[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(continued), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        play_through_a_stop(ready[1], continued[0], [this] { return open(); });
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGSTOP);
    std::this_thread::sleep_for(3s);  // the stop's length, beyond the stall rule
    kill(child, SIGCONT);
    ASSERT_EQ(write(continued[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it ended or stopped playing after the stop";
    for (const int fd : {ready[0], ready[1], continued[0], continued[1]}) {
        ::close(fd);
    }
}

}  // namespace
