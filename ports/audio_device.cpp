// The audio device. Port writes are stamped into a ring (no I/O, no locks on
// the writing thread). Every few milliseconds the audio thread places the
// stamped steps on the device's frames through a linear map from the
// monotonic clock, renders every frame that no later write can still change,
// and hands them to the sound card. The map's slope follows the card's own
// crystal: it is steered by a few ppm so that the latency, measured from the
// card's queue, stays at its target; the steps are placed exactly either way.
#include "ports/audio_device.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "ports/band_limited_steps.h"
#include "ports/port_device.h"
#include "ports/stamped_ladder.h"
#include "ports/virtual_ladder.h"

namespace {

constexpr size_t RING_CAPACITY_LOG2 = 20;  // about a second of writes at full speed
constexpr auto CYCLE = std::chrono::milliseconds(5);
constexpr int64_t LATENCY_NS = 30000000;  // from a write to its sound
// A write stamped this long ago is in the ring: frames before it are final.
constexpr int64_t RENDER_LAG_NS = 2000000;
constexpr uint32_t BUFFER_MS = 80;  // room above the latency: writes never wait
constexpr double STEER_LIMIT = 100e-6;
constexpr double STEER_SECONDS = 20.0;    // time to correct a latency error
constexpr double ERROR_SMOOTHING = 0.02;  // of each cycle's measurement
constexpr uint8_t MID_CODE = 128;         // 0 V: silence
constexpr int64_t FADE_NS = 10000000;     // at close, to silence without a click
constexpr size_t OUT_FRAMES = 1024;
constexpr int32_t MID_LEVEL = int32_t{MID_CODE} << LEVEL_FRACTION_BITS;
constexpr double NS_PER_SECOND = 1e9;
// What a device may substitute for the rate asked for.
constexpr uint32_t AUDIO_RATE_USABLE_MIN = 4000;
constexpr uint32_t AUDIO_RATE_USABLE_MAX = 768000;

struct Player {
    Player() : ladder(RING_CAPACITY_LOG2) {}
    StampedLadder ladder;
    const AudioCalls* calls = nullptr;
    void* pcm = nullptr;
    AudioFormat format{};
    std::string name;
    uint32_t asked_rate = 0;
    std::unique_ptr<BandLimitedSteps> steps;
    // The map: frame position = anchor + (t - anchor_ns) x frames_per_ns.
    int64_t anchor_ns = 0;
    int64_t anchor_frame = 0;
    double anchor_fraction = 0;
    double nominal_frames_per_ns = 0;
    double frames_per_ns = 0;
    int64_t latency_ns = LATENCY_NS;
    double latency_error_ns = 0;  // smoothed
    bool error_seen = false;
    // Converted frames not yet handed to the card.
    std::unique_ptr<uint8_t[]> out;
    size_t frame_bytes = 0;
    size_t out_frames = 0;
    bool resync = false;  // the card ran dry: lay the latency in again
    uint64_t underruns = 0;
};

Player* player = nullptr;
AudioDeviceReport last_report{};

int64_t ns_since_start() {
    return player->ladder.ns_since_start();
}

bool play_failed() {
    return player->ladder.failed();
}

FramePosition position_at(int64_t time_ns) {
    const double ahead = player->anchor_fraction +
                         static_cast<double>(time_ns - player->anchor_ns) * player->frames_per_ns;
    const double whole = std::floor(ahead);
    const auto fraction = static_cast<uint64_t>((ahead - whole) * 4294967296.0);
    return {player->anchor_frame + static_cast<int64_t>(whole),
            static_cast<uint32_t>(std::min<uint64_t>(fraction, 0xFFFFFFFFu))};
}

// The time a frame's signal belongs to: the map read backwards.
double time_of_frame(int64_t frame) {
    return static_cast<double>(player->anchor_ns) +
           (static_cast<double>(frame - player->anchor_frame) - player->anchor_fraction) /
               player->frames_per_ns;
}

// A new slope from time_ns on; the map stays continuous there.
void reanchor(int64_t time_ns, double frames_per_ns) {
    const FramePosition at = position_at(time_ns);
    player->anchor_ns = time_ns;
    player->anchor_frame = at.frame;
    player->anchor_fraction = at.fraction / 4294967296.0;
    player->frames_per_ns = frames_per_ns;
}

// Frame `next` carries the signal of latency ago, counted from the next render.
void lay_in_latency(int64_t now_ns) {
    player->anchor_ns = now_ns - player->latency_ns;
    player->anchor_frame = player->steps->next_frame() + BandLimitedSteps::HALF_WIDTH;
    player->anchor_fraction = 0;
    player->latency_error_ns = 0;
    player->error_seen = false;
}

void note_play_error(long error) {
    player->ladder.fail("the sound device \"" + player->name +
                        "\" failed: " + player->calls->error_text(static_cast<int>(error)));
}

// An underrun or a suspend is recovered and the latency laid in again; any
// other error (the device is gone) ends the playing.
bool recovered(long error) {
    if (error != -EPIPE && error != -ESTRPIPE && error != -EINTR) {
        return false;
    }
    if (player->calls->recover(player->pcm, static_cast<int>(error)) < 0) {
        return false;
    }
    if (error == -EPIPE) {
        ++player->underruns;
        player->resync = true;
    }
    return true;
}

void flush_out() {
    size_t sent = 0;
    while (sent < player->out_frames && !play_failed()) {
        const long done = player->calls->write_frames(
            player->pcm, player->out.get() + sent * player->frame_bytes, player->out_frames - sent);
        if (done >= 0) {
            sent += static_cast<size_t>(done);
        } else if (!recovered(done)) {
            note_play_error(done);
        } else if (player->resync) {
            break;  // these frames are late now; the latency is laid in afresh
        }
    }
    player->out_frames = 0;
}

void put_sample(uint8_t* at, AudioSample sample, int64_t offset) {
    switch (sample) {
        case AudioSample::s16: {
            const auto v = static_cast<int16_t>(std::clamp<int64_t>(offset >> 8, -32768, 32767));
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case AudioSample::s24_in_32: {
            const auto v = static_cast<int32_t>(std::clamp<int64_t>(offset, -8388608, 8388607));
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case AudioSample::s24_packed: {
            const auto v = static_cast<uint32_t>(std::clamp<int64_t>(offset, -8388608, 8388607));
            for (int i = 0; i < 3; ++i) {
                at[i] = static_cast<uint8_t>(v >> (8 * i));
            }
            break;
        }
        case AudioSample::s32: {
            const auto v =
                static_cast<int32_t>(std::clamp<int64_t>(offset * 256, INT32_MIN, INT32_MAX));
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case AudioSample::float32: {
            const float v = std::clamp(static_cast<float>(static_cast<double>(offset) / 8388608.0),
                                       -1.0f, 1.0f);
            std::memcpy(at, &v, sizeof v);
            break;
        }
    }
}

// Code 0 to 255 spans the full scale, code 128 is 0.
void append_frame(int32_t level) {
    const AudioSample sample = player->format.sample;
    const size_t bytes = audio_sample_bytes(sample);
    uint8_t* frame = player->out.get() + player->out_frames * player->frame_bytes;
    put_sample(frame, sample, int64_t{level} - MID_LEVEL);
    for (uint32_t channel = 1; channel < player->format.channels; ++channel) {
        std::memcpy(frame + channel * bytes, frame, bytes);
    }
    if (++player->out_frames == OUT_FRAMES) {
        flush_out();
    }
}

void append_levels(void*, const int32_t* levels, size_t count) {
    for (size_t i = 0; i < count && !player->resync; ++i) {
        append_frame(levels[i]);
    }
}

void place_stamps() {
    LadderStamp stamp{};
    while (player->ladder.ring.pop(stamp)) {
        player->steps->add_step(position_at(stamp.time_ns), stamp.code, append_levels, nullptr);
    }
}

// Every frame before the horizon's position less the kernel's reach is final.
void render_to(int64_t now_ns) {
    const FramePosition horizon = position_at(now_ns - RENDER_LAG_NS);
    player->steps->render_until(horizon.frame - BandLimitedSteps::HALF_WIDTH + 1, append_levels,
                                nullptr);
    flush_out();
}

// The latency now: how long ago the next frame's signal was, plus how long
// the card's queue takes to play. Zero queued frames just after a write means
// a sink that does not pace (it keeps no queue): nothing to steer by.
void steer(int64_t now_ns) {
    long queued = 0;
    const int status = player->calls->delay_frames(player->pcm, &queued);
    if (status < 0 || queued <= 0) {
        return;
    }
    const double latency = static_cast<double>(now_ns) -
                           time_of_frame(player->steps->next_frame()) +
                           static_cast<double>(queued) * NS_PER_SECOND / player->format.rate;
    const double target = static_cast<double>(player->latency_ns) +
                          BandLimitedSteps::HALF_WIDTH * NS_PER_SECOND / player->format.rate;
    const double error = latency - target;
    player->latency_error_ns =
        player->error_seen
            ? player->latency_error_ns + ERROR_SMOOTHING * (error - player->latency_error_ns)
            : error;
    player->error_seen = true;
    const double steer = std::clamp(-player->latency_error_ns / (STEER_SECONDS * NS_PER_SECOND),
                                    -STEER_LIMIT, STEER_LIMIT);
    reanchor(now_ns - RENDER_LAG_NS, player->nominal_frames_per_ns * (1.0 + steer));
}

void play_cycle() {
    place_stamps();
    render_to(ns_since_start());
    if (player->resync) {
        player->resync = false;
        lay_in_latency(ns_since_start());
        render_to(ns_since_start());
    }
    steer(ns_since_start());
}

// From the held level to silence, so that closing makes no click.
void fade_out() {
    const int32_t held = int32_t{player->steps->code()} << LEVEL_FRACTION_BITS;
    const auto frames = static_cast<size_t>(FADE_NS * player->format.rate / 1000000000);
    for (size_t i = 0; i < frames && !play_failed(); ++i) {
        const double rise = 0.5 - 0.5 * std::cos(3.14159265358979 * static_cast<double>(i) /
                                                 static_cast<double>(frames));
        append_frame(held + static_cast<int32_t>(std::lround((MID_LEVEL - held) * rise)));
    }
    flush_out();
}

void play_loop() {
    while (player->ladder.wait_cycle(CYCLE)) {
        if (!play_failed()) {
            play_cycle();
        }
    }
    if (!play_failed()) {
        play_cycle();
        fade_out();
    }
}

void stamp_write(uint8_t code) {
    player->ladder.stamp(code);
}

void close_player() {
    if (player == nullptr) {
        return;
    }
    player->ladder.stop(std::chrono::hours(1));
    player->calls->close_pcm(player->pcm, !play_failed());
    last_report = {player->name,
                   player->asked_rate,
                   player->format.rate,
                   player->underruns,
                   player->ladder.ring.dropped_stamps(),
                   player->steps->late_steps(),
                   player->ladder.failure_line()};
    delete player;
    player = nullptr;
}

const PortDevice audio_device = {"audio", stamp_write, close_player};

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

void start_player(const std::string& name, uint32_t rate, const AudioCalls& calls, void* pcm,
                  const AudioFormat& format, const PortFailureCalls& failure) {
    player = new Player;
    player->calls = &calls;
    player->pcm = pcm;
    player->format = format;
    player->name = name;
    player->asked_rate = rate;
    player->steps = std::make_unique<BandLimitedSteps>(MID_CODE);
    player->frame_bytes = audio_sample_bytes(format.sample) * format.channels;
    player->out = std::make_unique<uint8_t[]>(OUT_FRAMES * player->frame_bytes);
    player->nominal_frames_per_ns = format.rate / NS_PER_SECOND;
    player->frames_per_ns = player->nominal_frames_per_ns;
    // The queue holds what the latency needs less the render lag; keep a period of room.
    const double buffer_ns = format.buffer_frames * NS_PER_SECOND / format.rate;
    const double period_ns = format.period_frames * NS_PER_SECOND / format.rate;
    player->latency_ns = std::min<int64_t>(
        LATENCY_NS, RENDER_LAG_NS + static_cast<int64_t>(std::max(0.0, buffer_ns - 2 * period_ns)));
    last_report = {};
    lay_in_latency(0);
    player->ladder.start(play_loop, failure);
}

}  // namespace

size_t audio_sample_bytes(AudioSample sample) {
    switch (sample) {
        case AudioSample::s16:
            return 2;
        case AudioSample::s24_packed:
            return 3;
        case AudioSample::s24_in_32:
        case AudioSample::s32:
        case AudioSample::float32:
            break;
    }
    return 4;
}

const PortDevice* open_audio_device(const std::string& name, uint32_t rate, const AudioCalls& calls,
                                    const PortFailureCalls& failure, std::string& error) {
    void* pcm = nullptr;
    AudioFormat format{};
    std::string reason;
    const uint32_t start_ms = static_cast<uint32_t>((LATENCY_NS - RENDER_LAG_NS) / 2000000);
    const int status =
        calls.open_pcm(name.c_str(), rate, BUFFER_MS, start_ms, &pcm, &format, &reason);
    if (status < 0) {
        error = name + ": cannot open the sound device \"" + name +
                "\": " + calls.error_text(status) + (reason.empty() ? "" : " (" + reason + ")") +
                "; aplay -L lists the devices";
        return nullptr;
    }
    std::string why;
    if (!format_is_usable(format, why)) {
        calls.close_pcm(pcm, false);
        error = name + ": the sound device " + why;
        return nullptr;
    }
    start_player(name, rate, calls, pcm, format, failure);
    return &audio_device;
}

AudioDeviceReport audio_device_report() {
    return last_report;
}
