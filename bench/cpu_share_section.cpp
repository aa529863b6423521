// 10. CPU while generating: the process's share of a core (every thread: the
// sample loop and the device's own) while the real run_output plays through
// the program's own devices: nothing (none), a recording to /dev/null, and the
// sound card through ALSA's null PCM. Exact timing, so the virtual devices run
// on signal time.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/process_measures.h"
#include "bench/report.h"
#include "bench/run_harness.h"
#include "bench/sections.h"
#include "common/globals.h"
#include "console/keyboard.h"
#include "output/pc_ops.h"
#include "output/sample_output.h"
#include "output/sample_timing.h"
#include "output/signal_grid.h"
#include "pc/io_space.h"
#include "pc/pc_platform.h"
#include "pc/run_guard.h"
#include "pc/timer_tick.h"
#include "ports/port_device.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

constexpr double CPU_LIMIT_PERCENT = 2.0;
// A player's rate: a thread that wakes no more often costs no more in wake-ups.
constexpr double WAKEUP_LIMIT_PER_SECOND = 55.0;

struct Setting {
    const char* name;
    int16_t range;
    int16_t value;
};

constexpr Setting settings_measured[] = {
    {"10 Hz", RANGE_X10HZ, 10}, {"1.00 kHz", RANGE_X1KHZ, 10}, {"20.0 kHz", RANGE_X10K, 20}};
constexpr const char* devices_measured[] = {"none", "wav:/dev/null", "audio:lptgen_bench"};

// Generating starts and ends where the timer is masked: calibration is left out.
std::atomic<int64_t> generating_since{0};
int64_t generating_until = 0;
double cpu_at_start = 0;
double cpu_at_end = 0;
int loop_tid = 0;
ThreadWakeups wakeups_at_start[MAX_THREADS_MEASURED];
ThreadWakeups wakeups_at_end[MAX_THREADS_MEASURED];
int threads_at_start = 0;
int threads_at_end = 0;

void timer_mask(bool masked) {
    if (masked) {
        hold_timer_tick(true);
        start_run_guard_for_port();
        loop_tid = gettid();
        threads_at_start = thread_wakeups(wakeups_at_start, MAX_THREADS_MEASURED);
        cpu_at_start = process_cpu_seconds();
        generating_since.store(monotonic_ns(), std::memory_order_release);
    } else {
        cpu_at_end = process_cpu_seconds();
        threads_at_end = thread_wakeups(wakeups_at_end, MAX_THREADS_MEASURED);
        generating_until = monotonic_ns();
        end_run_guard();
        hold_timer_tick(false);
    }
}

void store_key_after(int64_t duration_ns) {
    while (generating_since.load(std::memory_order_acquire) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(duration_ns));
    store_key('a', 0x1E);
}

struct Share {
    double percent;       // of a core; negative when the device would not open
    double loop_wakeups;  // a second, the sample loop's thread
    double most_wakeups;  // a second, the busiest of the other threads
};

// The share of a core and the wake-ups while generating.
Share cpu_share(const char* device, const Setting& setting, double seconds) {
    if (!open_bench_device(device)) {
        return {-1, 0, 0};
    }
    set_timer_mask_hook(timer_mask);
    generator_settings = INITIAL_GENERATOR_SETTINGS;
    generator_settings.freq_range = setting.range;
    generator_settings.freq_value = setting.value;
    generator_settings.output_on = 1;
    environment_settings.timing = TIMING_EXACT;
    close_signal_grid();  // the last device's grid is on another clock
    clear_keyboard();
    generating_since.store(0);
    std::thread timer(store_key_after, static_cast<int64_t>(seconds * 1e9));
    run_output();
    timer.join();
    close_pc_platform();
    set_timer_mask_hook(nullptr);
    install_port_device(nullptr);
    clear_keyboard();
    const double wall = static_cast<double>(generating_until - generating_since.load()) / 1e9;
    Share share{100.0 * (cpu_at_end - cpu_at_start) / wall, 0, 0};
    share.most_wakeups =
        most_other_wakeups_per_second(wakeups_at_start, threads_at_start, wakeups_at_end,
                                      threads_at_end, wall, loop_tid, share.loop_wakeups);
    return share;
}

void report(const char* device, const Setting& setting, const Share& share) {
    const std::string name = std::string("CPU, ") + device + ", " + setting.name;
    const char* verdict = check_target(name, share.percent, CPU_LIMIT_PERCENT, "% of a core",
                                       share.percent < CPU_LIMIT_PERCENT);
    const double most = std::max(share.loop_wakeups, share.most_wakeups);
    const std::string wakeups_name = std::string("wake-ups, ") + device + ", " + setting.name;
    const char* wakeups_verdict = check_target(wakeups_name, most, WAKEUP_LIMIT_PER_SECOND,
                                               "a second", most <= WAKEUP_LIMIT_PER_SECOND);
    std::printf("  %-20s %-9s %6.2f %% of a core %s  %6.0f %6.0f %s\n", device, setting.name,
                share.percent, verdict, share.loop_wakeups, share.most_wakeups, wakeups_verdict);
    json_number(name.c_str(), share.percent);
    json_number((wakeups_name + ", loop").c_str(), share.loop_wakeups);
    json_number((wakeups_name + ", other threads").c_str(), share.most_wakeups);
}

}  // namespace

void run_cpu_share_section(const BenchOptions& options) {
    print_heading(10, "CPU while generating (the whole process, exact timing, 3 s a run)");
    std::printf("  %-20s %-9s %-27s %s\n", "", "", "", "wake-ups a second: loop, busiest other");
    json_open_object("cpu while generating");
    use_null_sound_card();
    const double seconds = std::max(1.0, 3.0 * options.time_scale);
    for (const char* device : devices_measured) {
        for (const Setting& setting : settings_measured) {
            const Share share = cpu_share(device, setting, seconds);
            if (share.percent >= 0) {
                report(device, setting, share);
            }
        }
    }
    json_close();
}
