// 9. Slow port: a port that takes a fixed time a write (ppdev on an older PC
// takes 2 to 3 us; QEMU's port on IRQ 5 about 24 ms), at 1 kHz and 20 kHz with
// exact timing: the frequency the writes reached, what N x write time
// predicts, the line the program prints at exit about it, and that no time
// inside a write was counted as a stop.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/report.h"
#include "bench/run_harness.h"
#include "bench/sections.h"
#include "bench/signal_model.h"
#include "output/signal_report.h"
#include "settings/settings.h"

namespace {

constexpr double RUN_S = 0.5;
constexpr double PREDICTION_LIMIT_PERCENT = 5.0;
constexpr int64_t write_times_ns[] = {1000, 3000, 5000, 24000000};

struct Setting {
    int16_t freq_range;
    int16_t freq_value;
};

constexpr Setting settings[] = {{RANGE_X1KHZ, 10}, {RANGE_X10K, 20}};

// The port's pace when it is slower than the samples are due, else the set frequency.
double predicted_hz(const Setting& setting, int64_t write_ns) {
    const double set = set_frequency_hz(setting.freq_value, setting.freq_range);
    const double port_hz =
        1e9 / (samples_per_period(setting.freq_range) * static_cast<double>(write_ns));
    return std::min(set, port_hz);
}

// Writes a second from the first write to the last, as periods a second; the
// time the loop stood still is left out, as the program leaves it out.
double reached_hz(const RunResult& result, const Setting& setting) {
    const auto span = static_cast<double>(result.last_write_ns - result.first_write_ns -
                                          signal_report.stopped_ns);
    return span <= 0.0 ? 0.0
                       : static_cast<double>(result.writes - 1) * 1e9 / span /
                             samples_per_period(setting.freq_range);
}

// The report's lines as the program prints them, one under the other.
std::string exit_lines() {
    std::string lines;
    char line[SIGNAL_REPORT_LINE_BYTES];
    for (int index = 0; signal_report_line(index, line, sizeof line); ++index) {
        lines += std::string(lines.empty() ? "" : "\n      ") + "lptgen: " + line;
    }
    return lines.empty() ? "(no line: within 0.5 %)" : lines;
}

void measure(const Setting& setting, int64_t write_ns, const BenchOptions& options) {
    clear_signal_report();
    RunPlan plan = plan_for(setting.freq_range, setting.freq_value);
    plan.device = BenchDevice::slow;
    plan.write_ns = write_ns;
    plan.duration_ns = static_cast<int64_t>(RUN_S * options.time_scale * 1e9);
    const RunResult result = run_once(plan);
    const double reached = reached_hz(result, setting);
    const double predicted = predicted_hz(setting, write_ns);
    const double error = error_percent(reached, predicted);
    const std::string set_text =
        frequency_text(set_frequency_hz(setting.freq_value, setting.freq_range));
    const std::string name = "slow port, " + std::to_string(write_ns / 1000) + " us a write at " +
                             set_text + ": reached against N x write time";
    const char* verdict = check_target(name, std::fabs(error), PREDICTION_LIMIT_PERCENT, "%",
                                       std::fabs(error) <= PREDICTION_LIMIT_PERCENT);
    const uint32_t stops = signal_report.stops;
    check_target("slow port, " + std::to_string(write_ns / 1000) + " us a write at " + set_text +
                     ": stops counted",
                 stops, 0, "", stops == 0);
    const std::string line = exit_lines();
    std::printf("  %-9s %7.1f us %10.3f %12.3f %+8.2f  %s\n      %s\n", set_text.c_str(),
                static_cast<double>(write_ns) / 1000.0, reached, predicted, error, verdict,
                line.c_str());
    json_open_object(nullptr);
    json_number("set_hz", set_frequency_hz(setting.freq_value, setting.freq_range));
    json_number("write_ns", static_cast<double>(write_ns));
    json_number("reached_hz", reached);
    json_number("predicted_hz", predicted);
    json_number("error_percent", error);
    json_string("exit_line", line);
    json_close();
    clear_signal_report();
}

}  // namespace

void run_slow_port_section(const BenchOptions& options) {
    print_heading(9, "Slow port (a fixed time a write, exact timing, 0.5 s a run, guard on)");
    std::printf("  %-9s %10s %10s %12s %8s\n", "set", "write", "reached Hz", "N x write", "err %");
    json_open_array("slow_port");
    for (const Setting& setting : settings) {
        for (const int64_t write_ns : write_times_ns) {
            measure(setting, write_ns, options);
        }
    }
    json_close();
    std::printf(
        "  N x write: the frequency a port taking that long a write allows (N samples a\n"
        "  period), or the set one where the port keeps up; the line is what the program\n"
        "  prints at exit after such a run.\n");
}
