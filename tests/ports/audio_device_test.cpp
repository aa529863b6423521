#include "ports/audio_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/program.h"
#include "ports/port_device.h"

namespace {

using namespace std::chrono_literals;

// A sound card in memory: it takes every frame at once (it does not pace), and
// a write can be made to fail once or for good.
struct FakeCard {
    std::mutex mutex;
    std::vector<uint8_t> bytes;
    AudioFormat format{};
    int open_status = 0;
    std::atomic<long> fail_once{0};
    std::atomic<long> fail_always{0};
    std::atomic<int> recovers{0};
    bool drained = false;
    uint32_t asked_rate = 0;
};

FakeCard card;

int fake_open(const char*, uint32_t rate, uint32_t, uint32_t, void** pcm, AudioFormat* format,
              std::string* reason) {
    card.asked_rate = rate;
    if (card.open_status < 0) {
        *reason = "Unknown PCM fake";
        return card.open_status;
    }
    *format = card.format;
    *pcm = &card;
    return 0;
}

long fake_write(void*, const void* frames, unsigned long count) {
    if (const long error = card.fail_once.exchange(0); error != 0) {
        return error;
    }
    if (const long error = card.fail_always.load(); error != 0) {
        return error;
    }
    const std::lock_guard<std::mutex> lock(card.mutex);
    const size_t size = count * card.format.channels * audio_sample_bytes(card.format.sample);
    const auto* from = static_cast<const uint8_t*>(frames);
    card.bytes.insert(card.bytes.end(), from, from + size);
    return static_cast<long>(count);
}

int fake_delay(void*, long* delay) {
    *delay = 0;
    return 0;
}

int fake_recover(void*, int) {
    ++card.recovers;
    return 0;
}

void fake_close(void*, bool drain) {
    card.drained = drain;
}

const char* fake_error_text(int error) {
    return std::strerror(-error);
}

const AudioCalls fake_calls = {fake_open,    fake_write, fake_delay,
                               fake_recover, fake_close, fake_error_text};

std::atomic<int> faults{0};
void count_fault() {
    ++faults;
}
std::string failed_write_line;  // what the device said through write_failed
void note_failed_write(const char* line) {
    failed_write_line = line;
}
const PortFailureCalls counting_failure_calls = {note_failed_write, count_fault};

size_t frames_played() {
    const std::lock_guard<std::mutex> lock(card.mutex);
    return card.bytes.size() / (card.format.channels * audio_sample_bytes(card.format.sample));
}

bool wait_for(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Sample c of frame f as a number of the full scale (-1 to 1).
double sample_at(size_t frame, uint32_t channel) {
    const AudioSample sample = card.format.sample;
    const size_t bytes = audio_sample_bytes(sample);
    const uint8_t* at = card.bytes.data() + (frame * card.format.channels + channel) * bytes;
    int32_t whole = 0;
    float real = 0;
    switch (sample) {
        case AudioSample::s16: {
            int16_t v = 0;
            std::memcpy(&v, at, 2);
            return v / 32768.0;
        }
        case AudioSample::s24_packed:
            whole = static_cast<int32_t>(static_cast<uint32_t>(at[0]) << 8 |
                                         static_cast<uint32_t>(at[1]) << 16 |
                                         static_cast<uint32_t>(at[2]) << 24) >>
                    8;
            return whole / 8388608.0;
        case AudioSample::s24_in_32:
            std::memcpy(&whole, at, 4);
            return whole / 8388608.0;
        case AudioSample::s32:
            std::memcpy(&whole, at, 4);
            return whole / 2147483648.0;
        case AudioSample::float32:
            std::memcpy(&real, at, 4);
            return real;
    }
    return 0;
}

class AudioDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        card.bytes.clear();
        card.format = {48000, 1, AudioSample::s16, 3840, 240};
        card.open_status = 0;
        card.fail_once = 0;
        card.fail_always = 0;
        card.recovers = 0;
        faults = 0;
        failed_write_line.clear();
    }
    void TearDown() override {
        if (device_ != nullptr) {
            device_->close();
        }
        quit_requested = 0;
    }
    bool open(uint32_t rate = 48000) {
        device_ = open_audio_device("fake", rate, fake_calls, counting_failure_calls, error_);
        return device_ != nullptr;
    }
    void close() {
        device_->close();
        device_ = nullptr;
    }
    const PortDevice* device_ = nullptr;
    std::string error_;
};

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
        "the sound device \"fake\" failed: " + std::string(std::strerror(ENODEV));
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
    card.open_status = -ENOENT;
    EXPECT_FALSE(open());
    EXPECT_EQ(error_,
              "fake: cannot open the sound device \"fake\": " + std::string(std::strerror(ENOENT)) +
                  " (Unknown PCM fake); aplay -L lists the devices");
    card.open_status = 0;
    card.format.channels = 64;
    EXPECT_FALSE(open());
    EXPECT_EQ(error_, "fake: the sound device takes no channel count from 1 to 32");
}

}  // namespace
