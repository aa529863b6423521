// The exit report: the platform's lines and the devices' own, after the
// terminal is restored.
#include "pc/exit_report.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <utility>

#include "common/printable_text.h"
#include "output/signal_report.h"
#include "output/step_delay.h"

namespace {

std::string no_port_line;
// Under failure_mutex: the device's report is kept where the device is closed,
// on whichever thread closes it; the failure line is set on the loop's thread.
DeviceReport device_report;
std::string failure_line;
std::mutex failure_mutex;
// Once a platform opening: the console thread (after a fault) and main may both ask.
std::mutex report_mutex;
bool reported = false;
int reported_status = 0;

// The device's own failure, where no write reported one first.
void take_device_failure(const std::string& device_error) {
    if (failure_line.empty() && !device_error.empty()) {
        failure_line = device_error;
    }
}

int print_platform_report() {
    if (!no_port_line.empty()) {
        print_program_line(no_port_line);
    }
    const std::lock_guard<std::mutex> lock(failure_mutex);
    for (const std::string& line : device_report.lines) {
        print_program_line(line);
    }
    take_device_failure(device_report.failure);
    if (!failure_line.empty()) {
        print_program_line(failure_line);
        return 1;
    }
    return 0;
}

}  // namespace

void print_program_line(const std::string& line) {
    std::fprintf(stderr, "lptgen: %s\n", printable_text(line).c_str());
}

void start_exit_report(const std::string& line) {
    no_port_line = line;
    {
        const std::lock_guard<std::mutex> lock(failure_mutex);
        device_report = {};
        failure_line.clear();
    }
    const std::lock_guard<std::mutex> lock(report_mutex);
    reported = false;
}

void keep_device_report(DeviceReport report) {
    const std::lock_guard<std::mutex> lock(failure_mutex);
    device_report = std::move(report);
}

DeviceReport kept_device_report() {
    const std::lock_guard<std::mutex> lock(failure_mutex);
    return device_report;
}

bool note_failure_line(const char* line) {
    const std::lock_guard<std::mutex> lock(failure_mutex);
    if (!failure_line.empty()) {
        return false;
    }
    failure_line = line;
    return true;
}

int report_pc_platform() {
    const std::lock_guard<std::mutex> lock(report_mutex);
    if (!reported) {
        reported = true;
        reported_status = print_platform_report();
    }
    return reported_status;
}

void report_signal_timing() {
    if (calibrated_on_the_clock) {
        print_program_line(
            "classic timing: the timer tick did not come (the process's scheduling kept it off "
            "the CPU), so the speed was measured on the clock");
    }
    DeviceStops stops;
    {
        const std::lock_guard<std::mutex> lock(failure_mutex);
        stops = std::exchange(device_report.stops, {});  // counted once
    }
    add_signal_stops(stops.count, stops.stopped_ns);
    char line[SIGNAL_REPORT_LINE_BYTES];
    for (int index = 0; signal_report_line(index, line, sizeof line); ++index) {
        print_program_line(line);
    }
}
