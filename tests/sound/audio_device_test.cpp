#include "sound/audio_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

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
    const AudioDeviceReport report = audio_device_report();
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
        "the sound device \"fake\" stopped: " + std::string(std::strerror(ENODEV));
    EXPECT_EQ(audio_device_report().play_error, line);
    EXPECT_EQ(failed_write_line, line);
}

TEST_F(AudioDevice, ReportsTheRateTheDeviceTook) {
    card.format.rate = 44100;
    ASSERT_TRUE(open(48000));
    close();
    const AudioDeviceReport report = audio_device_report();
    EXPECT_EQ(report.asked_rate, 48000u);
    EXPECT_EQ(report.rate, 44100u);
    EXPECT_EQ(card.asked_rate, 48000u);
}

TEST_F(AudioDevice, NamesTheDeviceAndTheLibrarysReasonWhenItCannotOpen) {
    const sound_test::InstalledFakeLibrary installed({});
    card.open_status = -ENOENT;
    EXPECT_FALSE(open());
    EXPECT_EQ(error_,
              "fake: cannot open the sound device \"fake\": " + std::string(std::strerror(ENOENT)) +
                  " (Unknown PCM fake); lptgen --ports lists them");
    card.open_status = 0;
    card.format.channels = 64;
    EXPECT_FALSE(open());
    EXPECT_EQ(error_, "fake: the sound device takes no channel count from 1 to 32");
}

// The first sound is written before the screen: a sink that cannot take it
// (a file it cannot create) refuses the run there, not during it. A reason of
// the library's that points to the server says so, on one line.
TEST_F(AudioDevice, RefusesASinkThatTakesNoSoundAndPointsToTheServer) {
    const sound_test::InstalledFakeLibrary installed({});
    card.fail_once = -EIO;
    EXPECT_FALSE(open());
    EXPECT_EQ(error_, "fake: the sound device \"fake\" takes no sound: " +
                          std::string(std::strerror(EIO)) + "; lptgen --ports lists them");
    card.open_status = -EHOSTDOWN;
    card.open_reason = "pulse: Unable to connect:\nConnection refused\n";
    EXPECT_FALSE(open());
    EXPECT_EQ(error_, "fake: cannot open the sound device \"fake\": " +
                          std::string(std::strerror(EHOSTDOWN)) +
                          " (pulse: Unable to connect: Connection refused); is the sound server, "
                          "PipeWire or PulseAudio, running?");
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
    EXPECT_EQ(error_, "fake: cannot open the sound device \"fake\": no sound server answers (" +
                          std::string(std::strerror(EHOSTDOWN)) + "); " + what_to_do);
}

}  // namespace
