// The PC on Linux: the port device chosen by LPTGEN_PORT behind a gate that
// lets the exit cleanup close it while the sample loop may still be writing,
// and the virtual mask register's bit 0 holding the tick and guarding the run.
#include "pc/pc_platform.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "app/program.h"
#include "console/keyboard.h"
#include "console/terminal.h"
#include "output/sample_timing.h"
#include "output/signal_report.h"
#include "pc/run_guard.h"
#include "pc/timer_tick.h"
#include "ports/direct_io_port.h"
#include "ports/port_device.h"
#include "ports/port_selection.h"
#include "ports/ppdev_port.h"
#include "ports/wav_recorder.h"

namespace {

// How long the cleanup waits for a write in progress: long enough for any
// device call, short enough that a cleanup interrupting a write cannot hang.
constexpr auto WRITE_DRAIN_LIMIT = std::chrono::milliseconds(200);

const char* parport_proc_root = "/proc/sys/dev/parport";
const PortDevice* chosen_device = nullptr;  // null: writes have no effect
std::atomic<bool> device_closed{false};
std::atomic<bool> write_in_flight{false};
std::mutex close_mutex;
bool recording = false;
std::string no_port_line;
std::string failure_line;  // under failure_mutex: set on the loop's thread, read on exit
std::mutex failure_mutex;

void gated_write(uint8_t code) {
    // Dekker's handshake with close_pc_platform: both sides are seq_cst, so a
    // write either finishes before the device closes or sees it closed.
    write_in_flight.store(true);
    if (!device_closed.load()) {
        chosen_device->write_data(code);
    }
    write_in_flight.store(false, std::memory_order_release);
}

const PortDevice gated_device = {"gated", gated_write, nullptr};

void on_timer_mask(bool masked) {
    if (masked) {
        present_console_now();  // the screen is shown before the samples start
        hold_timer_tick(true);
        start_run_guard();
    } else {
        end_run_guard();
        hold_timer_tick(false);
    }
}

bool read_settings(PortChoice& port, uint32_t& rate, std::string& error) {
    const RealtimeChoice realtime = parse_realtime(std::getenv("LPTGEN_REALTIME"));
    const RateChoice wav_rate = parse_wav_rate(std::getenv("LPTGEN_WAV_RATE"));
    port = parse_port_setting(std::getenv("LPTGEN_PORT"));
    error = !port.error.empty()       ? port.error
            : !wav_rate.error.empty() ? wav_rate.error
                                      : realtime.error;
    char timing_error[160] = "";
    SampleTiming timing = TIMING_CLASSIC;
    if (error.empty() && !parse_sample_timing(std::getenv("LPTGEN_TIMING"), timing, timing_error,
                                              sizeof timing_error)) {
        error = timing_error;
    }
    set_run_guard_enabled(realtime.enabled);
    sample_timing = timing;
    rate = wav_rate.rate;
    return error.empty();
}

const PortDevice* open_automatic(uint16_t port, std::string& error) {
    const std::string path = find_parport_device(parport_proc_root, port);
    if (path.empty()) {
        no_port_line =
            "no parallel port was found at " + port_address_text(port) + "; nothing was output";
        return nullptr;
    }
    return open_ppdev_port(path, linux_ppdev_calls, error);
}

const PortDevice* open_device(const PortChoice& choice, uint16_t port, uint32_t rate,
                              std::string& error) {
    switch (choice.kind) {
        case PortKind::automatic:
            return open_automatic(port, error);
        case PortKind::ppdev:
            return open_ppdev_port(choice.path, linux_ppdev_calls, error);
        case PortKind::direct_io:
            return open_direct_io_port(port, linux_direct_io_calls, error);
        case PortKind::wav:
            recording = true;
            set_recording_fault_hook(request_fault_exit);
            return open_wav_recorder(choice.path, rate, error);
        case PortKind::none:
            break;
    }
    return nullptr;
}

// The device's own words behind the setting that chose it, so that the line
// names the variable and its value; direct I/O names them already.
std::string device_error_line(const char* value, const PortChoice& choice,
                              const std::string& error) {
    if (error.rfind("LPTGEN_PORT", 0) == 0) {
        return error;
    }
    if (choice.kind == PortKind::automatic) {
        return std::string(value == nullptr ? "LPTGEN_PORT unset (auto)" : "LPTGEN_PORT=\"auto\"") +
               ": " + error + " (or choose /dev/parportN, io, wav:PATH or none)";
    }
    std::string why = error;
    if (why.rfind(choice.path + ": ", 0) == 0) {
        why.erase(0, choice.path.size() + 2);
    }
    return "LPTGEN_PORT=\"" + std::string(value) + "\": " + why;
}

void copy_error(const std::string& line, char* error, size_t error_size) {
    if (error_size > 0) {
        std::snprintf(error, error_size, "%s", line.c_str());
    }
}

// Waits for a write in progress on another thread; gives up after the limit.
void drain_writes() {
    const auto deadline = std::chrono::steady_clock::now() + WRITE_DRAIN_LIMIT;
    while (write_in_flight.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

void print_recording_report() {
    const WavRecorderReport report = wav_recorder_report();
    if (report.samples_lost > 0) {
        std::fprintf(stderr,
                     "lptgen: the recording lost %" PRIu64
                     " samples: its writer fell behind the port writes\n",
                     report.samples_lost);
    }
    if (report.truncated) {
        std::fputs("lptgen: the recording reached the WAV size limit and stops there\n", stderr);
    }
}

int print_platform_report() {
    if (!no_port_line.empty()) {
        std::fprintf(stderr, "lptgen: %s\n", no_port_line.c_str());
    }
    const std::lock_guard<std::mutex> lock(failure_mutex);
    if (recording) {
        print_recording_report();
        const WavRecorderReport report = wav_recorder_report();
        if (failure_line.empty() && !report.write_error.empty()) {
            failure_line = report.write_error;
        }
    }
    if (!failure_line.empty()) {
        std::fprintf(stderr, "lptgen: %s\n", failure_line.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

void set_parport_proc_root(const char* root) {
    parport_proc_root = root;
}

bool open_pc_platform(uint16_t port, char* error, size_t error_size) {
    PortChoice choice;
    uint32_t rate = 0;
    std::string line;
    no_port_line.clear();
    {
        const std::lock_guard<std::mutex> lock(failure_mutex);
        failure_line.clear();
    }
    recording = false;
    if (!read_settings(choice, rate, line)) {
        copy_error(line, error, error_size);
        return false;
    }
    chosen_device = open_device(choice, port, rate, line);
    if (!line.empty()) {
        copy_error(device_error_line(std::getenv("LPTGEN_PORT"), choice, line), error, error_size);
        return false;
    }
    device_closed.store(false);
    install_port_device(chosen_device != nullptr ? &gated_device : nullptr);
    set_timer_mask_hook(on_timer_mask);
    return true;
}

void close_pc_platform() {
    const std::lock_guard<std::mutex> lock(close_mutex);
    if (device_closed.exchange(true)) {
        return;
    }
    drain_writes();
    if (chosen_device != nullptr && chosen_device->close != nullptr) {
        chosen_device->close();
    }
}

void report_signal_timing() {
    char line[SIGNAL_REPORT_LINE_BYTES];
    for (int index = 0; signal_report_line(index, line, sizeof line); ++index) {
        std::fprintf(stderr, "lptgen: %s\n", line);
    }
}

void fail_port_write(const char* line) {
    const std::lock_guard<std::mutex> lock(failure_mutex);
    if (!failure_line.empty()) {
        return;
    }
    failure_line = line;
    quit_requested = 1;
    keyboard_tail.fetch_add(1);  // an odd tail: never one the ring stores, so the run sees it
}

// Once only: the console thread (after a fault) and main may both ask.
int report_pc_platform() {
    static std::mutex report_mutex;
    static bool reported = false;
    static int status = 0;
    const std::lock_guard<std::mutex> lock(report_mutex);
    if (!reported) {
        reported = true;
        status = print_platform_report();
    }
    return status;
}
