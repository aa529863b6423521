#include "sound/audio_watch.h"

#include <cerrno>
#include <chrono>
#include <utility>

#include "common/monotonic_clock.h"
#include "common/program_name.h"
#include "sound/sound_server.h"

namespace {

constexpr auto WATCH_PERIOD = std::chrono::milliseconds(250);
// A thread that wakes this much later than it asked did not run meanwhile.
constexpr int64_t UNSEEN_NS = 1000000000;

// What ALSA and its plugins say when the sound server is not there.
constexpr const char* SERVER_SIGNS[] = {"Host is down", "Connection refused", "cannot find card",
                                        "PulseAudio",   "pipewire",           "Broken pipe"};

std::string one_line(const std::string& text) {
    std::string line;
    for (const char c : text) {
        line += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

// Errors that say the stream's other end is no longer there.
bool means_gone(long error) {
    switch (-error) {
        case ENODEV:
        case ENOTCONN:
        case ECONNRESET:
        case ECONNREFUSED:
        case EHOSTDOWN:
        case ESHUTDOWN:
            return true;
        default:
            return false;
    }
}

// Frames played in ns at rate, split at whole seconds so that the product
// holds however long the card keeps no count (a year and more).
int64_t frames_in(int64_t ns, uint32_t rate) {
    return ns / NANOSECONDS_PER_SECOND * rate +
           ns % NANOSECONDS_PER_SECOND * rate / NANOSECONDS_PER_SECOND;
}

}  // namespace

AudioWatch::AudioWatch() : progress_at_(monotonic_ns()) {}

// A fresh count (the first, or the first after a recovery) is a new baseline,
// not progress: the frames a recovery dropped were never played.
int64_t AudioWatch::note_queue(int64_t written, long queued, int64_t now_ns, uint32_t rate) {
    const bool fresh = counted_at_ == 0;
    if (queued > 0 || fresh) {
        counted_at_ = now_ns;
        counted_played_ = written - (queued > 0 ? queued : 0);
    }
    const int64_t by_clock = counted_played_ + frames_in(now_ns - counted_at_, rate);
    const int64_t played = std::min(written, queued > 0 ? counted_played_ : by_clock);
    if (played > played_) {
        if (!fresh) {
            note_progress(now_ns);
        }
        played_ = played;
    }
    return written - played;
}

void AudioWatch::note_progress(int64_t now_ns) {
    futile_ = 0;
    underruns_ += unproven_underruns_;
    unproven_underruns_ = 0;
    progress_at_.store(now_ns, std::memory_order_relaxed);
}

// The library's recovery after a server's death differs by release: one
// restarts the stream that then plays nothing (the futile recoveries), another
// cannot restart it at all; a card unplugged says so on the write itself.
Recovery AudioWatch::recover(const AudioCalls& calls, void* pcm, long error) {
    if (means_gone(error)) {
        return Recovery::gone;
    }
    if (error != -EPIPE && error != -ESTRPIPE && error != -EINTR) {
        return Recovery::failed;
    }
    const int64_t idle = monotonic_ns() - progress_at_.load(std::memory_order_relaxed);
    if (++futile_ >= FUTILE_RECOVERIES && idle > FUTILE_NS) {
        return Recovery::gone;
    }
    // A stream that cannot be made again after an underrun or a suspend (the
    // pulse plugin's reconnect fails with an I/O error) has lost its server.
    if (calls.recover(pcm, static_cast<int>(error)) < 0) {
        return Recovery::gone;
    }
    if (error == -EPIPE) {
        ++unproven_underruns_;
    }
    counted_at_ = 0;  // the stream starts again: its count with it
    return Recovery::recovered;
}

void AudioWatch::note_cycle(int64_t now_ns) {
    if (cycle_at_ != 0 && now_ns - cycle_at_ > UNSEEN_NS) {
        counted_at_ = 0;
        futile_ = 0;
        progress_at_.store(now_ns, std::memory_order_relaxed);
    }
    cycle_at_ = now_ns;
}

void AudioWatch::rest(bool resting, int64_t now_ns) {
    if (!resting) {
        counted_at_ = 0;
        cycle_at_ = now_ns;
        progress_at_.store(now_ns, std::memory_order_relaxed);
    }
    resting_.store(resting, std::memory_order_relaxed);
}

void AudioWatch::start(std::function<void()> stalled) {
    stalled_ = std::move(stalled);
    progress_at_.store(monotonic_ns());
    thread_ = std::thread([this] { watch(); });
}

// Only the time the watchdog saw counts: after a wake-up far later than its
// period the card is given the stall's length again, from then.
void AudioWatch::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    int64_t checked_at = monotonic_ns();
    while (!wake_.wait_for(lock, WATCH_PERIOD, [this] { return stop_; })) {
        const int64_t now = monotonic_ns();
        if (now - checked_at > UNSEEN_NS || resting_.load(std::memory_order_relaxed)) {
            progress_at_.store(now, std::memory_order_relaxed);
        }
        checked_at = now;
        if (now - progress_at_.load(std::memory_order_relaxed) > STALL_NS) {
            stalled_();
            return;
        }
    }
}

void AudioWatch::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::string audio_open_hint(const std::string& text) {
    for (const char* sign : SERVER_SIGNS) {
        if (text.find(sign) != std::string::npos) {
            return "; is the sound server, PipeWire or PulseAudio, running?";
        }
    }
    return std::string("; ") + program_name_as_typed() + " --ports lists them";
}

// No server answering is said in the program's words, the library's after.
std::string audio_open_error(const std::string& name, int error, const char* error_text,
                             const std::string& reason) {
    const std::string why = one_line(reason);
    const std::string head = "cannot open the sound device \"" + name + "\": ";
    const SoundRoute route = sound_route(name);
    const std::string words = std::string(error_text) + (why.empty() ? "" : ": " + why);
    const SoundServer server = silent_server(route, error, words);
    if (server != SoundServer::none) {
        return head + no_server_text(server, words, route.as_root);
    }
    const std::string text = std::string(error_text) + (why.empty() ? "" : " (" + why + ")");
    return head + text + audio_open_hint(text);
}
