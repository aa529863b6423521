// A sound card in memory for the audio device's tests, and their fixture.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "ports/port_device.h"
#include "sound/audio_device.h"

namespace audio_test {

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
    bool can_pause = false;
    std::atomic<bool> paused{false};
    std::atomic<int> pauses{0};
    std::atomic<int> calls_while_paused{0};         // writes and counts: none are due
    std::atomic<int> waits{0};                      // the sound thread's waits for room
    std::chrono::steady_clock::time_point started;  // when a paced card's first frame played
    int64_t played_before_freeze = 0;
    bool xrun_when_dry = false;  // says so once it ran dry, as a hardware card does
    bool xrun_said = false;
    std::atomic<bool> hang{false};
    std::mutex hang_mutex;
    std::condition_variable released;
};

inline FakeCard card;

inline size_t frame_bytes() {
    return card.format.channels * audio_sample_bytes(card.format.sample);
}

// Frames a paced card has played: its own clock, from its first frame.
inline int64_t played_by_card() {
    if (card.frozen) {
        return card.played_before_freeze;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - card.started).count();
    const auto played = static_cast<int64_t>(seconds * card.format.rate * card.speed);
    return std::min<int64_t>(played, static_cast<int64_t>(card.bytes.size() / frame_bytes()));
}

inline void hang_until_released() {
    std::unique_lock<std::mutex> lock(card.hang_mutex);
    card.released.wait(lock, [] { return !card.hang.load(); });
}

inline int fake_open(const char*, uint32_t rate, uint32_t, void** pcm, AudioFormat* format,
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

inline long fake_write(void*, const void* frames, unsigned long count) {
    card.calls_while_paused += card.paused ? 1 : 0;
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
    const auto total = static_cast<int64_t>(card.bytes.size() / frame_bytes());
    if (card.paced && !card.frozen && played_by_card() >= total) {
        // Run dry (or not yet started): its clock goes on from this frame, as a
        // card's that recovers, however long the device took to open or to write.
        card.started = std::chrono::steady_clock::now() -
                       std::chrono::nanoseconds(static_cast<int64_t>(
                           static_cast<double>(total) * 1e9 / (card.format.rate * card.speed)));
    }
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
    card.xrun_said = false;
    return static_cast<long>(count);
}

inline long queued_in_card() {
    return card.paced ? static_cast<long>(card.bytes.size() / frame_bytes()) -
                            static_cast<long>(played_by_card())
                      : 0;
}

inline int fake_delay(void*, long* delay, long* room) {
    card.calls_while_paused += card.paused ? 1 : 0;
    if (const long error = card.fail_always.load(); error != 0) {
        return static_cast<int>(error);
    }
    const std::lock_guard<std::mutex> lock(card.mutex);
    if (card.xrun_when_dry && card.paced && !card.bytes.empty() && !card.xrun_said &&
        queued_in_card() <= 0) {
        card.xrun_said = true;
        return -EPIPE;
    }
    *delay = queued_in_card();
    *room = static_cast<long>(card.format.buffer_frames) - *delay;
    return 0;
}

// A paced card is ready once a period's room is free, a frozen one never; one
// that takes everything at once always is.
inline int fake_wait(void*, int timeout_ms) {
    card.calls_while_paused += card.paused ? 1 : 0;
    ++card.waits;
    if (!card.paced) {
        return 1;
    }
    double wait_s = timeout_ms / 1000.0;
    {
        const std::lock_guard<std::mutex> lock(card.mutex);
        const long room = static_cast<long>(card.format.buffer_frames) - queued_in_card();
        const long missing = static_cast<long>(card.format.period_frames) - room;
        if (missing <= 0) {
            return 1;
        }
        if (!card.frozen) {
            wait_s =
                std::min(wait_s, static_cast<double>(missing) / (card.format.rate * card.speed));
        }
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(wait_s));
    return 1;
}

inline int fake_recover(void*, int) {
    ++card.recovers;
    return 0;
}

// What a server that went away leaves: every call fails, every recovery
// succeeds, nothing plays.
inline int fake_recover_in_vain(void*, int) {
    ++card.recovers;
    card.fail_once = -EPIPE;
    return 0;
}

// What PulseAudio's plugin does when its server is killed: the write fails
// with a broken pipe, and the recovery with an I/O error (no stream to make).
inline int fake_recover_refused(void*, int) {
    ++card.recovers;
    card.fail_once = -EPIPE;
    return -EIO;
}

inline std::atomic<int> closes{0};
inline void fake_close(void*, bool drain) {
    card.drained = drain;
    ++closes;
}

inline const char* fake_error_text(int error) {
    return std::strerror(-error);
}

// A card that can pause holds its queue and its clock while paused; one that
// cannot says so, as most of the tests have it.
inline int fake_pause(void*, bool paused) {
    if (!card.can_pause) {
        return -ENOSYS;
    }
    const std::lock_guard<std::mutex> lock(card.mutex);
    if (paused) {
        ++card.pauses;
        card.played_before_freeze = played_by_card();
        card.frozen = true;
    } else if (card.frozen) {
        card.frozen = false;
        card.started = std::chrono::steady_clock::now() -
                       std::chrono::nanoseconds(
                           static_cast<int64_t>(static_cast<double>(card.played_before_freeze) *
                                                1e9 / (card.format.rate * card.speed)));
    }
    card.paused = paused;
    return 0;
}

inline const AudioCalls fake_calls = {fake_open,    fake_write, fake_delay, fake_wait,
                                      fake_recover, fake_pause, fake_close, fake_error_text};
inline const AudioCalls vanished_server_calls = {fake_open,  fake_write,           fake_delay,
                                                 fake_wait,  fake_recover_in_vain, fake_pause,
                                                 fake_close, fake_error_text};
inline const AudioCalls refused_recovery_calls = {fake_open,  fake_write,           fake_delay,
                                                  fake_wait,  fake_recover_refused, fake_pause,
                                                  fake_close, fake_error_text};

inline std::atomic<int> faults{0};
inline void count_fault() {
    ++faults;
}
inline std::string failed_write_line;  // what the device said through write_failed
inline void note_failed_write(const char* line) {
    failed_write_line = line;
}
inline const PortFailureCalls counting_failure_calls = {note_failed_write, count_fault};

inline size_t frames_played() {
    const std::lock_guard<std::mutex> lock(card.mutex);
    return card.bytes.size() / frame_bytes();
}

inline bool wait_for(const std::function<bool()>& done) {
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
inline double sample_at(size_t frame, uint32_t channel) {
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
        card.format = {48000, 1, AudioSample::s16, 2048, 1024};  // as PipeWire's plugin gives
        card.open_status = 0;
        card.open_reason = "Unknown PCM fake";
        card.fail_once = 0;
        card.fail_always = 0;
        card.recovers = 0;
        card.paced = false;
        card.speed = 1.0;
        card.frozen = false;
        card.xrun_when_dry = false;
        card.xrun_said = false;
        card.can_pause = false;
        card.paused = false;
        card.pauses = 0;
        card.calls_while_paused = 0;
        card.waits = 0;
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
    // What the card did is read from the device once closed, before it is freed.
    void close() {
        device_->close();
        report_ = audio_device_report(*device_);
        device_.reset();
    }
    OwnedPortDevice device_;
    AudioDeviceReport report_;
    std::string error_;
};

}  // namespace audio_test
