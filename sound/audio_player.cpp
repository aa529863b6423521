// The sound card's player thread. The sound card's clock is the master:
// each time the card has taken a period the audio thread tops its queue up
// to a fixed latency, rendering the stamped steps band-limited at their frames (signal
// time maps to frames at the nominal rate, exactly), and publishes the signal
// clock: the time of the sound the card takes next. The sample loop paces
// itself by that clock, so nothing drifts and nothing is steered. The card
// plays what a line input behind a DC block hears (line_input.h); once it
// holds only silence its stream pauses (where it may) and the thread rests
// until a write.
#include "sound/audio_player.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "common/monotonic_clock.h"
#include "common/process_continued.h"
#include "console/keyboard.h"
#include "ladder/band_limited_steps.h"
#include "ladder/stamped_ladder.h"
#include "ladder/virtual_ladder.h"
#include "sound/audio_frames.h"
#include "sound/audio_watch.h"
#include "sound/line_input.h"

namespace audio_detail {

namespace {

// The thread waits for the card to take a period, at most this many periods
// (a stalled card still reaches the watch and its watchdog); a card ready
// sooner than half a period after the last cycle (one that never paces) is
// taken a period after it instead, so that nothing spins.
constexpr int WAIT_LIMIT_PERIODS = 2;
// While the card plays out its queue at closing, its count is read this often.
constexpr auto DRAIN_POLL = std::chrono::milliseconds(10);
// The signal clock runs this far ahead of the frames already rendered (less
// the kernel's reach), so that a new signal's first writes, made at once
// after the key, are in before their frames (the loop writes the rest far
// ahead).
constexpr int64_t RENDER_MARGIN_NS = 5000000;
// After the card ran dry, its queue is filled once the loop has written again, this long at most.
constexpr auto RESUMED_WRITES_WAIT = std::chrono::milliseconds(20);
// A paused stream's thread sleeps this long at most, unless a write wakes it.
constexpr auto REST_LIMIT = std::chrono::milliseconds(500);
constexpr int64_t PLAY_OUT_LIMIT_NS = 200000000;

}  // namespace

bool play_failed(Player* player) {
    return player->ladder.failed();
}

std::string stopped_line(Player* player, const std::string& why) {
    return "the sound device \"" + player->name + "\" stopped: " + why;
}

void fail_playing(Player* player, const std::string& why) {
    player->ladder.fail(stopped_line(player, ""), why);
}

// After an error: recovered, or the line that ends the program.
bool recovered(Player* player, long error) {
    const Recovery recovery = player->watch.recover(*player->calls, player->pcm, error);
    const std::string text = player->calls->error_text(static_cast<int>(error));
    if (recovery == Recovery::gone) {
        fail_playing(player, "the sound server went away or the device was removed (" + text + ")");
    } else if (recovery == Recovery::failed) {
        fail_playing(player, text);
    }
    return recovery == Recovery::recovered;
}

void send_out(Player* player) {
    while (player->out->count() > 0 && !play_failed(player)) {
        const long done =
            player->calls->write_frames(player->pcm, player->out->data(), player->out->count());
        if (done == -EAGAIN || done == 0) {
            return;  // full: the rest waits for the next cycle
        }
        if (done < 0) {
            recovered(player, done);
            return;
        }
        player->written_frames += done;
        player->out->consume(static_cast<size_t>(done));
    }
}

// Frames in the card's buffer not yet played: its own count (a server's
// latency beyond the buffer left out: the queue is what the buffer holds), or
// where it keeps none (a sink that takes all at once) the monotonic clock's,
// from the last it gave. The watch notes the card's progress either way.
int64_t queued_frames(Player* player, int64_t now_ns) {
    long delay = 0;
    long room = 0;
    const int status = player->calls->delay_frames(player->pcm, &delay, &room);
    if (status < 0) {
        recovered(player, status);
        return -1;
    }
    const int64_t queued =
        player->watch.note_queue(player->written_frames, delay, now_ns, player->format.rate);
    const int64_t buffer = player->format.buffer_frames;
    return delay > 0 && player->format.room_is_free_buffer
               ? std::clamp<int64_t>(buffer - room, 0, buffer)
               : queued;
}

// The first clock after the process went on wakes the sample loop, which slept
// by the clock held still: the emptied queue filled again puts this one past it.
void publish_signal_clock(Player* player, int64_t now_ns) {
    const int64_t next = player->frame + BandLimitedSteps::HALF_WIDTH;
    const uint32_t continues = process_continued_count();
    const std::lock_guard<std::mutex> lock(player->clock_mutex);
    player->signal_ns = time_of_frame(player, next) + RENDER_MARGIN_NS;
    player->signal_at_ns = now_ns;
    player->clock_resting = false;
    if (std::exchange(player->continues_at_publish, continues) != continues) {
        end_loop_sleep();  // else a late wake-up finds it past the writes: a stop more
    }
}

AudioStops::Faults faults_so_far(Player* player) {
    return {player->watch.underruns(), player->steps->late_steps()};
}

// A cycle after the card ran dry under a signal (the process stopped, most
// often): what the sample loop took back before a stop of the job is not yet
// written again, and the card's queue, empty, would be filled with the held
// level over the place where the loop's writes are about to go.
int64_t note_a_stop(Player* player, int64_t now) {
    const bool sounding = player->line.mode() != LineInput::Mode::silent;
    const bool ran_dry =
        player->stops.note_cycle(now, time_of_frame(player, player->queue_frames), sounding,
                                 process_continued_count(), faults_so_far(player));
    player->ran_dry = ran_dry;
    if (!ran_dry || !player->ladder.ring.empty()) {
        return now;
    }
    player->ladder.wait_rest(RESUMED_WRITES_WAIT);
    return monotonic_ns();
}

// Tops the card's queue up to its target, in pieces the frame buffer holds.
void play_cycle(Player* player) {
    const int64_t now = note_a_stop(player, monotonic_ns());
    player->cycle_ns = now;
    player->watch.note_cycle(now);
    send_out(player);
    const int64_t queued = queued_frames(player, now);
    player->queued_frames = queued;
    int64_t room = player->queue_frames - queued - static_cast<int64_t>(player->out->count());
    place_stamps(player, player->frame + (queued >= 0 ? std::max<int64_t>(room, 0) : 0));
    if (queued >= 0 && !play_failed(player)) {
        while (room > 0 && !play_failed(player) && player->out->count() == 0) {
            room -= render(player, std::min<int64_t>(room, AudioFrames::CAPACITY));
            send_out(player);
        }
    }
    publish_signal_clock(player, now);
}

// What is queued plays out while the card moves; a card that does not is
// dropped, not drained.
bool played_out(Player* player) {
    const int64_t deadline = monotonic_ns() + PLAY_OUT_LIMIT_NS;
    while (!play_failed(player)) {
        send_out(player);
        long queued = 0;
        long room = 0;
        if (player->calls->delay_frames(player->pcm, &queued, &room) < 0) {
            return false;
        }
        if (queued <= 0 && player->out->count() == 0) {
            return true;
        }
        if (monotonic_ns() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(DRAIN_POLL);
    }
    return false;
}

// Once the card holds nothing but silence, the stream pauses where the card
// can, and the thread rests until the next write: stopped costs nothing.
void rest_when_silent(Player* player) {
    const int64_t silence = player->frame - player->line.silent_from();
    if (!player->can_pause || player->line.mode() != LineInput::Mode::silent ||
        silence < player->queue_frames + player->format.period_frames ||
        player->queued_frames < 0 || player->queued_frames > player->queue_frames) {
        return;  // paused with more queued (the first sound's), a write would wait for it
    }
    if (!player->ladder.ring.empty()) {
        return;  // writes are in, not yet due: the card plays on up to them
    }
    if (player->calls->pause(player->pcm, true) < 0) {
        player->can_pause = false;  // it keeps playing silence, cycle by cycle
        return;
    }
    player->paused = true;
    player->watch.rest(true, monotonic_ns());
    const std::lock_guard<std::mutex> lock(player->clock_mutex);
    player->clock_resting = true;
}

// A write came: the stream plays on from the silence it held, which keeps
// the latency as it was.
void play_on(Player* player) {
    player->paused = false;
    const int status = player->calls->pause(player->pcm, false);
    player->watch.rest(false, monotonic_ns());
    if (status < 0) {
        recovered(player, status);
    }
}

// Whether the card took a period since the last cycle's top-up, by its own
// count; an error is the cycle's to recover.
bool card_took_a_period(Player* player) {
    long delay = 0;
    long room = 0;
    if (player->calls->delay_frames(player->pcm, &delay, &room) < 0) {
        return true;
    }
    const int64_t left = player->format.buffer_frames - player->queue_frames;
    return delay > 0 && player->format.room_is_free_buffer &&
           room >= left + player->format.period_frames;
}

// Until the card has taken a period (its own wake-up: the sound server's
// cycle), within the limits on the spacing of cycles; false once stop is
// asked. A card ready sooner than half a period after the last cycle without
// having taken one (one that never paces, or a server's plugin whose
// readiness runs ahead of its taking) is taken a period after it. So is one
// that ran dry: its empty buffer takes a second period at once, and the
// signal clock would leap by two, past the sample loop's margin.
bool wait_for_card(Player* player) {
    const int64_t period_ns =
        time_of_frame(player, std::max<int64_t>(player->format.period_frames, 1));
    const auto limit_ms = static_cast<int>(WAIT_LIMIT_PERIODS * period_ns / 1000000 + 1);
    player->calls->wait_room(player->pcm, limit_ms);  // an error is the cycle's to recover
    const int64_t since = monotonic_ns() - player->cycle_ns;
    const bool refilling = std::exchange(player->ran_dry, false);
    if (since < period_ns / 2 && (refilling || !card_took_a_period(player))) {
        return player->ladder.wait_cycle(std::chrono::nanoseconds(period_ns - since));
    }
    return !player->ladder.stopping();
}

void play_loop(Player* player) {
    while (player->paused ? player->ladder.wait_rest(REST_LIMIT) : wait_for_card(player)) {
        if (player->paused && !player->ladder.ring.empty()) {
            play_on(player);
        }
        if (!play_failed(player) && !player->paused) {
            play_cycle(player);
            rest_when_silent(player);
        }
    }
    bool drained = player->paused;  // only silence was held
    if (!play_failed(player) && !player->paused) {
        play_cycle(player);
        fade_out(player);
        drained = played_out(player);
    }
    player->calls->close_pcm(player->pcm, drained);
}

}  // namespace audio_detail
