// 11. The signal's start and change: from F2 (the pass that starts output) to
// the first write, and from a frequency key to the new signal's first write,
// on the real-port path (the write's own time) and on the virtual devices (the
// write's time on their signal clock: what the recording or the card plays,
// before the card's own queue). Exact timing starts at once; classic timing
// calibrates first.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/order_statistics.h"
#include "bench/process_measures.h"
#include "bench/report.h"
#include "bench/run_harness.h"
#include "bench/sections.h"
#include "common/globals.h"
#include "common/monotonic_clock.h"
#include "console/keyboard.h"
#include "output/pc_ops.h"
#include "output/sample_output.h"
#include "output/signal_grid.h"
#include "pc/io_space.h"
#include "pc/pc_platform.h"
#include "pc/run_guard.h"
#include "pc/timer_tick.h"
#include "ports/port_device.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

constexpr uint64_t WRITES_A_RUN = 64;
constexpr double START_LIMIT_NS = 1e6;  // a run writes within 1 ms of its key

const PortDevice* wrapped = nullptr;  // the opened device; null: the real-port stand-in
int64_t first_write_ns = 0;
int64_t key_stored_ns = 0;
uint64_t writes = 0;
uint64_t key_at_write = 0;

int64_t wrapped_now() {
    return wrapped != nullptr ? wrapped->signal_now() : monotonic_ns();
}

void note_write(int64_t time_ns) {
    if (first_write_ns == 0) {
        first_write_ns = time_ns;
    }
    if (++writes == key_at_write) {
        key_stored_ns = wrapped_now();
        store_key('a', 0x1E);
    }
}

void port_write(const PortDevice&, uint8_t) {
    note_write(monotonic_ns());
}

void signal_write_at(const PortDevice&, uint8_t code, int64_t due_ns) {
    note_write(due_ns);
    wrapped->write_at(code, due_ns);
}

int64_t wrapped_take_back_after(const PortDevice&, int64_t time_ns) {
    return wrapped->take_back_after(time_ns);
}

int64_t wrapped_signal_now(const PortDevice&) {
    return wrapped_now();
}

const SignalTimeCalls wrapped_signal_time = {signal_write_at, wrapped_signal_now,
                                             wrapped_take_back_after};
const PortDevice real_port_stand_in = {"real port", port_write, nullptr};
const PortDevice signal_time_wrapper = {"wrapped", [](const PortDevice&, uint8_t) {}, nullptr,
                                        &wrapped_signal_time};

void timer_mask(bool masked) {
    hold_timer_tick(masked);
    if (masked) {
        start_run_guard_for_port();
    } else {
        end_run_guard();
    }
}

void take_key() {
    while (key_available()) {
        read_raw_key();
    }
}

// One run from a key at key_ns (the signal clock); gives the first write's delay.
double run_from(int64_t key_ns) {
    first_write_ns = 0;
    key_at_write = writes + WRITES_A_RUN;
    run_output();
    take_key();
    return static_cast<double>(first_write_ns - key_ns);
}

struct Figures {
    std::vector<double> start_ns;
    std::vector<double> change_ns;
};

Figures measure(SampleTiming timing, int trials) {
    Figures figures;
    environment_settings.timing = timing;
    for (int trial = 0; trial < trials; ++trial) {
        generator_settings = INITIAL_GENERATOR_SETTINGS;
        generator_settings.output_on = 1;
        close_signal_grid();    // F2 stop, then F2: a new signal
        note_output_stopped();  // and the guard's memory is let go
        figures.start_ns.push_back(run_from(wrapped_now()));
        generator_settings.freq_value = 15;  // F3 in the frequency menu
        figures.change_ns.push_back(run_from(key_stored_ns));
    }
    return figures;
}

// judged: the 1 ms target applies (exact timing, the loop's own share).
void report(const std::string& device, SampleTiming timing, const Figures& figures,
            bool judged = true) {
    const char* timing_name = timing == TIMING_EXACT ? "exact" : "classic";
    const double start_p99 = percentile(figures.start_ns, 0.99);
    const double change_p99 = percentile(figures.change_ns, 0.99);
    const std::string name = "F2 to first write, " + device + ", " + timing_name;
    const char* verdict =
        judged && timing == TIMING_EXACT
            ? check_target(name, start_p99, START_LIMIT_NS, "ns", start_p99 <= START_LIMIT_NS)
            : "";
    std::printf("  %-20s %-7s %10.0f %10.0f %10.0f %10.0f  %s\n", device.c_str(), timing_name,
                percentile(figures.start_ns, 0.5) / 1e3, start_p99 / 1e3,
                percentile(figures.change_ns, 0.5) / 1e3, change_p99 / 1e3, verdict);
    json_open_object(nullptr);
    json_string("device", device);
    json_string("timing", timing_name);
    json_number("start_p50_us", percentile(figures.start_ns, 0.5) / 1e3);
    json_number("start_p99_us", start_p99 / 1e3);
    json_number("change_p50_us", percentile(figures.change_ns, 0.5) / 1e3);
    json_number("change_p99_us", change_p99 / 1e3);
    json_close();
}

bool open_device(const char* device) {
    if (!open_bench_device(device)) {
        return false;
    }
    wrapped = installed_port_device();
    install_port_device(&signal_time_wrapper);
    return true;
}

void close_device() {
    close_pc_platform();
    install_port_device(nullptr);
    wrapped = nullptr;
}

}  // namespace

void run_signal_start_section(const BenchOptions& options) {
    print_heading(11, "The signal's start and change (first write after the key, us)");
    std::printf("  %-20s %-7s %10s %10s %10s %10s\n", "device", "timing", "F2 p50", "F2 p99",
                "change p50", "change p99");
    json_open_array("signal start");
    use_null_sound_card();
    const int trials = std::max(10, static_cast<int>(100 * std::min(options.time_scale, 1.0)));
    clear_keyboard();
    set_timer_mask_hook(timer_mask);
    install_port_device(&real_port_stand_in);
    // With the guard, F2's run also locks this process's memory (the bench's
    // rings are large; it stays locked for the key's run) and each run raises
    // the threads: shown, not judged.
    report("real port", TIMING_EXACT, measure(TIMING_EXACT, trials), false);
    set_run_guard_enabled(false);
    report("real port, no guard", TIMING_EXACT, measure(TIMING_EXACT, trials));
    set_run_guard_enabled(true);
    report("real port", TIMING_CLASSIC, measure(TIMING_CLASSIC, 5));
    install_port_device(nullptr);
    for (const char* device : {"wav:/dev/null", "audio:lptgen_bench"}) {
        if (open_device(device)) {
            set_timer_mask_hook(timer_mask);
            report(device, TIMING_EXACT, measure(TIMING_EXACT, trials));
            close_device();
        }
    }
    set_timer_mask_hook(nullptr);
    close_signal_grid();
    generator_settings = INITIAL_GENERATOR_SETTINGS;
    environment_settings.timing = TIMING_EXACT;
    clear_keyboard();
    json_close();
}
