// Output runs for measuring: the real run_output, ended by a key stored from
// another thread after a chosen time of generating, or by a device after a
// chosen number of writes; every write of the stamping device is stamped the
// way the wav: device stamps it.
#pragma once

#include <cstdint>
#include <vector>

#include "output/sample_timing.h"

enum class BenchDevice {
    stamping,   // the wav: device's stamp ring, in memory: every write's time
    installed,  // whatever port device is installed (none, or the program's wav:)
    slow,       // a port that takes a fixed time a write (RunPlan::write_ns), as ppdev can
};

struct RunPlan {
    int16_t freq_range;
    int16_t freq_value;
    SampleTiming timing;
    bool guard;            // the run guard on, as in the program
    int64_t duration_ns;   // > 0: a key is stored this long after generating starts
    uint64_t write_limit;  // > 0: the device stores a key after this many writes
    BenchDevice device;
    bool instant_calibration;  // calibration counts one block: step_delay 0
    int64_t write_ns;          // BenchDevice::slow: how long each write takes
    void (*adjust_settings)() = nullptr;  // after the plan's settings: more of them
};

struct RunResult {
    std::vector<int64_t> stamps;  // write times, ns since the run's origin (stamping only)
    uint64_t writes;              // counted writes
    uint64_t dropped_stamps;      // stamps the ring could not take
    int64_t generate_start_ns;    // timer masked: generating starts (monotonic)
    int64_t generate_end_ns;      // timer unmasked: the run has ended
    int64_t key_stored_ns;        // when the ending key was stored
    int64_t first_write_ns;       // BenchDevice::slow: when the first and last writes began
    int64_t last_write_ns;
};

// A plan with the defaults: sine, exact timing (the program's default), guard
// on, stamping, no end set.
RunPlan plan_for(int16_t freq_range, int16_t freq_value);

// Runs run_output once with output on and the plan's settings, then leaves the
// keyboard empty and the tick and devices as they were.
RunResult run_once(const RunPlan& plan);

// Samples a second that the plan's setting asks for (f x N).
int64_t planned_sample_rate(const RunPlan& plan);

// Writes a second from the stamps: (writes - 1) / (last - first). 0 if too few.
double measured_write_rate(const std::vector<int64_t>& stamps);

// The write rate while the loop ran (exact timing): an interval longer than the
// stall limit is a stop after which the deadlines start afresh, and the time it
// moved the signal on (the interval less one sample interval) is left out, as
// the program leaves it out of its own report.
struct RunningRate {
    double writes_a_second;
    int stops;
    int64_t stopped_ns;
};
RunningRate running_write_rate(const std::vector<int64_t>& stamps, const RunPlan& plan);

// Table length for a range.
uint16_t samples_per_period(int16_t freq_range);

// Puts a device that counts the writes in front of the installed one, for a
// loop that writes without run_once; install the previous device to remove it.
void install_counting_device();

// The key a run is ended with; any key will do.
void store_bench_key();

// Opens the program's platform on a device named as LPTGEN_PORT names it (set
// only while it opens); false, with the reason printed, when it does not open.
bool open_bench_device(const char* device);
