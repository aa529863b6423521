// 10. CPU while generating: the process's share of a core (every thread: the
// sample loop and the device's own) while the real run_output plays through
// the program's own devices: nothing (none), a recording to /dev/null, and the
// sound card through ALSA's null PCM. Exact timing, so the virtual devices run
// on signal time.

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
#include "pc/io_space.h"
#include "pc/pc_platform.h"
#include "pc/run_guard.h"
#include "pc/timer_tick.h"
#include "ports/port_device.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

constexpr double CPU_LIMIT_PERCENT = 2.0;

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

void timer_mask(bool masked) {
    if (masked) {
        hold_timer_tick(true);
        start_run_guard_for_port();
        cpu_at_start = process_cpu_seconds();
        generating_since.store(monotonic_ns(), std::memory_order_release);
    } else {
        cpu_at_end = process_cpu_seconds();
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

// The share of a core, or a negative value when the device would not open.
double cpu_share(const char* device, const Setting& setting, double seconds) {
    if (!open_bench_device(device)) {
        return -1;
    }
    set_timer_mask_hook(timer_mask);
    generator_settings = INITIAL_GENERATOR_SETTINGS;
    generator_settings.freq_range = setting.range;
    generator_settings.freq_value = setting.value;
    generator_settings.output_on = 1;
    environment_settings.timing = TIMING_EXACT;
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
    return 100.0 * (cpu_at_end - cpu_at_start) / wall;
}

}  // namespace

void run_cpu_share_section(const BenchOptions& options) {
    print_heading(10, "CPU while generating (the whole process, exact timing, 3 s a run)");
    json_open_object("cpu while generating");
    use_null_sound_card();
    const double seconds = std::max(1.0, 3.0 * options.time_scale);
    for (const char* device : devices_measured) {
        for (const Setting& setting : settings_measured) {
            const double percent = cpu_share(device, setting, seconds);
            if (percent < 0) {
                continue;
            }
            const std::string name = std::string("CPU, ") + device + ", " + setting.name;
            const char* verdict = check_target(name, percent, CPU_LIMIT_PERCENT, "% of a core",
                                               percent < CPU_LIMIT_PERCENT);
            std::printf("  %-20s %-9s %6.2f %% of a core %s\n", device, setting.name, percent,
                        verdict);
            json_number(name.c_str(), percent);
        }
    }
    json_close();
}
