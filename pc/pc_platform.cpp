// The PC on Linux: the port device chosen by LPTGEN_PORT behind a gate that
// lets the exit cleanup close it while the sample loop may still be writing,
// and the virtual mask register's bit 0 holding the tick and guarding the run.
#include "pc/pc_platform.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "common/globals.h"
#include "console/keyboard.h"
#include "devices/device_opening.h"
#include "output/sample_timing.h"
#include "output/signal_grid.h"
#include "output/signal_hold.h"
#include "output/signal_name.h"
#include "output/sweep_output.h"
#include "pc/exit_report.h"
#include "pc/io_space.h"
#include "pc/run_ending.h"
#include "pc/run_guard.h"
#include "pc/timer_tick.h"
#include "ports/port_device.h"
#include "settings/environment.h"
#include "settings/settings.h"
#include "terminal/terminal.h"

namespace {

// How long a stop of the job waits for the loop to hold: it takes at most a
// batch of writes (well under a millisecond) to come to its sleep.
constexpr auto HOLD_WAIT_LIMIT = std::chrono::milliseconds(100);

// How long the cleanup waits for a write in progress: long enough for any
// device call, short enough that a cleanup interrupting a write cannot hang.
constexpr auto WRITE_DRAIN_LIMIT = std::chrono::milliseconds(200);

void gated_write(const PortDevice&, uint8_t code);

// The device behind the data register: every call goes through the gate to
// the device opened for the run, which the gate alone holds. Never destroyed:
// a signal's way out may end the process while the loop's thread writes.
struct GatedDevice : PortDevice {
    OwnedPortDevice behind;  // null: writes have no effect
};
GatedDevice& gate = *new GatedDevice{{.name = "gated", .write_call = gated_write}, nullptr};
// What opening it gave but the device itself, which its row's status reads.
OpenedDevice opened_device;

std::atomic<bool> device_closed{false};
std::atomic<bool> write_in_flight{false};
std::mutex close_mutex;
std::string title;

// Every call into the device goes through here. Dekker's handshake with
// close_pc_platform: both sides are seq_cst, so a call either finishes before
// the device closes or sees it closed (and is not made: false).
template <typename DeviceCall>
inline bool through_gate(DeviceCall call) {
    write_in_flight.store(true);
    const bool open = !device_closed.load();
    if (open) {
        call();
    }
    write_in_flight.store(false, std::memory_order_release);
    return open;
}

void gated_write(const PortDevice& self, uint8_t code) {
    const OwnedPortDevice& behind = static_cast<const GatedDevice&>(self).behind;
    through_gate([&behind, code] { behind->write_data(code); });
}

// A virtual device's signal time through the same gate; once it is closed the
// writes go nowhere, on the monotonic clock.
void gated_write_at(const PortDevice& self, uint8_t code, int64_t due_ns) {
    const OwnedPortDevice& behind = static_cast<const GatedDevice&>(self).behind;
    through_gate([&behind, code, due_ns] { behind->write_at(code, due_ns); });
}

int64_t gated_signal_now(const PortDevice& self) {
    const OwnedPortDevice& behind = static_cast<const GatedDevice&>(self).behind;
    int64_t now = 0;
    if (!through_gate([&behind, &now] { now = behind->signal_now(); })) {
        now = monotonic_ns();
    }
    return now;
}

// Once the device is closed nothing it was given counts any more.
int64_t gated_take_back_after(const PortDevice& self, int64_t time_ns) {
    const OwnedPortDevice& behind = static_cast<const GatedDevice&>(self).behind;
    int64_t first = time_ns;
    through_gate([&behind, &first, time_ns] { first = behind->take_back_after(time_ns); });
    return first;
}

void gated_hold_until(const PortDevice& self, int64_t until_ns) {
    const OwnedPortDevice& behind = static_cast<const GatedDevice&>(self).behind;
    through_gate([&behind, until_ns] { behind->hold_until(until_ns); });
}

const SignalTimeCalls gated_signal_time = {gated_write_at, gated_signal_now, gated_take_back_after,
                                           gated_hold_until};

// A device that marks runs (a recording) marks each signal, through the same
// gate as the writes: the exit cleanup may be closing the recording meanwhile.
// A run that goes on with the signal before it puts no mark; a new signal
// stops the one before (the stop's cue goes on its last write, so a stop
// marked late is still in its place) and the recording's end stops the last.
std::atomic<bool> signal_marked{false};  // the loop sets it, the cleanup reads it

void mark_run(bool started) {
    through_gate([started] {
        if (started) {
            char name[160];
            if (sweep_plays()) {
                sweep_signal_name(generator_settings.waveform, name, sizeof name);
            } else {
                signal_name(frequency_setting(generator_settings), generator_settings.waveform,
                            name, sizeof name);
            }
            gate.behind->run_started(name);
        } else {
            gate.behind->run_stopped();
        }
    });
}

bool device_marks_runs() {
    return gate.behind != nullptr && gate.behind->run_marks != nullptr;
}

void stop_marked_signal() {
    if (signal_marked.load()) {
        mark_run(false);
        signal_marked.store(false);
    }
}

void mark_signal_start() {
    if (!device_marks_runs() || signal_grid.continued) {
        return;
    }
    stop_marked_signal();
    mark_run(true);
    signal_marked.store(true);
}

}  // namespace

void note_signal_start() {
    mark_signal_start();
}

void note_signal_stop() {
    if (device_marks_runs()) {
        stop_marked_signal();
    }
}

namespace {

void on_timer_mask(bool masked) {
    if (masked) {
        mark_signal_start();
        present_console_now();  // the screen is shown before the samples start
        hold_timer_tick(true);
        start_run_guard_for_port();
    } else {
        end_run_guard();
        hold_timer_tick(false);
    }
}

// Waits for a write in progress on another thread; gives up after the limit.
void drain_writes() {
    const auto deadline = std::chrono::steady_clock::now() + WRITE_DRAIN_LIMIT;
    while (write_in_flight.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

// On the loop's thread: the program ends after this run, which ends at once.
void fail_port_write(const char* line) {
    if (note_failure_line(line)) {
        quit_requested = 1;
        end_run_for(RUN_END_WRITE_FAILED);
    }
}

// The terminal's fault exit, or without a screen the end of the run.
void fail_device_on_its_thread() {
    request_fault_exit();
    end_run_for_fault();
}

// From the device's thread too: the run ends without a key and the pass draws
// the screen, then the run goes on.
void show_status_change() {
    end_run_for(RUN_END_STATUS_CHANGED);
}

}  // namespace

const PortFailureCalls pc_port_failure_calls = {fail_port_write, fail_device_on_its_thread,
                                                show_status_change};

OutputStatus data_port_status() {
    OutputStatus status = OutputStatus::normal;
    const auto row_status = opened_device.kind != nullptr ? opened_device.kind->status : nullptr;
    if (row_status != nullptr) {
        through_gate(
            [&status, row_status] { status = row_status(opened_device, gate.behind.get()); });
    }
    return status;
}

const char* pc_platform_title() {
    return title.c_str();
}

bool check_pc_settings(std::string& error) {
    // The port's line first, whatever the other settings are.
    std::string settings_error;
    const bool settings_read = read_environment_settings(settings_error);
    if (!check_port_setting(error)) {
        return false;
    }
    if (!settings_read) {
        error = settings_error;
        return false;
    }
    if (!check_chosen_device(error)) {
        return false;
    }
    set_run_guard_enabled(environment_settings.realtime);
    set_terminal_colour_setting(environment_settings.colours);
    return true;
}

bool open_pc_platform(uint16_t port, std::string& error) {
    std::string line;
    OpenedDevice opened = open_chosen_device(port, pc_port_failure_calls, line);
    if (!line.empty()) {
        error = line;
        return false;
    }
    gate.behind = std::move(opened.device);
    signal_marked.store(false);
    title = opened_device_title(opened);
    start_exit_report(opened.no_port_line);
    device_closed.store(false);
    gate.signal_time = gate.behind != nullptr && gate.behind->signal_time != nullptr
                           ? &gated_signal_time
                           : nullptr;
    install_port_device(gate.behind != nullptr ? &gate : nullptr);
    set_timer_mask_hook(on_timer_mask);
    opened_device = std::move(opened);
    return true;
}

void pause_pc_platform_for_stop(bool stopping) {
    ask_signal_hold(stopping);
    const auto deadline = std::chrono::steady_clock::now() + HOLD_WAIT_LIMIT;
    while (stopping && !signal_hold_settled() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    pause_run_guard_for_stop(stopping);
}

void close_pc_platform() {
    const std::lock_guard<std::mutex> lock(close_mutex);
    if (device_closed.exchange(true)) {
        return;
    }
    drain_writes();
    // The last signal's stop: no write can come now, so the marks stay in order.
    if (signal_marked.exchange(false) && device_marks_runs()) {
        gate.behind->run_stopped();
    }
    if (gate.behind != nullptr) {
        gate.behind->close();
        // What the closed device says goes to the report now: the device keeps
        // nothing of it past its freeing.
        const auto report = opened_device.kind != nullptr ? opened_device.kind->report : nullptr;
        if (report != nullptr) {
            keep_device_report(report(*gate.behind));
        }
    }
    release_run_guard_at_exit();
}
