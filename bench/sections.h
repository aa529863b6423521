// The sections of the benchmark, in the order they are printed.
#pragma once

#include <cstdint>
#include <string>

struct BenchOptions {
    double time_scale;      // 1 for the real figures; --quick shortens every run
    std::string self_path;  // this program, re-run under callgrind for instruction counts
};

void run_frequency_section(const BenchOptions& options);
void run_loop_cost_section(const BenchOptions& options);
void run_calibration_section();
void run_delay_truth_section();
void run_jitter_section(const BenchOptions& options);
// Its last part: a real port's deadline wait spinning against sleeping.
void compare_sleeping(const BenchOptions& options);
void run_key_latency_section(const BenchOptions& options);
void run_screen_section();
void run_audio_section(const BenchOptions& options);
void run_slow_port_section(const BenchOptions& options);
void run_cpu_share_section(const BenchOptions& options);
void run_signal_start_section(const BenchOptions& options);
void run_players_section(const BenchOptions& options);
void run_remote_section(const BenchOptions& options);
void run_instrument_section(const BenchOptions& options);

// The loop alone for a number of passes, for counting its instructions:
// device is "none", "stamping", "wav" or "minimal". Gives the exit status.
int run_loop_child(const std::string& device, uint64_t passes);
