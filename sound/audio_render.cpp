// The sound card's frames: signal time mapped to frames at the nominal rate,
// the stamped steps rendered band-limited as the line input hears them, the
// silence between, and the fade at closing. The sound thread's own; it sends
// the frames on as the card takes them (send_out).
#include <algorithm>
#include <cmath>

#include "common/monotonic_clock.h"
#include "ladder/band_limited_steps.h"
#include "sound/audio_frames.h"
#include "sound/audio_player.h"
#include "sound/line_input.h"

namespace audio_detail {

namespace {

constexpr int64_t FADE_NS = 10000000;  // at close, to silence without a click
constexpr int32_t MID_LEVEL = int32_t{MID_CODE} << LEVEL_FRACTION_BITS;

// Frames are rendered only where the card has room, in pieces the buffer
// holds; a frame that still finds it full (a card that takes less than it
// said it had room for) is one the card would not have played: it is left out.
void append_frame(Player* player, int32_t level) {
    if (player->out->full()) {
        send_out(player);
    }
    ++player->frame;
    if (!player->out->full()) {
        player->out->append(level);
    }
}

// The steps' levels as the line input hears them.
void append_levels(void* context, const int32_t* levels, size_t count) {
    Player* player = static_cast<Player*>(context);
    for (size_t i = 0; i < count; ++i) {
        append_frame(player, player->line.heard(player->frame, levels[i]));
    }
}

int32_t held_level(Player* player) {
    return int32_t{player->steps->code()} << LEVEL_FRACTION_BITS;
}

}  // namespace

// Signal time (device time) to frames: frame 0 is time 0, at the nominal rate.
FramePosition position_at(Player* player, int64_t time_ns) {
    return frame_position_at(time_ns, player->format.rate);
}

int64_t time_of_frame(Player* player, int64_t frame) {
    const int64_t rate = player->format.rate;
    return frame / rate * NANOSECONDS_PER_SECOND + frame % rate * NANOSECONDS_PER_SECOND / rate;
}

// While nothing plays: silence, without running the steps.
void append_silence(Player* player, int64_t count) {
    if (player->out->count() + static_cast<size_t>(count) > AudioFrames::CAPACITY) {
        send_out(player);
    }
    player->out->append_silence(static_cast<size_t>(count));
    player->frame += count;
}

// Every write, an equal code too, says the signal runs; the first after
// silence starts the steps afresh from the mid code. The writes that reach
// the frames before until_frame (a step's kernel reaches HALF_WIDTH frames
// before it) are claimed and placed; the later ones stay in the ring, where
// the loop may still take them back.
void place_stamps(Player* player, int64_t until_frame) {
    LadderStamp stamp{};
    player->ladder.ring.read_near(player->signal_ns);  // this thread's own: no lock
    player->ladder.ring.claim_until(
        time_of_frame(player, until_frame + BandLimitedSteps::HALF_WIDTH));
    while (player->ladder.ring.pop(stamp)) {
        const FramePosition at = position_at(player, stamp.time_ns);
        if (player->line.mode() == LineInput::Mode::silent) {
            player->steps->restart_at(player->frame, MID_CODE);
        }
        player->line.step_at(at.frame, player->frame);
        player->steps->add_step(at, stamp.code, append_levels, player);
    }
}

// One writer, the loop; the renderer reads the latest, whichever it is.
void hold_level_until(Player* player, int64_t until_ns) {
    player->held_until_ns.store(player->ladder.device_time(until_ns), std::memory_order_relaxed);
}

void cut_hold_at(Player* player, int64_t time_ns) {
    const int64_t cut = player->ladder.device_time(time_ns);
    if (player->held_until_ns.load(std::memory_order_relaxed) > cut) {
        player->held_until_ns.store(cut, std::memory_order_relaxed);
    }
}

// Frames from the frontier on, at most up to where the line input changes
// its mode: the signal, its fade, or silence.
int64_t render(Player* player, int64_t most) {
    player->line.hold_to(
        position_at(player, player->held_until_ns.load(std::memory_order_relaxed)).frame);
    player->line.advance(player->frame, held_level(player));
    const int64_t count = std::min(most, player->line.frames_in_mode(player->frame));
    if (player->line.mode() == LineInput::Mode::silent) {
        append_silence(player, count);
    } else {
        player->steps->render_until(player->frame + count, append_levels, player);
    }
    return count;
}

// From the level the card plays to silence, so that closing makes no click.
void fade_out(Player* player) {
    const int32_t held = player->line.mode() == LineInput::Mode::silent
                             ? MID_LEVEL
                             : player->line.heard(player->frame, held_level(player));
    const auto frames = static_cast<size_t>(FADE_NS * player->format.rate / NANOSECONDS_PER_SECOND);
    for (size_t i = 0; i < frames && !play_failed(player); ++i) {
        const double rise =
            raised_cosine_rise(static_cast<double>(i) / static_cast<double>(frames));
        append_frame(player, held + static_cast<int32_t>(std::lround((MID_LEVEL - held) * rise)));
    }
    send_out(player);
}

}  // namespace audio_detail
