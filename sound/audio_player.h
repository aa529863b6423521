// The sound card device's own record, the player, and the calls that its
// opening, its thread (audio_player.cpp) and its port device share; nothing
// outside the device includes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ladder/band_limited_steps.h"
#include "ladder/stamped_ladder.h"
#include "ports/port_device.h"
#include "sound/audio_calls.h"
#include "sound/audio_frames.h"
#include "sound/audio_stops.h"
#include "sound/audio_watch.h"
#include "sound/line_input.h"

namespace audio_detail {

// 3.3 s of writes at the fastest sample rate, 20 kHz x 16 samples.
constexpr size_t RING_CAPACITY_LOG2 = 20;
constexpr uint8_t MID_CODE = 128;  // 0 V: silence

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
    LineInput line{0, 1};
    int64_t frame = 0;           // the next frame rendered, by the steps or as silence
    bool can_pause = true;       // until the card says it cannot, if its format lets it
    bool paused = false;         // silence held in the card, the thread at rest
    int64_t queue_frames = 0;    // kept in the card's buffer
    int64_t queued_frames = -1;  // in the card's buffer at the last cycle (-1: not known)
    int64_t cycle_ns = 0;        // monotonic time of the last cycle
    int64_t written_frames = 0;  // handed to the card since the stream began
    // The signal clock as last published: device time, and the monotonic time then.
    std::mutex clock_mutex;
    int64_t signal_ns = 0;
    int64_t signal_at_ns = 0;
    bool clock_resting = false;         // paused: the clock stands where it was published
    uint32_t continues_at_publish = 0;  // the process's continues when it was published
    AudioStops stops;                   // the thread's
    bool ran_dry = false;               // the last cycle found the card had run dry
    // The loop's: the level is held, not stopped, up to this device time (a
    // burst's gap); the sound thread's line input reads it as it renders.
    std::atomic<int64_t> held_until_ns{0};
};

// The device that plays through player, which it holds from then on.
OwnedPortDevice audio_device_for(Player* player);

bool play_failed(Player* player);
std::string stopped_line(Player* player, const std::string& why);
// The player fails: its line is stopped_line(player, why), and why is kept alone.
void fail_playing(Player* player, const std::string& why);
void send_out(Player* player);
// The card's faults so far: its underruns and the steps placed late.
AudioStops::Faults faults_so_far(Player* player);
// Frames (audio_render): signal time (device time) to frames and back, frame 0
// at time 0 at the nominal rate; the stamps due before a frame claimed and
// placed; up to `most` frames rendered from the frontier, which gives how many;
// silence without the steps; the fade to silence at closing.
FramePosition position_at(Player* player, int64_t time_ns);
int64_t time_of_frame(Player* player, int64_t frame);
void place_stamps(Player* player, int64_t until_frame);
// The loop's thread, on the monotonic scale: the level held up to a time (a
// burst's gap), or a hold cut short where the writes after a time are taken back.
void hold_level_until(Player* player, int64_t until_ns);
void cut_hold_at(Player* player, int64_t time_ns);
int64_t render(Player* player, int64_t most);
void append_silence(Player* player, int64_t count);
void fade_out(Player* player);
void play_cycle(Player* player);
void publish_signal_clock(Player* player, int64_t now_ns);
void play_loop(Player* player);

}  // namespace audio_detail
