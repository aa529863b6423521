#include "ports/audio_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/program.h"
#include "ports/port_device.h"

namespace {

using namespace std::chrono_literals;

// A sound card in memory: it takes every frame at once (it does not pace) or,
// paced, plays them on a clock of its own at `speed` times the nominal rate
// and keeps the rest queued; a write can be made to fail once or for good, or
// to hang until the test lets it go.
struct FakeCard {
    std::mutex mutex;
    std::vector<uint8_t> bytes;
    AudioFormat format{};
    int open_status = 0;
    std::string open_reason = "Unknown PCM fake";
    std::atomic<long> fail_once{0};
    std::atomic<long> fail_always{0};
    std::atomic<int> recovers{0};
    bool drained = false;
    uint32_t asked_rate = 0;
    bool paced = false;
    double speed = 1.0;
    std::atomic<bool> frozen{false};  // plays nothing; its queue stays
    std::chrono::steady_clock::time_point started;
    int64_t played_before_freeze = 0;
    std::atomic<bool> hang{false};
    std::mutex hang_mutex;
    std::condition_variable released;
};

FakeCard card;

size_t frame_bytes() {
    return card.format.channels * audio_sample_bytes(card.format.sample);
}

// Frames a paced card has played: its own clock, from its first frame.
int64_t played_by_card() {
    if (card.frozen) {
        return card.played_before_freeze;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - card.started).count();
    const auto played = static_cast<int64_t>(seconds * card.format.rate * card.speed);
    return std::min<int64_t>(played, static_cast<int64_t>(card.bytes.size() / frame_bytes()));
}

void hang_until_released() {
    std::unique_lock<std::mutex> lock(card.hang_mutex);
    card.released.wait(lock, [] { return !card.hang.load(); });
}

int fake_open(const char*, uint32_t rate, uint32_t, uint32_t, void** pcm, AudioFormat* format,
              std::string* reason) {
    card.asked_rate = rate;
    if (card.open_status < 0) {
        *reason = card.open_reason;
        return card.open_status;
    }
    *format = card.format;
    *pcm = &card;
    return 0;
}

long fake_write(void*, const void* frames, unsigned long count) {
    if (card.hang) {
        hang_until_released();
    }
    if (const long error = card.fail_once.exchange(0); error != 0) {
        return error;
    }
    if (const long error = card.fail_always.load(); error != 0) {
        return error;
    }
    const std::lock_guard<std::mutex> lock(card.mutex);
    if (card.paced) {
        const int64_t queued =
            static_cast<int64_t>(card.bytes.size() / frame_bytes()) - played_by_card();
        const int64_t room = card.format.buffer_frames - queued;
        if (room <= 0) {
            return -EAGAIN;
        }
        count = std::min<unsigned long>(count, static_cast<unsigned long>(room));
    }
    const size_t size = count * frame_bytes();
    const auto* from = static_cast<const uint8_t*>(frames);
    card.bytes.insert(card.bytes.end(), from, from + size);
    return static_cast<long>(count);
}

int fake_delay(void*, long* delay) {
    if (const long error = card.fail_always.load(); error != 0) {
        return static_cast<int>(error);
    }
    const std::lock_guard<std::mutex> lock(card.mutex);
    *delay = card.paced ? static_cast<long>(card.bytes.size() / frame_bytes()) -
                              static_cast<long>(played_by_card())
                        : 0;
    return 0;
}

int fake_recover(void*, int) {
    ++card.recovers;
    return 0;
}

// What a server that went away leaves: every call fails, every recovery
// succeeds, nothing plays.
int fake_recover_in_vain(void*, int) {
    ++card.recovers;
    card.fail_once = -EPIPE;
    return 0;
}

std::atomic<int> closes{0};
void fake_close(void*, bool drain) {
    card.drained = drain;
    ++closes;
}

const char* fake_error_text(int error) {
    return std::strerror(-error);
}

const AudioCalls fake_calls = {fake_open,    fake_write, fake_delay,
                               fake_recover, fake_close, fake_error_text};
const AudioCalls vanished_server_calls = {
    fake_open, fake_write, fake_delay, fake_recover_in_vain, fake_close, fake_error_text};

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
    return card.bytes.size() / frame_bytes();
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
        card.open_reason = "Unknown PCM fake";
        card.fail_once = 0;
        card.fail_always = 0;
        card.recovers = 0;
        card.paced = false;
        card.speed = 1.0;
        card.frozen = false;
        card.hang = false;
        card.started = std::chrono::steady_clock::now();
        faults = 0;
        failed_write_line.clear();
    }
    void TearDown() override {
        if (device_ != nullptr) {
            device_->close();
        }
        quit_requested = 0;
    }
    bool open(uint32_t rate = 48000, const AudioCalls& calls = fake_calls) {
        device_ = open_audio_device("fake", rate, calls, counting_failure_calls, error_);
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

// The card's clock is the master: a card 1 % fast takes the signal 1 % fast,
// its queue stays at the latency, and two writes 10 ms apart on the signal
// clock lie 480 frames apart in what it played, whatever its speed.
TEST_F(AudioDevice, TheCardsClockPacesTheSignal) {
    card.paced = true;
    card.speed = 1.01;
    ASSERT_TRUE(open());
    const SignalTimeCalls& signal = *device_->signal_time;
    std::this_thread::sleep_for(100ms);
    const auto from = std::chrono::steady_clock::now();
    const int64_t signal_from = signal.signal_now();
    std::this_thread::sleep_for(1s);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const double signal_seconds = static_cast<double>(signal.signal_now() - signal_from) / 1e9;
    EXPECT_NEAR(signal_seconds / seconds, 1.01, 0.003);
    long queued = 0;
    fake_delay(nullptr, &queued);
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
    EXPECT_EQ(audio_device_report().underruns, 0u);
    EXPECT_EQ(audio_device_report().writes_late, 0u);
}

// A card that stalls (a sink resuming, say) and then plays on: nothing piles
// up meanwhile, and the queue is back at the latency at once; the signal
// clock stood still with the card.
TEST_F(AudioDevice, AfterAStallTheQueueIsAtItsLatencyAgain) {
    card.paced = true;
    ASSERT_TRUE(open());
    std::this_thread::sleep_for(100ms);
    const SignalTimeCalls& signal = *device_->signal_time;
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
    fake_delay(nullptr, &queued);
    EXPECT_LE(queued, 48000 * 40 / 1000);
    EXPECT_GT(queued, 0);
    EXPECT_EQ(faults, 0);
}

struct StopCase {
    const char* name;
    bool hang;            // the card holds the write and never returns
    bool server_gone;     // calls fail, recoveries succeed, nothing plays
    const char* because;  // in the line after "stopped: "
};

void PrintTo(const StopCase& value, std::ostream* out) {
    *out << value.name;
}

const StopCase stop_cases[] = {
    {"Frozen", false, false, "it took no sound for 2 s"},
    {"Hung", true, false, "it took no sound for 2 s"},
    {"ServerGone", false, true, "the sound server went away or the device was removed"},
};

class AudioDeviceStops : public AudioDevice, public testing::WithParamInterface<StopCase> {};

// A card that stops taking sound, however it stops, ends the program with one
// line; the close does not wait for it. A server gone is known from its
// recoveries, well before the 2 s of the stall rule.
TEST_P(AudioDeviceStops, EndTheProgramWithOneLineAndCloseAtOnce) {
    const StopCase& c = GetParam();
    card.paced = true;
    closes = 0;
    ASSERT_TRUE(open(48000, c.server_gone ? vanished_server_calls : fake_calls));
    std::this_thread::sleep_for(100ms);
    card.played_before_freeze = played_by_card();
    card.frozen = true;
    card.hang = c.hang;
    if (c.server_gone) {
        card.fail_once = -EPIPE;
    }
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for([] { return faults > 0; }));
    if (c.server_gone) {
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
    }
    const auto closing = std::chrono::steady_clock::now();
    close();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
    const std::string line = audio_device_report().play_error;
    EXPECT_EQ(line.rfind(std::string("the sound device \"fake\" stopped: ") + c.because, 0), 0u)
        << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // A hung call let go: the device's thread ends before the next test opens one.
    {
        const std::lock_guard<std::mutex> lock(card.hang_mutex);
        card.hang = false;
    }
    card.released.notify_all();
    ASSERT_TRUE(wait_for([] { return closes > 0; }));
}

INSTANTIATE_TEST_SUITE_P(Cards, AudioDeviceStops, testing::ValuesIn(stop_cases),
                         [](const testing::TestParamInfo<StopCase>& param) {
                             return std::string(param.param.name);
                         });

// The first sound is written before the screen: a sink that cannot take it
// (a file it cannot create) refuses the run there, not during it. A reason of
// the library's that points to the server says so, on one line.
TEST_F(AudioDevice, RefusesASinkThatTakesNoSoundAndPointsToTheServer) {
    card.fail_once = -EIO;
    EXPECT_FALSE(open());
    EXPECT_EQ(error_, "fake: the sound device \"fake\" takes no sound: " +
                          std::string(std::strerror(EIO)) + "; aplay -L lists the devices");
    card.open_status = -EHOSTDOWN;
    card.open_reason = "pulse: Unable to connect:\nConnection refused\n";
    EXPECT_FALSE(open());
    EXPECT_EQ(error_, "fake: cannot open the sound device \"fake\": " +
                          std::string(std::strerror(EHOSTDOWN)) +
                          " (pulse: Unable to connect: Connection refused); is the sound server, "
                          "PipeWire or PulseAudio, running?");
}

}  // namespace
