// Opening the sound card: the device in the formats it takes, its first sound
// written before the screen, all within the time a stalled card is given.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/monotonic_clock.h"
#include "ports/port_device.h"
#include "sound/audio_device.h"
#include "sound/audio_player.h"

using namespace audio_detail;

namespace {

// The card's period, which paces the sound thread: about 47 wake-ups a
// second, as a player makes. The queue kept in the card (audio_queue_frames)
// follows from it and the buffer the card gives.
constexpr uint32_t PERIOD_US = 21333;
// A level held this long with no write is output stopped: it fades to silence
// over FADE_AFTER_STOP_NS, as a line input behind a DC block hears it.
constexpr int64_t HOLD_NS = 40000000;
constexpr int64_t FADE_AFTER_STOP_NS = 50000000;
// What a device may substitute for the rate asked for.
constexpr uint32_t AUDIO_RATE_USABLE_MIN = 4000;
constexpr uint32_t AUDIO_RATE_USABLE_MAX = 768000;

bool format_is_usable(const AudioFormat& format, std::string& why) {
    if (format.channels == 0 || format.channels > AUDIO_MAX_CHANNELS) {
        why = "takes no channel count from 1 to " + std::to_string(AUDIO_MAX_CHANNELS);
        return false;
    }
    if (format.rate < AUDIO_RATE_USABLE_MIN || format.rate > AUDIO_RATE_USABLE_MAX) {
        why = "plays only at " + std::to_string(format.rate) + " samples a second";
        return false;
    }
    return true;
}

Player* make_player(const std::string& name, uint32_t rate, const AudioCalls& calls, void* pcm,
                    const AudioFormat& format) {
    auto* player = new Player;
    player->calls = &calls;
    player->pcm = pcm;
    player->format = format;
    player->name = name;
    player->asked_rate = rate;
    player->steps = std::make_unique<BandLimitedSteps>(MID_CODE);
    player->out = std::make_unique<AudioFrames>(format);
    // Through PulseAudio's plugin the queue is counted by the delay, which
    // includes the sink's own latency: there the whole buffer is kept (what
    // the server asks for), else the stream's own part of it ran down to a few
    // frames before each top-up, and dry at the first late cycle.
    player->queue_frames =
        format.room_is_free_buffer ? audio_queue_frames(format) : format.buffer_frames;
    player->can_pause = format.may_pause;
    player->line = LineInput(HOLD_NS * format.rate / NANOSECONDS_PER_SECOND,
                             FADE_AFTER_STOP_NS * format.rate / NANOSECONDS_PER_SECOND);
    return player;
}

// Silence, a period at a time, as long as the card takes it and at most a
// buffer and a period: a sink that writes a file does so only when its buffer
// has filled. A card that paces refuses the rest; the queue then drains to
// its latency.
void fill_with_silence(Player* player) {
    const int64_t limit = player->format.buffer_frames + player->format.period_frames;
    const int64_t period = std::max<int64_t>(player->format.period_frames, 1);
    while (player->written_frames < limit && player->out->count() == 0 && !play_failed(player)) {
        append_silence(player, std::min<int64_t>(period, AudioFrames::CAPACITY));
        send_out(player);
    }
}

// The first sound, written before the screen: a sink that cannot take it (a
// file it cannot create, a server that refuses) is found here.
bool prime(Player* player, std::string& error) {
    play_cycle(player);
    fill_with_silence(player);
    if (!play_failed(player)) {
        publish_signal_clock(player, monotonic_ns());
        return true;
    }
    error = "the sound device \"" + player->name +
            "\" takes no sound: " + player->ladder.failure_why() +
            audio_open_hint(player->ladder.failure_line());
    player->calls->close_pcm(player->pcm, false);
    delete player;
    return false;
}

// The device opened and its first sound written: its player, or null and the error set.
Player* open_and_prime(const std::string& name, uint32_t rate, const AudioCalls& calls,
                       std::string& error) {
    void* pcm = nullptr;
    AudioFormat format{};
    std::string reason;
    // The stream starts with its queue in: a server's start-up does not run it dry.
    const int status = calls.open_pcm(name.c_str(), rate, PERIOD_US, &pcm, &format, &reason);
    if (status < 0) {
        error = audio_open_error(name, status, calls.error_text(status), reason);
        return nullptr;
    }
    std::string why;
    if (!format_is_usable(format, why)) {
        calls.close_pcm(pcm, false);
        error = "the sound device " + why;
        return nullptr;
    }
    Player* player = make_player(name, rate, calls, pcm, format);
    player->ladder.start_clock();
    return prime(player, error) ? player : nullptr;
}

// The opening on a thread of its own, waited for as long as the stall rule
// gives a card: a sink that holds the call (a file PCM onto a FIFO nobody
// reads) refuses the run before the screen instead of hanging the program.
// A thread still held is left to the process's end; if the call ever
// returns, the thread closes what it opened.
struct Opening {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;      // under mutex
    bool given_up = false;  // under mutex
    Player* opened = nullptr;
    std::string error;
};

Player* open_within_stall(const std::string& name, uint32_t rate, const AudioCalls& calls,
                          std::string& error) {
    auto opening = std::make_shared<Opening>();
    std::thread([opening, name, rate, &calls] {
        std::string why;
        Player* opened = open_and_prime(name, rate, calls, why);
        const std::lock_guard<std::mutex> lock(opening->mutex);
        if (opening->given_up && opened != nullptr) {
            void* pcm = opened->pcm;
            delete opened;
            opened = nullptr;
            calls.close_pcm(pcm, false);
        }
        opening->opened = opened;
        opening->error = why;
        opening->done = true;
        opening->finished.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(opening->mutex);
    const auto limit = std::chrono::nanoseconds(AudioWatch::STALL_NS);
    if (!opening->finished.wait_for(lock, limit, [&] { return opening->done; })) {
        opening->given_up = true;
        error = "the sound device \"" + name + "\" takes no sound: it took none for 2 s" +
                audio_open_hint("");
        return nullptr;
    }
    error = opening->error;
    return opening->opened;
}

}  // namespace

OwnedPortDevice open_audio_device(const std::string& name, uint32_t rate, const AudioCalls& calls,
                                  const PortFailureCalls& failure, std::string& error) {
    Player* player = open_within_stall(name, rate, calls, error);
    if (player == nullptr) {
        return nullptr;
    }
    player->ladder.start([player] { play_loop(player); }, failure);
    player->watch.start([player] { fail_playing(player, "it took no sound for 2 s"); });
    return audio_device_for(player);
}
