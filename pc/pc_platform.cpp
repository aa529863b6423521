// The PC on Linux: the port device chosen by LPTGEN_PORT behind a gate that
// lets the exit cleanup close it while the sample loop may still be writing,
// and the virtual mask register's bit 0 holding the tick and guarding the run.
#include "pc/pc_platform.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "common/globals.h"
#include "console/keyboard.h"
#include "console/terminal.h"
#include "output/sample_timing.h"
#include "output/signal_name.h"
#include "output/signal_report.h"
#include "pc/io_space.h"
#include "pc/run_guard.h"
#include "pc/timer_tick.h"
#include "ports/audio_device.h"
#include "ports/direct_io_port.h"
#include "ports/port_device.h"
#include "ports/port_selection.h"
#include "ports/ppdev_port.h"
#include "ports/wav_recorder.h"
#include "settings/settings.h"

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
bool playing = false;  // the audio device
std::string no_port_line;
std::string output_title;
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

// A virtual device's signal time through the same gate; once it is closed the
// writes go nowhere, on the monotonic clock.
void gated_write_at(uint8_t code, int64_t due_ns) {
    write_in_flight.store(true);
    if (!device_closed.load()) {
        chosen_device->signal_time->write_at(code, due_ns);
    }
    write_in_flight.store(false, std::memory_order_release);
}

int64_t gated_signal_now() {
    write_in_flight.store(true);
    const int64_t now =
        device_closed.load() ? monotonic_ns() : chosen_device->signal_time->signal_now();
    write_in_flight.store(false, std::memory_order_release);
    return now;
}

const SignalTimeCalls gated_signal_time = {gated_write_at, gated_signal_now};

PortDevice gated_device = {"gated", gated_write, nullptr};

// A recording marks each run, through the same gate as the writes: the exit
// cleanup may be closing the recording meanwhile.
void mark_run(bool started) {
    if (!recording) {
        return;
    }
    write_in_flight.store(true);
    if (!device_closed.load()) {
        if (started) {
            char name[64];
            signal_name(generator_settings.freq_value, generator_settings.freq_range,
                        generator_settings.waveform, name, sizeof name);
            mark_wav_run_start(name);
        } else {
            mark_wav_run_stop();
        }
    }
    write_in_flight.store(false, std::memory_order_release);
}

void on_timer_mask(bool masked) {
    mark_run(masked);
    if (masked) {
        present_console_now();  // the screen is shown before the samples start
        hold_timer_tick(true);
        start_run_guard();
    } else {
        end_run_guard();
        hold_timer_tick(false);
    }
}

struct Rates {
    uint32_t wav;
    uint32_t audio;
};

bool read_settings(PortChoice& port, Rates& rates, std::string& error) {
    const RealtimeChoice realtime = parse_realtime(std::getenv("LPTGEN_REALTIME"));
    const RateChoice wav_rate = parse_wav_rate(std::getenv("LPTGEN_WAV_RATE"));
    const RateChoice audio_rate = parse_audio_rate(std::getenv("LPTGEN_AUDIO_RATE"));
    const ColourChoice colours = parse_colour_setting(std::getenv("LPTGEN_COLOURS"));
    port = parse_port_setting(std::getenv("LPTGEN_PORT"));
    error = !port.error.empty()         ? port.error
            : !wav_rate.error.empty()   ? wav_rate.error
            : !audio_rate.error.empty() ? audio_rate.error
            : !realtime.error.empty()   ? realtime.error
                                        : colours.error;
    const char* timing_value = std::getenv("LPTGEN_TIMING");
    // Room for the whole value, so that the line is never cut.
    std::string timing_error((timing_value != nullptr ? std::strlen(timing_value) : 0) + 64, '\0');
    SampleTiming timing = TIMING_CLASSIC;
    if (error.empty() &&
        !parse_sample_timing(timing_value, timing, timing_error.data(), timing_error.size())) {
        error = timing_error.c_str();
    }
    set_run_guard_enabled(realtime.enabled);
    set_terminal_colour_setting(colours.depth);
    sample_timing = timing;
    rates = {wav_rate.rate, audio_rate.rate};
    return error.empty();
}

void fail_port_write(const char* line);

}  // namespace

const PortFailureCalls pc_port_failure_calls = {fail_port_write, request_fault_exit};

namespace {

// The driver's calls, with the parport tree in use for naming who holds a port.
PpdevCalls ppdev_calls = linux_ppdev_calls;

const PortDevice* open_ppdev(const std::string& path, std::string& error) {
    ppdev_calls = linux_ppdev_calls;
    ppdev_calls.proc_root = parport_proc_root;
    return open_ppdev_port(path, ppdev_calls, pc_port_failure_calls, error);
}

const PortDevice* open_automatic(uint16_t port, std::string& error) {
    const std::string path = find_parport_device(parport_proc_root, port);
    if (path.empty()) {
        no_port_line = "no parallel port was found at " + port_address_text(port) +
                       "; nothing was output (load ppdev: sudo modprobe ppdev; or record the "
                       "signal: LPTGEN_PORT=wav:FILE)";
        output_title = "lptgen: no port at " + port_address_text(port) + ", nothing is output";
        return nullptr;
    }
    output_title = "lptgen: " + port_address_text(port) + " via " + path;
    return open_ppdev(path, error);
}

// Where the output goes, for the window title; the automatic choice names its own.
std::string title_for(const PortChoice& choice, uint16_t port) {
    const std::string address = port_address_text(port);
    switch (choice.kind) {
        case PortKind::ppdev:
            return "lptgen: " + address + " via " + choice.path;
        case PortKind::direct_io:
            return "lptgen: " + address + " by direct I/O";
        case PortKind::wav:
            return "lptgen: " + address + " recording to " + choice.path;
        case PortKind::audio:
            return "lptgen: " + address + " playing on sound device " + choice.path;
        case PortKind::none:
            return "lptgen: output off (LPTGEN_PORT=none)";
        case PortKind::automatic:
            break;
    }
    return "";
}

const PortDevice* open_device(const PortChoice& choice, uint16_t port, const Rates& rates,
                              std::string& error) {
    output_title = title_for(choice, port);
    switch (choice.kind) {
        case PortKind::automatic:
            return open_automatic(port, error);
        case PortKind::ppdev:
            return open_ppdev(choice.path, error);
        case PortKind::direct_io:
            return open_direct_io_port(port, linux_direct_io_calls, error);
        case PortKind::wav:
            recording = true;
            return open_wav_recorder(choice.path, rates.wav, pc_port_failure_calls, error);
        case PortKind::audio:
            playing = true;
            return open_audio_device(choice.path, rates.audio, alsa_audio_calls,
                                     pc_port_failure_calls, error);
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
               ": " + error + " (or choose /dev/parportN, io, wav:PATH, audio or none)";
    }
    std::string why = error;
    if (why.rfind(choice.path + ": ", 0) == 0) {
        why.erase(0, choice.path.size() + 2);
    }
    return "LPTGEN_PORT=\"" + std::string(value) + "\": " + why;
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

void print_audio_report() {
    const AudioDeviceReport report = audio_device_report();
    if (report.rate != report.asked_rate) {
        std::fprintf(stderr,
                     "lptgen: the sound device \"%s\" played at %u samples a second: it does not "
                     "offer the %u of LPTGEN_AUDIO_RATE\n",
                     report.name.c_str(), report.rate, report.asked_rate);
    }
    if (report.underruns > 0) {
        std::fprintf(stderr,
                     "lptgen: the sound device ran dry %" PRIu64
                     " times (underruns, each recovered: the sound broke off there)\n",
                     report.underruns);
    }
    if (report.writes_lost > 0 || report.writes_late > 0) {
        std::fprintf(stderr,
                     "lptgen: the sound lost %" PRIu64 " port writes and placed %" PRIu64
                     " late: its thread fell behind the port writes\n",
                     report.writes_lost, report.writes_late);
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
    if (playing) {
        print_audio_report();
        const AudioDeviceReport report = audio_device_report();
        if (failure_line.empty() && !report.play_error.empty()) {
            failure_line = report.play_error;
        }
    }
    if (!failure_line.empty()) {
        std::fprintf(stderr, "lptgen: %s\n", failure_line.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

const char* pc_platform_title() {
    return output_title.c_str();
}

void set_parport_proc_root(const char* root) {
    parport_proc_root = root;
}

bool check_pc_settings(std::string& error) {
    PortChoice choice;
    Rates rates{};
    return read_settings(choice, rates, error);
}

bool open_pc_platform(uint16_t port, std::string& error) {
    PortChoice choice;
    Rates rates{};
    std::string line;
    no_port_line.clear();
    {
        const std::lock_guard<std::mutex> lock(failure_mutex);
        failure_line.clear();
    }
    recording = false;
    playing = false;
    if (!read_settings(choice, rates, error)) {
        return false;
    }
    chosen_device = open_device(choice, port, rates, line);
    if (!line.empty()) {
        error = device_error_line(std::getenv("LPTGEN_PORT"), choice, line);
        return false;
    }
    device_closed.store(false);
    gated_device.signal_time = chosen_device != nullptr && chosen_device->signal_time != nullptr
                                   ? &gated_signal_time
                                   : nullptr;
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

namespace {

void fail_port_write(const char* line) {
    const std::lock_guard<std::mutex> lock(failure_mutex);
    if (!failure_line.empty()) {
        return;
    }
    failure_line = line;
    quit_requested = 1;
    keyboard_tail.fetch_add(1);  // an odd tail: never one the ring stores, so the run sees it
}

}  // namespace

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
