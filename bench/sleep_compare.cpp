// Part of section 5: a real port's deadline wait spinning throughout against
// sleeping for most of it, at 10 Hz and at the shortest period that sleeps.
// The two waits are interleaved round by round (the order swapped each round)
// so that a change in the machine's load falls on both; the figures pool the
// rounds, with the spread of the rounds' own p99.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/order_statistics.h"
#include "bench/process_measures.h"
#include "bench/report.h"
#include "bench/run_harness.h"
#include "bench/sections.h"
#include "bench/signal_model.h"
#include "common/monotonic_clock.h"
#include "output/sample_timing.h"
#include "settings/settings.h"

namespace {

constexpr int ROUNDS = 20;
constexpr double ROUND_RUN_S = 1.0;
constexpr double SLEEP_P99_LIMIT_NS = 2000.0;

struct SleepCase {
    int16_t freq_range;
    int16_t freq_value;
};

// 10 Hz: 256 samples a period, 390.6 us each; and the shortest period at or
// above DEADLINE_SLEEP_MIN_PERIOD_NS in the same range.
constexpr int16_t TEN_HZ_SAMPLES = 256;
constexpr SleepCase sleep_cases[] = {
    {RANGE_X10HZ, 10},
    {RANGE_X10HZ, static_cast<int16_t>(NANOSECONDS_PER_SECOND /
                                       (DEADLINE_SLEEP_MIN_PERIOD_NS * TEN_HZ_SAMPLES))},
};

// One wait's runs: the intervals between writes and each write's time against
// its own deadline (how much later than its run's earliest write), in ns,
// pooled over the rounds; each round's p99 write error and CPU share.
struct WaitRuns {
    std::vector<double> intervals;
    std::vector<double> errors;
    std::vector<double> round_error_p99;
    std::vector<double> round_cpu_percent;
    std::vector<double> round_spin_ns;  // asleep: the learnt spin at the round's end
};

// Write k's deadline is t0 + (k + 1) T: stamps[k] - k T less its smallest value
// is how late write k came. A restart of the deadlines (a gap longer than a
// millisecond beyond T) starts a new grid.
std::vector<double> write_errors(const std::vector<int64_t>& stamps, double period_ns) {
    std::vector<double> errors;
    size_t first = 0;
    for (size_t k = 1; k <= stamps.size(); ++k) {
        if (k < stamps.size() && static_cast<double>(stamps[k] - stamps[k - 1]) < period_ns + 1e6) {
            continue;
        }
        std::vector<double> offsets;
        for (size_t j = first; j < k; ++j) {
            offsets.push_back(static_cast<double>(stamps[j] - stamps[first]) -
                              static_cast<double>(j - first) * period_ns);
        }
        const double least = *std::min_element(offsets.begin(), offsets.end());
        for (const double offset : offsets) {
            errors.push_back(offset - least);
        }
        first = k;
    }
    return errors;
}

void measure_wait(const SleepCase& c, bool sleeping, const BenchOptions& options, WaitRuns& runs) {
    RunPlan plan = plan_for(c.freq_range, c.freq_value);
    plan.duration_ns = static_cast<int64_t>(ROUND_RUN_S * options.time_scale * 1e9);
    deadline_sleep = sleeping;
    const double cpu_before = process_cpu_seconds();
    const int64_t wall_before = monotonic_ns();
    const std::vector<int64_t> stamps = run_once(plan).stamps;
    const double cpu = process_cpu_seconds() - cpu_before;
    const double wall = static_cast<double>(monotonic_ns() - wall_before) / 1e9;
    deadline_sleep = true;
    const double period_ns = 1e9 / static_cast<double>(planned_sample_rate(plan));
    if (sleeping) {
        runs.round_spin_ns.push_back(
            static_cast<double>(deadline_spin_ns(wake_lateness, static_cast<int64_t>(period_ns))));
    }
    for (size_t k = 1; k < stamps.size(); ++k) {
        runs.intervals.push_back(static_cast<double>(stamps[k] - stamps[k - 1]));
    }
    const std::vector<double> errors = write_errors(stamps, period_ns);
    runs.errors.insert(runs.errors.end(), errors.begin(), errors.end());
    runs.round_error_p99.push_back(quantile(errors, 0.99));
    runs.round_cpu_percent.push_back(100.0 * cpu / wall);
}

void print_wait(const char* wait, const WaitRuns& runs) {
    std::string spin = "throughout";
    if (!runs.round_spin_ns.empty()) {
        char learnt[32];
        std::snprintf(learnt, sizeof learnt, "%.0f-%.0f", quantile(runs.round_spin_ns, 0) / 1e3,
                      quantile(runs.round_spin_ns, 1) / 1e3);
        spin = learnt;
    }
    std::printf("    %-8s %8.0f %8.0f %6.0f %6.0f  %6.0f %6.0f %6.0f  %5.1f  %s\n", wait,
                quantile(runs.intervals, 0.5), quantile(runs.intervals, 0.99),
                quantile(runs.errors, 0.5), quantile(runs.errors, 0.99),
                quantile(runs.round_error_p99, 0.25), quantile(runs.round_error_p99, 0.5),
                quantile(runs.round_error_p99, 0.75), quantile(runs.round_cpu_percent, 0.5),
                spin.c_str());
}

// The p99 of the write error over all rounds, asleep less spinning, is the
// figure the limit holds.
void compare_case(const SleepCase& c, const BenchOptions& options) {
    const std::string name = frequency_text(set_frequency_hz(c.freq_value, c.freq_range));
    WaitRuns spinning;
    WaitRuns asleep;
    for (int round = 0; round < ROUNDS; ++round) {
        const bool sleep_first = round % 2 == 1;
        for (const bool sleeping : {sleep_first, !sleep_first}) {
            measure_wait(c, sleeping, options, sleeping ? asleep : spinning);
        }
    }
    std::printf(
        "  %s exact, %d rounds of %.1f s a wait   interval     write error  "
        "p99 of a round   CPU  spin us\n"
        "                               p50      p99    p50    p99     p25    p50    "
        "p75      %%  (rounds)\n",
        name.c_str(), ROUNDS, ROUND_RUN_S * options.time_scale);
    print_wait("spinning", spinning);
    print_wait("asleep", asleep);
    const double spinning_p99 = quantile(spinning.errors, 0.99);
    const double asleep_p99 = quantile(asleep.errors, 0.99);
    const double worse = asleep_p99 - spinning_p99;
    const std::string target = "exact, " + name + ": p99 write error asleep less spinning";
    std::printf("    p99 write error asleep less spinning: %.0f ns %s\n", worse,
                check_target(target, worse, SLEEP_P99_LIMIT_NS, "ns", worse <= SLEEP_P99_LIMIT_NS));
    json_open_object(nullptr);
    json_string("setting", name);
    json_number("p99 error spinning ns", spinning_p99);
    json_number("p99 error asleep ns", asleep_p99);
    json_number("p99 interval spinning ns", quantile(spinning.intervals, 0.99));
    json_number("p99 interval asleep ns", quantile(asleep.intervals, 0.99));
    json_number("cpu asleep percent", quantile(asleep.round_cpu_percent, 0.5));
    json_number("spin asleep median ns", quantile(asleep.round_spin_ns, 0.5));
    json_close();
    std::fflush(stdout);
}

}  // namespace

void compare_sleeping(const BenchOptions& options) {
    json_open_array("sleeping wait");
    for (const SleepCase& c : sleep_cases) {
        compare_case(c, options);
    }
    json_close();
}
