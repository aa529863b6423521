#include "sound/audio_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ladder/band_limited_steps.h"
#include "ports/port_device.h"
#include "settings/environment.h"
#include "sound/fake_sound_card.h"
#include "sound/fake_sound_library.h"

namespace {

using namespace audio_test;
using namespace std::chrono_literals;

struct FormatCase {
    AudioSample sample;
    uint32_t channels;
};

const FormatCase format_cases[] = {
    {AudioSample::s16, 1},     {AudioSample::s16, 2},       {AudioSample::s32, 2},
    {AudioSample::float32, 2}, {AudioSample::s24_in_32, 1}, {AudioSample::s24_packed, 6},
};

// Silence (the mid code) until the first write; then the code's level on every
// channel, code 0 to 255 spanning the full scale; a fade to silence at the end.
TEST_F(AudioDevice, PlaysEachCodeAtItsLevelOnEveryChannelInEachFormat) {
    for (const FormatCase& c : format_cases) {
        card.bytes.clear();
        card.format.sample = c.sample;
        card.format.channels = c.channels;
        ASSERT_TRUE(open()) << error_;
        ASSERT_TRUE(wait_for([] { return frames_played() > 2000; }));
        device_->write_data(228);
        const size_t written_at = frames_played();
        ASSERT_TRUE(wait_for([&] { return frames_played() > written_at + 4800; }));
        close();
        EXPECT_TRUE(card.drained);
        const size_t frames = frames_played();
        EXPECT_EQ(sample_at(0, 0), 0.0);
        bool held = false;  // somewhere between the write and the fade
        for (size_t f = written_at; f < frames; ++f) {
            held = held || std::abs(sample_at(f, 0) - 100.0 / 128.0) < 1e-4;
            for (uint32_t channel = 1; channel < c.channels; ++channel) {
                ASSERT_EQ(sample_at(f, channel), sample_at(f, 0)) << f;
            }
        }
        EXPECT_TRUE(held) << static_cast<int>(c.sample);
        EXPECT_NEAR(sample_at(frames - 1, 0), 0.0, 1e-3) << "faded out";
    }
}

// The renderer follows the monotonic clock even where the card takes frames
// as fast as they come: never more than the time open allows.
TEST_F(AudioDevice, NeverRendersAheadOfTheClock) {
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(open());
    std::this_thread::sleep_for(200ms);
    const size_t frames = frames_played();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    EXPECT_LE(static_cast<double>(frames), 48000 * (seconds + 0.030) + 100);
    EXPECT_GT(frames, 0u);
}

// An underrun is recovered and counted, and playing goes on.
TEST_F(AudioDevice, RecoversFromAnUnderrunAndCountsIt) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(wait_for([] { return frames_played() > 1000; }));
    card.fail_once = -EPIPE;
    ASSERT_TRUE(wait_for([] { return card.fail_once == 0; }));
    const size_t after = frames_played();
    ASSERT_TRUE(wait_for([&] { return frames_played() > after + 2000; }));
    close();
    const AudioDeviceReport& report = report_;
    EXPECT_EQ(report.underruns, 1u);
    EXPECT_EQ(card.recovers, 1);
    EXPECT_EQ(report.play_error, "");
    EXPECT_EQ(faults, 0);
}

// A device that goes away ends the program: the hook is called at once, the
// next port write fails with the device's name and error, nothing is drained.
TEST_F(AudioDevice, ADeviceThatGoesAwayEndsTheProgram) {
    ASSERT_TRUE(open());
    card.fail_always = -ENODEV;
    ASSERT_TRUE(wait_for([] { return faults > 0; }));
    device_->write_data(50);
    close();
    EXPECT_FALSE(card.drained);
    EXPECT_EQ(faults, 1);
    const std::string line =
        "the sound device \"fake\" stopped: the sound server went away or the device was "
        "removed (" +
        std::string(std::strerror(ENODEV)) + ")";
    EXPECT_EQ(report_.play_error, line);
    EXPECT_EQ(failed_write_line, line);
}

TEST_F(AudioDevice, ReportsTheRateTheDeviceTook) {
    card.format.rate = 44100;
    ASSERT_TRUE(open(48000));
    close();
    const AudioDeviceReport& report = report_;
    EXPECT_EQ(report.asked_rate, 48000u);
    EXPECT_EQ(report.rate, 44100u);
    EXPECT_EQ(card.asked_rate, 48000u);
}

TEST_F(AudioDevice, NamesTheDeviceAndTheLibrarysReasonWhenItCannotOpen) {
    const sound_test::InstalledFakeLibrary installed({});
    card.open_status = -ENOENT;
    EXPECT_FALSE(open());
    EXPECT_EQ(error_,
              "cannot open the sound device \"fake\": " + std::string(std::strerror(ENOENT)) +
                  " (Unknown PCM fake); lptgen --ports lists them");
    card.open_status = 0;
    card.format.channels = 64;
    EXPECT_FALSE(open());
    EXPECT_EQ(error_, "the sound device takes no channel count from 1 to 32");
}

// The first sound is written before the screen: a sink that cannot take it
// (a file it cannot create) refuses the run there, not during it. A reason of
// the library's that points to the server says so, on one line.
TEST_F(AudioDevice, RefusesASinkThatTakesNoSoundAndPointsToTheServer) {
    const sound_test::InstalledFakeLibrary installed({});
    card.fail_once = -EIO;
    EXPECT_FALSE(open());
    EXPECT_EQ(error_, "the sound device \"fake\" takes no sound: " +
                          std::string(std::strerror(EIO)) + "; lptgen --ports lists them");
    card.open_status = -EHOSTDOWN;
    card.open_reason = "pulse: Unable to connect:\nConnection refused\n";
    EXPECT_FALSE(open());
    EXPECT_EQ(error_,
              "cannot open the sound device \"fake\": " + std::string(std::strerror(EHOSTDOWN)) +
                  " (pulse: Unable to connect: Connection refused); is the sound server, "
                  "PipeWire or PulseAudio, running?");
}

// Writes a square of codes high and low, half_ms each, a write a millisecond
// on the signal clock as the sample loop would make them, for ms in all, from
// start (0: just ahead of the clock). Gives the time after the last write.
int64_t write_square(const PortDevice& signal, uint8_t high, uint8_t low, int half_ms, int ms,
                     int64_t start = 0) {
    start = start != 0 ? start : signal.signal_now() + 20000000;
    for (int k = 0; k < ms; ++k) {
        const int64_t due = start + int64_t{k} * 1000000;
        while (due > signal.signal_now() + 5000000) {
            std::this_thread::sleep_for(1ms);
        }
        signal.write_at((k / half_ms) % 2 == 0 ? high : low, due);
    }
    return start + int64_t{ms} * 1000000;
}

// The frames where the level moves by more than `step` from one to the next.
std::vector<size_t> jumps(size_t from, size_t to, double step) {
    std::vector<size_t> found;
    for (size_t f = from + 1; f < to; ++f) {
        if (std::abs(sample_at(f, 0) - sample_at(f - 1, 0)) > step) {
            found.push_back(f);
        }
    }
    return found;
}

// As a line input behind a DC block hears it: silence before the first write,
// a 10 Hz square flat at its levels (no droop), and after the last write the
// held level fades to silence, within 1 % of it in 150 ms, with no step larger
// than the fade's own.
TEST_F(AudioDevice, PlaysSilenceAroundTheSignalAndTheSignalAsItIs) {
    ASSERT_TRUE(open());
    const PortDevice& signal = *device_;
    std::this_thread::sleep_for(50ms);
    const int64_t end = write_square(signal, 228, 28, 50, 250);  // ends high, held
    ASSERT_TRUE(wait_for([&] { return signal.signal_now() > end + 300000000; }));
    close();
    const std::vector<size_t> steps = jumps(0, frames_played(), 0.05);
    ASSERT_FALSE(steps.empty());
    for (size_t f = 0; f + BandLimitedSteps::HALF_WIDTH < steps.front(); ++f) {
        ASSERT_EQ(sample_at(f, 0), 0.0) << "silence before the first write, at " << f;
    }
    // The last half period is high: flat at code 228 up to where the fade may begin.
    const size_t last = steps.back();
    for (size_t f = last + 30; f < last + 2400; ++f) {
        ASSERT_NEAR(sample_at(f, 0), 100.0 / 128.0, 1e-4) << "droop at " << f - last;
    }
    size_t quiet = last;
    while (quiet < frames_played() && std::abs(sample_at(quiet, 0)) > 0.01) {
        ++quiet;
    }
    EXPECT_LE(quiet - last, 48000u * 150 / 1000) << "not silent within 150 ms of the last write";
    const double fade_step = 100.0 / 128.0 * 3.1416 / 2 / (48000 * 0.05);
    EXPECT_EQ(jumps(last + 30, frames_played(), fade_step * 1.05), std::vector<size_t>{});
    for (size_t f = quiet; f < frames_played(); ++f) {
        ASSERT_NEAR(sample_at(f, 0), 0.0, 0.01) << f;
    }
}

// Repeated bursts: a gap of 0.3 s told as held keeps the burst's last level
// flat to the next burst, with no fade; F2 in a gap (its take-back at the
// clock's now) cuts the hold, and the level fades from there as after a stop.
// The last hold has no end of its own, as an output armed for a trigger holds.
TEST_F(AudioDevice, AHeldGapKeepsItsLevelAndATakeBackInItFades) {
    ASSERT_TRUE(open());
    const PortDevice& signal = *device_;
    constexpr int64_t MS = 1000000;
    constexpr double LOW = -100.0 / 128.0;  // code 28, each burst's last
    // Each square's last change is 5 ms before its end (20 ms, halves of 5).
    const int64_t end = write_square(signal, 228, 28, 5, 20);
    signal.hold_until(end + 300 * MS);
    const int64_t next_end = write_square(signal, 228, 28, 5, 20, end + 300 * MS);
    signal.hold_until(INT64_MAX);
    ASSERT_TRUE(wait_for([&] { return signal.signal_now() > next_end + 100 * MS; }));
    const int64_t cut = signal.signal_now();
    signal.take_back_after(cut);
    ASSERT_TRUE(wait_for([&] { return signal.signal_now() > cut + 400 * MS; }));
    close();
    const std::vector<size_t> steps = jumps(0, frames_played(), 0.05);
    const auto gap = std::adjacent_find(steps.begin(), steps.end(),
                                        [](size_t a, size_t b) { return b - a > 48 * 200; });
    ASSERT_NE(gap, steps.end()) << "no gap between the bursts";
    for (size_t f = *gap + 30; f + 30 < *(gap + 1); ++f) {
        ASSERT_NEAR(sample_at(f, 0), LOW, 1e-4) << "faded in the gap, " << f - *gap;
    }
    EXPECT_NEAR(static_cast<double>(*(gap + 1) - *gap), 48 * 305.0, 48 * 1.0);
    const size_t last = steps.back();
    const auto cut_frame = static_cast<size_t>(
        static_cast<double>(last) + static_cast<double>(cut - (next_end - 5 * MS)) * 48000 / 1e9);
    for (size_t f = last + 30; f < cut_frame + 48 * 39; ++f) {
        ASSERT_NEAR(sample_at(f, 0), LOW, 1e-4) << "faded before the hold's cut, " << f - last;
    }
    size_t quiet = cut_frame;
    while (quiet < frames_played() && std::abs(sample_at(quiet, 0)) > 0.01) {
        ++quiet;
    }
    EXPECT_LE(quiet - cut_frame, 48u * 150) << "not silent within 150 ms of the cut";
}

// Stopped costs nothing: once silence alone is queued the stream pauses and
// the card is neither written nor asked; the next write plays on at once, on
// the same clock, none of it late.
TEST_F(AudioDevice, PausesWhileSilentAndPlaysOnAtTheNextWrite) {
    card.paced = true;
    card.can_pause = true;
    ASSERT_TRUE(open());
    ASSERT_TRUE(wait_for([] { return card.paused.load(); }));
    {
        const std::lock_guard<std::mutex> lock(card.mutex);
        const auto queued =
            static_cast<int64_t>(card.bytes.size() / frame_bytes()) - card.played_before_freeze;
        EXPECT_LE(queued, audio_queue_frames(card.format))
            << "paused on more than the latency: a write waits";
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(card.calls_while_paused, 0);
    const PortDevice& signal = *device_;
    // Just ahead of the clock, and as far ahead as the sample loop writes: the
    // stream plays on up to a write not yet due rather than pausing again.
    for (const int64_t ahead : {int64_t{5000000}, int64_t{40000000}}) {
        const int64_t due = signal.signal_now() + ahead;
        signal.write_at(228, due);
        signal.write_at(28, due + 10000000);
        const auto written = std::chrono::steady_clock::now();
        ASSERT_TRUE(wait_for([&] { return signal.signal_now() > due + 100000000; }))
            << ahead << " ns ahead";
        EXPECT_LT(std::chrono::steady_clock::now() - written, 500ms)
            << "the clock stood: the stream paused again, " << ahead << " ns ahead";
        EXPECT_FALSE(card.paused);
        ASSERT_TRUE(wait_for([] { return card.paused.load(); })) << "paused again after the fade";
    }
    close();
    const std::vector<size_t> steps = jumps(0, frames_played(), 0.05);
    ASSERT_GE(steps.size(), 4u);
    size_t rise = 0;
    size_t fall = 0;
    for (size_t f = 1; f < frames_played(); ++f) {
        rise = rise == 0 && sample_at(f, 0) > 0.5 ? f : rise;
        fall = rise != 0 && fall == 0 && sample_at(f, 0) < -0.5 ? f : fall;
    }
    EXPECT_NEAR(static_cast<double>(fall - rise), 480.0, 1.0);
    EXPECT_EQ(report_.writes_late, 0u);
    EXPECT_EQ(faults, 0);
}

// A stream whose format says it may not pause (a sound server's that runs
// dry after a pause) is never paused: silence goes on, at the card's pace.
TEST_F(AudioDevice, AStreamThatMayNotPauseGoesOnPlayingSilence) {
    card.paced = true;
    card.can_pause = true;
    card.format.may_pause = false;
    ASSERT_TRUE(open());
    std::this_thread::sleep_for(400ms);
    EXPECT_GE(frames_played(), 48000u * 300 / 1000) << "silence not fed while stopped";
    EXPECT_EQ(card.pauses, 0);
    EXPECT_EQ(card.recovers, 0) << "ran dry";
}

// A sink that holds the first sound (a file PCM onto a FIFO nobody reads)
// refuses the run within the stall rule's 2 s, with the line of a card that
// takes nothing; the held call, let go, closes what it opened.
TEST_F(AudioDevice, ASinkThatHoldsTheFirstSoundIsRefusedWithinTheStallRule) {
    closes = 0;
    card.hang = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(open());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(error_,
              "the sound device \"fake\" takes no sound: it took none for 2 s; lptgen "
              "--ports lists them");
    {
        const std::lock_guard<std::mutex> lock(card.hang_mutex);
        card.hang = false;
    }
    card.released.notify_all();
    ASSERT_TRUE(wait_for([] { return closes > 0; }));
}

// The same through the sound library: ALSA's file PCM onto a FIFO that no one
// opens holds the open itself.
TEST(AlsaAudioDevice, AFilePcmOntoAFifoNobodyReadsIsRefusedWithinTheStallRule) {
    char directory[] = "/tmp/lptgen-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string fifo = std::string(directory) + "/sound";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string name = "file:FILE=" + fifo + ",FORMAT=raw";
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(open_audio_device(name, 48000, alsa_audio_calls, IGNORE_PORT_FAILURES, error).get(),
              nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(error, "the sound device \"" + name +
                         "\" takes no sound: it took none for 2 s; lptgen --ports lists them");
    // Let the held open go: it writes its first sound and closes the device.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    size_t taken = 0;
    EXPECT_TRUE(wait_for([&] {
        char bytes[4096];
        const ssize_t got = read(reader, bytes, sizeof bytes);
        taken += got > 0 ? static_cast<size_t>(got) : 0;
        return got == 0 && taken > 0;  // the writer came, wrote, and closed
    }));
    ::close(reader);
    unlink(fifo.c_str());
    rmdir(directory);
}

// A PCM of PipeWire's plugin that says "Host is down": no server answers,
// said first in the program's words, the library's after, and what to do.
TEST_F(AudioDevice, NoServerAnsweringIsSaidWithWhatToDo) {
    const sound_test::InstalledFakeLibrary installed({{}, {{"fake", "pipewire"}}, 0, ""});
    card.open_status = -EHOSTDOWN;
    card.open_reason = "";
    EXPECT_FALSE(open());
    const std::string what_to_do =
        geteuid() == 0 || environment_settings.through_sudo
            ? "run as root or through sudo, lptgen cannot reach the desktop user's sound server: "
              "run it as the desktop user (and if PipeWire is not running there: systemctl "
              "--user start pipewire pipewire-pulse)"
            : "start the desktop's sound server, PipeWire: systemctl --user start pipewire "
              "pipewire-pulse";
    EXPECT_EQ(error_, "cannot open the sound device \"fake\": no sound server answers (" +
                          std::string(std::strerror(EHOSTDOWN)) + "); " + what_to_do);
}

}  // namespace
