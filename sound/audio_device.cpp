// The sound card as the port device: port writes are stamped into the
// player's ring on signal time (no I/O, no locks on the writing thread), the
// signal clock is read as the player thread published it, and the closing
// waits for the thread and keeps what the card did for the exit report.
#include "sound/audio_device.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include "common/monotonic_clock.h"
#include "common/process_continued.h"
#include "ports/held_devices.h"
#include "ports/port_device.h"
#include "sound/audio_player.h"
#include "sound/audio_stops.h"

namespace audio_detail {

namespace {

// Between two cycles the signal clock follows the monotonic clock, this far
// at most: beyond the longest wait for the card (two 21 ms periods).
constexpr int64_t EXTRAPOLATION_LIMIT_NS = 60000000;
// The audio thread ends in far less, unless the card holds it in a call.
constexpr auto CLOSE_LIMIT = std::chrono::milliseconds(700);

}  // namespace

namespace {

// The device opened for the card, with its player: the sample loop's calls
// reach the player through the device, the sound thread is given it.
struct AudioDevice : PortDevice {
    // Null once closed; a thread held in a call of the card keeps it to the process's end.
    Player* player;
    bool closed = false;         // a held thread is waited for once, not at each close
    AudioDeviceReport report{};  // what the card did, once closed
};

// The calls are given the device as the seam holds it, const; the device is
// the one this file made, and its record is written.
AudioDevice& device_of(const PortDevice& self) {
    return const_cast<AudioDevice&>(static_cast<const AudioDevice&>(self));
}

Player* player_of(const PortDevice& self) {
    return device_of(self).player;
}

void stamp_write_at(const PortDevice& self, uint8_t code, int64_t due_ns) {
    player_of(self)->ladder.stamp_at(code, due_ns);
}

// Device time back on the monotonic scale, as the loop counts.
int64_t audio_signal_now(Player* player) {
    const int64_t now = monotonic_ns();
    const std::lock_guard<std::mutex> lock(player->clock_mutex);
    // Gone on from a stop: the card did not move meanwhile, whatever the clock says.
    const bool still =
        player->clock_resting || process_continued_count() != player->continues_at_publish;
    const int64_t since = still ? 0 : std::min(now - player->signal_at_ns, EXTRAPOLATION_LIMIT_NS);
    return player->ladder.monotonic_time(player->signal_ns + since);
}

int64_t take_back_after(const PortDevice& self, int64_t time_ns) {
    cut_hold_at(player_of(self), time_ns);
    return player_of(self)->ladder.take_back_after(time_ns);
}

void hold_until(const PortDevice& self, int64_t until_ns) {
    hold_level_until(player_of(self), until_ns);
}

int64_t signal_now_of(const PortDevice& self) {
    return audio_signal_now(player_of(self));
}

const SignalTimeCalls audio_signal_time = {stamp_write_at, signal_now_of, take_back_after,
                                           hold_until};

// A write stamped by the clock (classic timing): its time is the signal
// clock's now, which is what the card takes next.
void stamp_write(const PortDevice& self, uint8_t code) {
    Player* player = player_of(self);
    player->ladder.stamp_at(code, audio_signal_now(player));
}

// The thread's own counts only once it has ended: a stuck one still owns them.
// What the stops of the process brought about is said as theirs.
AudioDeviceReport report(Player* player, const std::string& failure, bool thread_ended) {
    AudioDeviceReport said = {.name = player->name,
                              .asked_rate = player->asked_rate,
                              .rate = player->format.rate,
                              .writes_lost = player->ladder.ring.dropped_stamps(),
                              .play_error = failure};
    if (thread_ended) {
        const AudioStops::Faults faults = faults_so_far(player);
        player->stops.finish(faults);
        const AudioStops::Faults in_stops = player->stops.faults_in_stops();
        said.underruns = faults.underruns - std::min(in_stops.underruns, faults.underruns);
        said.writes_late = faults.late_steps - std::min(in_stops.late_steps, faults.late_steps);
        said.stops = player->stops.stops();
        said.stopped_ns = player->stops.stopped_ns();
    }
    return said;
}

void close_player(const PortDevice& self) {
    AudioDevice& device = device_of(self);
    if (std::exchange(device.closed, true)) {
        return;
    }
    Player*& player = device.player;
    if (player == nullptr) {
        return;
    }
    player->watch.stop();
    if (!player->ladder.stop(CLOSE_LIMIT)) {
        // Held in a call of the card: left to the process's end, with all it uses.
        device.report =
            report(player,
                   play_failed(player)
                       ? player->ladder.failure_line()
                       : stopped_line(player, "it took no sound; closed without playing the rest"),
                   false);
        return;
    }
    device.report = report(player, player->ladder.failure_line(), true);
    delete player;
    player = nullptr;
}

void destroy_player(const PortDevice& self) {
    close_player(self);
    AudioDevice& device = device_of(self);
    if (device.player == nullptr) {
        delete &device;
    } else {
        hold_to_process_end(device);
    }
}

}  // namespace

OwnedPortDevice audio_device_for(Player* player) {
    return OwnedPortDevice(new AudioDevice{{.name = "audio",
                                            .write_call = stamp_write,
                                            .close_call = close_player,
                                            .signal_time = &audio_signal_time,
                                            .destroy_call = destroy_player},
                                           player,
                                           false,
                                           {}});
}

}  // namespace audio_detail

AudioDeviceReport audio_device_report(const PortDevice& closed) {
    return audio_detail::device_of(closed).report;
}
