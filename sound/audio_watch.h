// Whether the sound card is moving: its queue read against what was written,
// the recoveries after an underrun or a suspend, and a watchdog of its own
// thread for a card that holds the audio thread in a call and never returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "sound/audio_calls.h"

enum class Recovery : uint8_t { recovered, gone, failed };

class AudioWatch {
  public:
    // A card that plays nothing for this long has stopped.
    static constexpr int64_t STALL_NS = 2000000000;
    // Recoveries this many in a row, with nothing played for this long: the
    // server or the device is gone, whatever the library says.
    static constexpr int FUTILE_RECOVERIES = 3;
    static constexpr int64_t FUTILE_NS = 300000000;

    AudioWatch();

    // The frames still queued: the card's count, or where it gives none (a
    // sink that takes everything at once) the monotonic clock's from the last
    // it gave. Notes the card's progress.
    int64_t note_queue(int64_t written, long queued, int64_t now_ns, uint32_t rate);

    // After an error of a write or of the queue's count: an underrun or a
    // suspend is recovered, unless recoveries go on making no progress or
    // fail, or the error says the other end is gone: then it is gone.
    Recovery recover(const AudioCalls& calls, void* pcm, long error);
    // The underruns after which the card played again: those of a server that
    // went away are not counted, its line says what happened.
    uint64_t underruns() const { return underruns_; }

    // The audio thread, at each of its cycles: a cycle that comes far later
    // than the last (the process was stopped, or not scheduled) starts the
    // card's count and the stall rule afresh, since what the card did
    // meanwhile is not known and nothing could be written.
    void note_cycle(int64_t now_ns);
    // The stream paused while nothing plays: no progress is due. After the
    // rest the card's count starts afresh.
    void rest(bool resting, int64_t now_ns);

    // The watchdog: calls stalled once when nothing was played for STALL_NS of
    // the time it ran itself (not while the process was stopped).
    void start(std::function<void()> stalled);
    void stop();

  private:
    void note_progress(int64_t now_ns);
    void watch();

    int64_t played_ = 0;      // frames the card played, by its count or the clock's
    int64_t counted_at_ = 0;  // when the card last gave a count
    int64_t counted_played_ = 0;
    int64_t cycle_at_ = 0;  // the audio thread's last cycle
    int futile_ = 0;
    uint64_t underruns_ = 0;
    uint64_t unproven_underruns_ = 0;   // since the card last played
    std::atomic<int64_t> progress_at_;  // monotonic ns of the last frame played
    std::atomic<bool> resting_{false};
    std::function<void()> stalled_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;  // under mutex_
};

// The line for a device that cannot be opened: the library's text on one
// line, and what to do; where it means that no sound server answers, that
// first, and how to start one.
std::string audio_open_error(const std::string& name, int error, const char* error_text,
                             const std::string& reason);
// "; is the sound server ... running?" where the text points there, else
// where to find the devices' names.
std::string audio_open_hint(const std::string& text);
