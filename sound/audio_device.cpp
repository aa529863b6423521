// The audio device. Port writes are stamped into a ring on signal time (no
// I/O, no locks on the writing thread). The sound card's clock is the master:
// every few milliseconds the audio thread tops the card's queue up to a fixed
// latency, rendering the stamped steps band-limited at their frames (signal
// time maps to frames at the nominal rate, exactly), and publishes the signal
// clock: the time of the sound the card takes next. The sample loop paces
// itself by that clock, so nothing drifts and nothing is steered.
#include "sound/audio_device.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

#include "common/monotonic_clock.h"
#include "ladder/stamped_ladder.h"
#include "ladder/virtual_ladder.h"
#include "ports/port_device.h"
#include "sound/audio_frames.h"
#include "sound/audio_watch.h"
#include "sound/band_limited_steps.h"

namespace {

constexpr size_t RING_CAPACITY_LOG2 = 20;  // about a second of writes at full speed
// 50 wake-ups a second, as a player makes; the queue keeps 10 ms of sound
// beyond a cycle, for a wake-up that comes late.
constexpr auto CYCLE = std::chrono::milliseconds(20);
constexpr int64_t QUEUE_NS = 30000000;  // sound queued in the card: most of the latency
constexpr uint32_t BUFFER_MS = 80;      // room above the queue: writes are never refused
// The signal clock runs this far ahead of the frames already rendered (less
// the kernel's reach), so that a new signal's first writes, made at once
// after the key, are in before their frames (the loop writes the rest far
// ahead).
constexpr int64_t RENDER_MARGIN_NS = 5000000;
// Between two cycles the signal clock follows the monotonic clock, this far at most.
constexpr int64_t EXTRAPOLATION_LIMIT_NS = 30000000;
constexpr uint8_t MID_CODE = 128;      // 0 V: silence
constexpr int64_t FADE_NS = 10000000;  // at close, to silence without a click
constexpr int32_t MID_LEVEL = int32_t{MID_CODE} << LEVEL_FRACTION_BITS;
constexpr int64_t NS = 1000000000;
// The audio thread ends in far less, unless the card holds it in a call.
constexpr auto CLOSE_LIMIT = std::chrono::milliseconds(700);
constexpr int64_t PLAY_OUT_LIMIT_NS = 200000000;
// What a device may substitute for the rate asked for.
constexpr uint32_t AUDIO_RATE_USABLE_MIN = 4000;
constexpr uint32_t AUDIO_RATE_USABLE_MAX = 768000;

struct Player {
    Player() : ladder(RING_CAPACITY_LOG2) {}
    StampedLadder ladder;
    AudioWatch watch;
    const AudioCalls* calls = nullptr;
    void* pcm = nullptr;
    AudioFormat format{};
    std::string name;
    uint32_t asked_rate = 0;
    std::unique_ptr<BandLimitedSteps> steps;
    std::unique_ptr<AudioFrames> out;
    int64_t queue_frames = 0;    // kept in the card
    int64_t written_frames = 0;  // handed to the card since the stream began
    // The signal clock as last published: device time, and the monotonic time then.
    std::mutex clock_mutex;
    int64_t signal_ns = 0;
    int64_t signal_at_ns = 0;
};

Player* player = nullptr;
AudioDeviceReport last_report{};

bool play_failed() {
    return player->ladder.failed();
}

// Signal time (device time) to frames: frame 0 is time 0, at the nominal rate.
FramePosition position_at(int64_t time_ns) {
    int64_t seconds = time_ns / NS;
    int64_t rest = time_ns % NS;
    if (rest < 0) {
        rest += NS;
        --seconds;
    }
    const uint64_t scaled = static_cast<uint64_t>(rest) * player->format.rate;
    const uint64_t fraction = ((scaled % NS) << 32) / NS;
    return {seconds * player->format.rate + static_cast<int64_t>(scaled / NS),
            static_cast<uint32_t>(fraction)};
}

int64_t time_of_frame(int64_t frame) {
    const int64_t rate = player->format.rate;
    return frame / rate * NS + frame % rate * NS / rate;
}

std::string stopped_line(const std::string& why) {
    return "the sound device \"" + player->name + "\" stopped: " + why;
}

// After an error: recovered, or the line that ends the program.
bool recovered(long error) {
    const Recovery recovery = player->watch.recover(*player->calls, player->pcm, error);
    const std::string text = player->calls->error_text(static_cast<int>(error));
    if (recovery == Recovery::gone) {
        player->ladder.fail(
            stopped_line("the sound server went away or the device was removed (" + text + ")"));
    } else if (recovery == Recovery::failed) {
        player->ladder.fail(stopped_line(text));
    }
    return recovery == Recovery::recovered;
}

void send_out() {
    while (player->out->count() > 0 && !play_failed()) {
        const long done =
            player->calls->write_frames(player->pcm, player->out->data(), player->out->count());
        if (done == -EAGAIN || done == 0) {
            return;  // full: the rest waits for the next cycle
        }
        if (done < 0) {
            recovered(done);
            return;
        }
        player->written_frames += done;
        player->out->consume(static_cast<size_t>(done));
    }
}

// Frames are rendered only where the card has room, in pieces the buffer
// holds; a frame that still finds it full (a card that takes less than it
// said it had room for) is one the card would not have played: it is left out.
void append_levels(void*, const int32_t* levels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (player->out->full()) {
            send_out();
        }
        if (player->out->full()) {
            continue;
        }
        player->out->append(levels[i]);
    }
}

// The writes that reach the frames before until_frame (a step's kernel
// reaches HALF_WIDTH frames before it) are claimed and placed; the later ones
// stay in the ring, where the loop may still take them back.
void place_stamps(int64_t until_frame) {
    LadderStamp stamp{};
    player->ladder.ring.claim_until(time_of_frame(until_frame + BandLimitedSteps::HALF_WIDTH));
    while (player->ladder.ring.pop(stamp)) {
        player->steps->add_step(position_at(stamp.time_ns), stamp.code, append_levels, nullptr);
    }
}

// Frames in the card not yet played: its own count, or where it keeps none (a
// sink that takes all at once) the monotonic clock's, from the last it gave.
int64_t queued_frames(int64_t now_ns) {
    long queued = 0;
    const int status = player->calls->delay_frames(player->pcm, &queued);
    if (status < 0) {
        recovered(status);
        return -1;
    }
    return player->watch.note_queue(player->written_frames, queued, now_ns, player->format.rate);
}

void publish_signal_clock(int64_t now_ns) {
    const int64_t next = player->steps->next_frame() + BandLimitedSteps::HALF_WIDTH;
    const std::lock_guard<std::mutex> lock(player->clock_mutex);
    player->signal_ns = time_of_frame(next) + RENDER_MARGIN_NS;
    player->signal_at_ns = now_ns;
}

// Tops the card's queue up to its target, in pieces the frame buffer holds.
void play_cycle() {
    const int64_t now = monotonic_ns();
    send_out();
    const int64_t queued = queued_frames(now);
    int64_t room = player->queue_frames - queued - static_cast<int64_t>(player->out->count());
    place_stamps(player->steps->next_frame() + (queued >= 0 ? std::max<int64_t>(room, 0) : 0));
    if (queued >= 0 && !play_failed()) {
        while (room > 0 && !play_failed() && player->out->count() == 0) {
            const int64_t piece = std::min<int64_t>(room, AudioFrames::CAPACITY);
            player->steps->render_until(player->steps->next_frame() + piece, append_levels,
                                        nullptr);
            send_out();
            room -= piece;
        }
    }
    publish_signal_clock(now);
}

// From the held level to silence, so that closing makes no click.
void fade_out() {
    const int32_t held = int32_t{player->steps->code()} << LEVEL_FRACTION_BITS;
    const auto frames = static_cast<size_t>(FADE_NS * player->format.rate / NS);
    for (size_t i = 0; i < frames && !play_failed(); ++i) {
        const double rise = 0.5 - 0.5 * std::cos(3.14159265358979 * static_cast<double>(i) /
                                                 static_cast<double>(frames));
        const int32_t level = held + static_cast<int32_t>(std::lround((MID_LEVEL - held) * rise));
        append_levels(nullptr, &level, 1);
    }
    send_out();
}

// What is queued plays out while the card moves; a card that does not is
// dropped, not drained.
bool played_out() {
    const int64_t deadline = monotonic_ns() + PLAY_OUT_LIMIT_NS;
    while (!play_failed()) {
        send_out();
        long queued = 0;
        if (player->calls->delay_frames(player->pcm, &queued) < 0) {
            return false;
        }
        if (queued <= 0 && player->out->count() == 0) {
            return true;
        }
        if (monotonic_ns() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(CYCLE);
    }
    return false;
}

void play_loop() {
    while (player->ladder.wait_cycle(CYCLE)) {
        if (!play_failed()) {
            play_cycle();
        }
    }
    bool drained = false;
    if (!play_failed()) {
        play_cycle();
        fade_out();
        drained = played_out();
    }
    player->calls->close_pcm(player->pcm, drained);
}

void stamp_write_at(uint8_t code, int64_t due_ns) {
    player->ladder.stamp_at(code, due_ns);
}

// Device time back on the monotonic scale, as the loop counts.
int64_t audio_signal_now() {
    const int64_t now = monotonic_ns();
    const std::lock_guard<std::mutex> lock(player->clock_mutex);
    const int64_t since = std::min(now - player->signal_at_ns, EXTRAPOLATION_LIMIT_NS);
    return player->ladder.monotonic_time(player->signal_ns + since);
}

int64_t take_back_after(int64_t time_ns) {
    return player->ladder.take_back_after(time_ns);
}

const SignalTimeCalls audio_signal_time = {stamp_write_at, audio_signal_now, take_back_after};

// A write stamped by the clock (classic timing): its time is the signal
// clock's now, which is what the card takes next.
void stamp_write(uint8_t code) {
    player->ladder.stamp_at(code, audio_signal_now());
}

// The thread's own counts only once it has ended: a stuck one still owns them.
void report(const std::string& failure, bool thread_ended) {
    last_report = {player->name,
                   player->asked_rate,
                   player->format.rate,
                   thread_ended ? player->watch.underruns() : 0,
                   player->ladder.ring.dropped_stamps(),
                   thread_ended ? player->steps->late_steps() : 0,
                   failure};
}

void close_player() {
    if (player == nullptr) {
        return;
    }
    player->watch.stop();
    if (!player->ladder.stop(CLOSE_LIMIT)) {
        // Held in a call of the card: left to the process's end, with all it uses.
        report(play_failed() ? player->ladder.failure_line()
                             : stopped_line("it took no sound; closed without playing the rest"),
               false);
        return;
    }
    report(player->ladder.failure_line(), true);
    delete player;
    player = nullptr;
}

const PortDevice audio_device = {"audio", stamp_write, close_player, &audio_signal_time};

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

// The queue and the latency it gives: what the buffer holds less a period of room.
int64_t queue_frames_for(const AudioFormat& format) {
    const int64_t wanted = QUEUE_NS * format.rate / NS;
    const int64_t room = static_cast<int64_t>(format.buffer_frames) - format.period_frames;
    return std::max<int64_t>(format.period_frames, std::min(wanted, room));
}

void make_player(const std::string& name, uint32_t rate, const AudioCalls& calls, void* pcm,
                 const AudioFormat& format) {
    player = new Player;
    player->calls = &calls;
    player->pcm = pcm;
    player->format = format;
    player->name = name;
    player->asked_rate = rate;
    player->steps = std::make_unique<BandLimitedSteps>(MID_CODE);
    player->out = std::make_unique<AudioFrames>(format);
    player->queue_frames = queue_frames_for(format);
}

// Silence, a period at a time, as long as the card takes it and at most a
// buffer and a period: a sink that writes a file does so only when its buffer
// has filled. A card that paces refuses the rest; the queue then drains to
// its latency.
void fill_with_silence() {
    const int64_t limit = player->format.buffer_frames + player->format.period_frames;
    const int64_t period = std::max<int64_t>(player->format.period_frames, 1);
    while (player->written_frames < limit && player->out->count() == 0 && !play_failed()) {
        player->steps->render_until(player->steps->next_frame() + period, append_levels, nullptr);
        send_out();
    }
}

// The first sound, written before the screen: a sink that cannot take it (a
// file it cannot create, a server that refuses) is found here.
bool prime(std::string& error) {
    play_cycle();
    fill_with_silence();
    if (!play_failed()) {
        publish_signal_clock(monotonic_ns());
        return true;
    }
    error = player->name + ": the sound device \"" + player->name +
            "\" takes no sound: " + player->ladder.failure_line().substr(stopped_line("").size()) +
            audio_open_hint(player->ladder.failure_line());
    player->calls->close_pcm(player->pcm, false);
    delete player;
    player = nullptr;
    return false;
}

}  // namespace

const PortDevice* open_audio_device(const std::string& name, uint32_t rate, const AudioCalls& calls,
                                    const PortFailureCalls& failure, std::string& error) {
    void* pcm = nullptr;
    AudioFormat format{};
    std::string reason;
    const auto start_ms = static_cast<uint32_t>(QUEUE_NS / 2000000);
    const int status =
        calls.open_pcm(name.c_str(), rate, BUFFER_MS, start_ms, &pcm, &format, &reason);
    if (status < 0) {
        error = audio_open_error(name, status, calls.error_text(status), reason);
        return nullptr;
    }
    std::string why;
    if (!format_is_usable(format, why)) {
        calls.close_pcm(pcm, false);
        error = name + ": the sound device " + why;
        return nullptr;
    }
    make_player(name, rate, calls, pcm, format);
    player->ladder.start_clock();
    if (!prime(error)) {
        return nullptr;
    }
    last_report = {};
    player->ladder.start(play_loop, failure);
    player->watch.start([] { player->ladder.fail(stopped_line("it took no sound for 2 s")); });
    return &audio_device;
}

AudioDeviceReport audio_device_report() {
    return last_report;
}
