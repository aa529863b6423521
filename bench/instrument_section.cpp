// 14. The instrument: the loop's cost a sample with the level and repeated
// bursts against the default, in interleaved runs on a signal clock that is
// never ahead (the loop writes flat out); then each burst's start and end
// against its grid, on the real-port path (each write's own time) and in a
// wav: recording at 1 MHz (what the file holds).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/order_statistics.h"
#include "bench/process_measures.h"
#include "bench/report.h"
#include "bench/run_harness.h"
#include "bench/sections.h"
#include "common/monotonic_clock.h"
#include "console/keyboard.h"
#include "output/sample_output.h"
#include "output/signal_grid.h"
#include "pc/io_space.h"
#include "pc/pc_platform.h"
#include "ports/port_device.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

constexpr int REPEATS = 7;
constexpr double COST_RATIO_LIMIT = 1.10;  // the instrument within 10% of the default
constexpr int32_t BURST_MS = 20;           // 20 periods of 1.00 kHz
constexpr int32_t REPEAT_MS = 50;
constexpr int32_t FLAT_OUT_BURST_MS = 50;  // gaps shorter than the lead: the loop never sleeps
constexpr int32_t FLAT_OUT_REPEAT_MS = 80;
std::string wav_path() {
    return bench_scratch_path("bursts.wav");
}

// A device on a signal clock that reads the last write's time: the loop is
// never ahead of it, so it never sleeps, and never behind, so it never stalls.
int64_t last_due = 0;
uint64_t flat_out_writes = 0;
uint64_t flat_out_limit = 0;

void flat_out_write_at(const PortDevice&, uint8_t, int64_t due_ns) {
    last_due = due_ns;
    if (++flat_out_writes == flat_out_limit) {
        store_key('a', 0x1E);
    }
}

int64_t flat_out_now(const PortDevice&) {
    return last_due;
}

const SignalTimeCalls flat_out_time = {flat_out_write_at, flat_out_now};
const PortDevice flat_out_device = {"flat out", [](const PortDevice&, uint8_t) {}, nullptr,
                                    &flat_out_time};

void instrument_settings(bool on, int32_t burst_ms, int32_t repeat_ms) {
    environment_settings.instrument = on;
    generator_settings = INITIAL_GENERATOR_SETTINGS;
    generator_settings.output_on = 1;
    if (on) {
        generator_settings.level = LEVEL_MINUS20;
        generator_settings.burst = {0, 0, 1, burst_ms, 0};
        generator_settings.repeat = {0, 0, 1, repeat_ms, 0};
    }
}

double ns_a_write(bool instrument, uint64_t writes) {
    instrument_settings(instrument, FLAT_OUT_BURST_MS, FLAT_OUT_REPEAT_MS);
    close_signal_grid();
    clear_keyboard();
    install_port_device(&flat_out_device);
    last_due = monotonic_ns();
    flat_out_writes = 0;
    flat_out_limit = writes;
    const int64_t start = monotonic_ns();
    run_output();
    const int64_t elapsed = monotonic_ns() - start;
    install_port_device(nullptr);
    clear_keyboard();
    return static_cast<double>(elapsed) / static_cast<double>(flat_out_writes);
}

void measure_cost(const BenchOptions& options) {
    const auto writes = static_cast<uint64_t>(4000000 * std::min(options.time_scale, 1.0)) + 1000;
    std::vector<double> off;
    std::vector<double> on;
    for (int repeat = 0; repeat < REPEATS; ++repeat) {
        off.push_back(ns_a_write(false, writes));
        on.push_back(ns_a_write(true, writes));
    }
    const double ratio = median_of(on) / median_of(off);
    std::printf("  %-34s %8.2f ns a write\n", "default (continuous, 0 dBm)", median_of(off));
    std::printf("  %-34s %8.2f ns a write  (x%.3f)  %s\n", "instrument (-20 dBm, repeated)",
                median_of(on), ratio,
                check_target("instrument loop cost / default", ratio, COST_RATIO_LIMIT, "x",
                             ratio <= COST_RATIO_LIMIT));
    json_open_object("loop cost");
    json_number("default_ns", median_of(off));
    json_number("instrument_ns", median_of(on));
    json_number("ratio", ratio);
    json_close();
}

struct BurstTimes {
    std::vector<double> start_ns;  // each burst's first write, from its place k x repeat on
    std::vector<double> end_ns;    // its hold's write, from burst start + 20 periods
};

// Writes of one burst follow each other within a sample time; a gap of more
// than a millisecond starts the next. The grid is the first burst's start.
BurstTimes times_of_bursts(const std::vector<int64_t>& stamps) {
    BurstTimes times;
    std::vector<size_t> firsts;
    for (size_t k = 0; k < stamps.size(); ++k) {
        if (k == 0 || stamps[k] - stamps[k - 1] > 1000000) {
            firsts.push_back(k);
        }
    }
    std::vector<double> offsets;
    for (size_t b = 0; b + 1 < firsts.size(); ++b) {
        offsets.push_back(static_cast<double>(stamps[firsts[b]] - stamps[firsts[0]]) -
                          1e6 * REPEAT_MS * static_cast<double>(b));
    }
    // The grid's own phase is the starts' median offset: a write's constant
    // time (the first burst came from a pass, the rest from a sleep) is not
    // an error of the grid.
    const double phase = offsets.empty() ? 0 : median_of(offsets);
    for (size_t b = 0; b + 1 < firsts.size(); ++b) {
        times.start_ns.push_back(std::fabs(offsets[b] - phase));
        const int64_t hold = stamps[firsts[b + 1] - 1];
        times.end_ns.push_back(
            std::fabs(static_cast<double>(hold - stamps[firsts[b]]) - 1e6 * BURST_MS));
    }
    return times;
}

void report_bursts(const char* path, const BurstTimes& times) {
    std::printf("  %-20s %6zu bursts  start p50 %7.2f p99 %7.2f us  end p50 %7.2f p99 %7.2f us\n",
                path, times.start_ns.size(), percentile(times.start_ns, 0.5) / 1e3,
                percentile(times.start_ns, 0.99) / 1e3, percentile(times.end_ns, 0.5) / 1e3,
                percentile(times.end_ns, 0.99) / 1e3);
    json_open_object(nullptr);
    json_string("path", path);
    json_number("bursts", static_cast<double>(times.start_ns.size()));
    json_number("start_p50_us", percentile(times.start_ns, 0.5) / 1e3);
    json_number("start_p99_us", percentile(times.start_ns, 0.99) / 1e3);
    json_number("end_p50_us", percentile(times.end_ns, 0.5) / 1e3);
    json_number("end_p99_us", percentile(times.end_ns, 0.99) / 1e3);
    json_close();
}

void set_repeated_bursts() {
    generator_settings.burst = {0, 0, 1, BURST_MS, 0};
    generator_settings.repeat = {0, 0, 1, REPEAT_MS, 0};
}

RunPlan burst_plan(BenchDevice device, double seconds) {
    RunPlan plan = plan_for(RANGE_X1KHZ, 10);
    plan.device = device;
    plan.duration_ns = static_cast<int64_t>(seconds * 1e9);
    plan.adjust_settings = set_repeated_bursts;
    return plan;
}

// The recording's codes: the data chunk of an 8-bit WAV file.
std::vector<uint8_t> recorded_codes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const size_t end = std::min(bytes.size(), at + 8 + size);
            return {bytes.begin() + static_cast<long>(at + 8),
                    bytes.begin() + static_cast<long>(end)};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// In a 1 MHz recording each change of code is a write's time; the bursts are
// the runs of changes, the hold (sample 0's code) between them.
std::vector<int64_t> change_times(const std::vector<uint8_t>& codes) {
    std::vector<int64_t> times;
    for (size_t k = 1; k < codes.size(); ++k) {
        if (codes[k] != codes[k - 1] && codes[k - 1] != 0) {
            times.push_back(static_cast<int64_t>(k) * 1000);  // ns at 1 MHz
        }
    }
    return times;
}

void measure_wav_bursts(double seconds) {
    setenv("LPTGEN_WAV_RATE", "1000000", 1);
    const bool opened = open_bench_device(("wav:" + wav_path()).c_str());
    unsetenv("LPTGEN_WAV_RATE");
    if (!opened) {
        return;
    }
    environment_settings.instrument = true;
    close_signal_grid();
    run_once(burst_plan(BenchDevice::installed, seconds));
    close_pc_platform();
    install_port_device(nullptr);
    // A change's time is a write's but for the first of each burst (sample 0,
    // the hold's code) and its hold: both are one sample time (31.25 us) from
    // the first and last changes, the same for every burst.
    std::vector<int64_t> times = change_times(recorded_codes(wav_path().c_str()));
    std::remove(wav_path().c_str());
    BurstTimes bursts = times_of_bursts(times);
    for (double& end : bursts.end_ns) {
        end = std::fabs(end - 31250.0);  // the first change is sample 1's write
    }
    report_bursts("wav: at 1 MHz", bursts);
}

}  // namespace

void run_instrument_section(const BenchOptions& options) {
    print_heading(14, "The instrument (LPTGEN_INSTRUMENT=1): cost, bursts on their grid");
    measure_cost(options);
    const double seconds = std::max(1.0, 5.0 * std::min(options.time_scale, 1.0));
    json_open_array("bursts");
    environment_settings.instrument = true;
    close_signal_grid();
    const RunResult real = run_once(burst_plan(BenchDevice::stamping, seconds));
    report_bursts("real port", times_of_bursts(real.stamps));
    measure_wav_bursts(seconds);
    json_close();
    environment_settings.instrument = false;
    close_signal_grid();
    generator_settings = INITIAL_GENERATOR_SETTINGS;
    clear_keyboard();
}
