/*
 * Runs the program's real output loop under measurement and collects the times and counts of its
 * writes. For each run, run_once swaps in a port device and a timer-mask hook, loads the plan's
 * settings, calls run_output and puts the results together afterwards. The device callbacks, the
 * hook and the timer thread share the file-level variables here, so only one run can be going at a
 * time. A key ends the run, stored either by the timer thread after a duration or by the write
 * path at a count.
 */
#include "bench/run_harness.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "common/globals.h"
#include "common/process_environment.h"
#include "console/keyboard.h"
#include "ladder/virtual_ladder.h"
#include "output/frequency.h"
#include "output/sample_output.h"
#include "output/wave_tables.h"
#include "pc/io_space.h"
#include "pc/pc_platform.h"
#include "pc/run_guard.h"
#include "pc/timer_tick.h"
#include "ports/port_device.h"
#include "settings/environment.h"
#include "settings/settings.h"
#include "terminal/terminal.h"

namespace {

// 16 M stamps: a 10 s run at the fastest classic rate fits without a drop.
constexpr size_t STAMP_RING_LOG2 = 24;
constexpr uint64_t NO_LIMIT = UINT64_MAX;

std::unique_ptr<StampRing> stamp_ring;
int64_t stamp_origin_ns = 0;
uint64_t write_count = 0;
uint64_t write_limit = NO_LIMIT;
int64_t limit_reached_ns = 0;
const PortDevice* counted_target = nullptr;

// 0 means that generating has not started. The release store in the hook pairs with the acquire
// load in key_timer.
std::atomic<int64_t> generating_since{0};
int64_t generating_until = 0;
int instant_tick_reads = 0;

void count_write() {
    // Equality, not >=, so the key is stored once, on the write that reaches the limit, even if
    // the loop writes a few more before it sees the key.
    if (++write_count == write_limit) {
        limit_reached_ns = monotonic_ns();
        store_bench_key();
    }
}

// The wav: device's stamping: the time since the recording's origin, into the ring.
void stamp_write(const PortDevice&, uint8_t code) {
    stamp_ring->push(monotonic_ns() - stamp_origin_ns, code);
    count_write();
}

void counted_write(const PortDevice&, uint8_t code) {
    counted_target->write_data(code);
    count_write();
}

int64_t slow_write_ns = 0;
int64_t slow_first_ns = 0;
int64_t slow_last_ns = 0;

// Busy until the write's time is up, on the clock the loop reads.
void slow_write(const PortDevice&, uint8_t) {
    const int64_t start = monotonic_ns();
    // 0 stands for no write yet, so only the first write of a run sets this.
    slow_first_ns = slow_first_ns == 0 ? start : slow_first_ns;
    slow_last_ns = start;
    while (monotonic_ns() - start < slow_write_ns) {
    }
    count_write();
}

const PortDevice stamping_device = {"stamping", stamp_write, nullptr};
const PortDevice slow_device = {"slow", slow_write, nullptr};
const PortDevice counting_device = {"counting", counted_write, nullptr};

// What the program's platform does when the timer is masked, with the times noted.
void bench_timer_mask(bool masked) {
    if (masked) {
        // The console, tick and guard work comes before the start is noted, and the end is noted
        // before they are undone, so none of it counts as generating time.
        present_console_now();
        hold_timer_tick(true);
        start_run_guard();
        generating_since.store(monotonic_ns(), std::memory_order_release);
    } else {
        generating_until = monotonic_ns();
        end_run_guard();
        hold_timer_tick(false);
    }
}

// Calibration sees one change, then one more after its first block: one block
// in a tick, so every delay truncates to 0 and only the loop's own cost is left.
uint8_t instant_tick() {
    // Successive reads give 0, 1, 1, 2 and then stay at 2. The counter has to be back at 0 before
    // each run, or calibration would see no change at all.
    const int read = instant_tick_reads++;
    return static_cast<uint8_t>(read == 0 ? 0 : read < 3 ? 1 : 2);
}

timespec timespec_of(int64_t ns) {
    return {static_cast<time_t>(ns / NANOSECONDS_PER_SECOND),
            static_cast<long>(ns % NANOSECONDS_PER_SECOND)};
}

// Waits for generating to start, then stores the key when the duration is up.
void key_timer(int64_t duration_ns, int64_t* stored_at) {
    while (generating_since.load(std::memory_order_acquire) == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // The deadline is absolute, counted from the noted start, so neither the 100 us polling above
    // nor a sleep restarted after a signal moves the end of the run.
    const timespec due = timespec_of(generating_since.load() + duration_ns);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != 0) {
    }
    *stored_at = monotonic_ns();
    store_bench_key();
}

void drain_stamps(RunResult& result) {
    result.stamps.reserve(write_count);
    LadderStamp stamp{};
    stamp_ring->claim_until(INT64_MAX);
    while (stamp_ring->pop(stamp)) {
        result.stamps.push_back(stamp.time_ns);
    }
}

void install_devices(const RunPlan& plan) {
    slow_first_ns = 0;
    slow_last_ns = 0;
    if (plan.device == BenchDevice::stamping) {
        // The ring is made on the first stamping run and kept for later ones.
        if (!stamp_ring) {
            stamp_ring = std::make_unique<StampRing>(STAMP_RING_LOG2);
        }
        install_port_device(&stamping_device);
    } else if (plan.device == BenchDevice::slow) {
        slow_write_ns = plan.write_ns;
        install_port_device(&slow_device);
    } else {
        install_counting_device();
    }
}

void set_generator(const RunPlan& plan) {
    // Starting from the initial settings keeps an earlier run's changes out; adjust_settings comes
    // last so that it can override any of these.
    generator_settings = INITIAL_GENERATOR_SETTINGS;
    generator_settings.freq_range = plan.freq_range;
    generator_settings.freq_value = plan.freq_value;
    generator_settings.output_on = 1;
    environment_settings.timing = plan.timing;
    if (plan.adjust_settings != nullptr) {
        plan.adjust_settings();
    }
}

}  // namespace

void install_counting_device() {
    // Taken before the replacement, since counted_write passes each code on to it. The counting
    // device must not already be installed, or it would become its own target.
    counted_target = installed_port_device();
    install_port_device(&counting_device);
    write_count = 0;
    write_limit = NO_LIMIT;
}

void store_bench_key() {
    store_key('a', 0x1E);
}

RunPlan plan_for(int16_t freq_range, int16_t freq_value) {
    return RunPlan{freq_range, freq_value, TIMING_EXACT, true, 0, 0, BenchDevice::stamping,
                   false,      0};
}

uint16_t samples_per_period(int16_t freq_range) {
    return wave_tables[WAVE_SINE][size_index_for_range(freq_range)].sample_count;
}

int64_t planned_sample_rate(const RunPlan& plan) {
    return samples_per_second(plan.freq_value, plan.freq_range,
                              samples_per_period(plan.freq_range));
}

double measured_write_rate(const std::vector<int64_t>& stamps) {
    if (stamps.size() < 2) {
        return 0.0;
    }
    const auto span = static_cast<double>(stamps.back() - stamps.front());
    // Three stamps at 0, 50,000 and 100,000 ns are two intervals in 100,000 ns: 20,000 writes a
    // second.
    return static_cast<double>(stamps.size() - 1) * 1e9 / span;
}

RunningRate running_write_rate(const std::vector<int64_t>& stamps, const RunPlan& plan) {
    const int64_t rate = planned_sample_rate(plan);
    const int64_t limit = stall_limit_ns(rate, samples_per_period(plan.freq_range));
    RunningRate running{0.0, 0, 0};
    for (size_t k = 1; k < stamps.size(); ++k) {
        const int64_t interval = stamps[k] - stamps[k - 1];
        if (interval > limit) {
            ++running.stops;
            // One sample interval of each stop stays in the span, because the stop still counts as
            // an interval in the rate below. At 20,000 samples a second, a stop of 10,000,000 ns
            // leaves out 9,950,000.
            running.stopped_ns += interval - NANOSECONDS_PER_SECOND / rate;
        }
    }
    if (stamps.size() >= 2) {
        const int64_t span = stamps.back() - stamps.front() - running.stopped_ns;
        running.writes_a_second =
            static_cast<double>(stamps.size() - 1) * 1e9 / static_cast<double>(span);
    }
    return running;
}

RunResult run_once(const RunPlan& plan) {
    RunResult result{};
    const PortDevice* previous_device = installed_port_device();
    const SampleTiming previous_timing = environment_settings.timing;
    clear_keyboard();
    install_devices(plan);
    set_generator(plan);
    set_run_guard_enabled(plan.guard);
    set_timer_mask_hook(bench_timer_mask);
    instant_tick_reads = 0;
    set_tick_source(plan.instant_calibration ? instant_tick : nullptr);
    write_count = 0;
    // Set after install_devices, because installing the counting device resets the limit.
    write_limit = plan.write_limit > 0 ? plan.write_limit : NO_LIMIT;
    limit_reached_ns = 0;
    // The ring outlives a run and its drop count runs on, so the run's own drops are a difference.
    const uint64_t dropped_before = stamp_ring ? stamp_ring->dropped_stamps() : 0;
    // Cleared before the timer thread starts, which would otherwise take the previous run's start
    // for this one's and store the key too soon.
    generating_since.store(0);
    stamp_origin_ns = monotonic_ns();
    std::thread timer;
    if (plan.duration_ns > 0) {
        timer = std::thread(key_timer, plan.duration_ns, &result.key_stored_ns);
    }
    run_output();
    if (timer.joinable()) {
        // Joined before the results are read, as the thread writes key_stored_ns into them, and
        // before the keyboard is cleared, so that its key cannot slip into the next run.
        timer.join();
    }
    result.generate_start_ns = generating_since.load();
    result.generate_end_ns = generating_until;
    result.writes = write_count;
    // If the write limit was reached, its time replaces the timer's.
    if (limit_reached_ns != 0) {
        result.key_stored_ns = limit_reached_ns;
    }
    result.first_write_ns = slow_first_ns;
    result.last_write_ns = slow_last_ns;
    if (plan.device == BenchDevice::stamping) {
        result.dropped_stamps = stamp_ring->dropped_stamps() - dropped_before;
        drain_stamps(result);
    }
    set_tick_source(nullptr);
    set_timer_mask_hook(nullptr);
    install_port_device(previous_device);
    environment_settings.timing = previous_timing;
    clear_keyboard();
    return result;
}

bool open_bench_device(const char* device) {
    setenv("LPTGEN_PORT", device, 1);
    read_process_environment();
    std::string error;
    // The platform is opened only if the settings pass; error then holds the reason from whichever
    // step failed.
    const bool opened = check_pc_settings(error) && open_pc_platform(data_port, error);
    unsetenv("LPTGEN_PORT");
    // Read again without the variable, so the device name does not stay in the settings.
    read_process_environment();
    if (!opened) {
        std::printf("  %s: %s\n", device, error.c_str());
    }
    return opened;
}
