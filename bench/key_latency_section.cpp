// 6. Key latency: from the key stored in the ring (another thread, as the
// keyboard thread does) to the end of the run (the timer unmasked).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/order_statistics.h"
#include "bench/report.h"
#include "bench/run_harness.h"
#include "bench/sections.h"
#include "bench/signal_model.h"
#include "settings/settings.h"

namespace {

// The section's heading spells this count out as text, so a change here has to be made there too.
// Being odd, it gives the sorted latencies a true middle, index 3 of 7.
constexpr int RUNS = 7;
constexpr double RUN_S = 0.03;
constexpr double BASE_LIMIT_NS = 1e6;

struct LatencyCase {
    int16_t freq_range;
    int16_t freq_value;
    SampleTiming timing;
};

constexpr LatencyCase latency_cases[] = {
    {RANGE_X10K, 20, TIMING_CLASSIC},  {RANGE_X10K, 20, TIMING_EXACT},
    {RANGE_X1KHZ, 10, TIMING_CLASSIC}, {RANGE_X1KHZ, 10, TIMING_EXACT},
    {RANGE_X10HZ, 10, TIMING_CLASSIC}, {RANGE_X10HZ, 10, TIMING_EXACT},
};

void measure_latency_case(const LatencyCase& c, const BenchOptions& options) {
    RunPlan plan = plan_for(c.freq_range, c.freq_value);
    plan.timing = c.timing;
    // A small time_scale shortens the runs only down to 0.3 of RUN_S: at scale 1 a run is planned
    // for 30,000,000 ns, at scale 0.1 for 9,000,000 ns and not 3,000,000.
    plan.duration_ns = static_cast<int64_t>(RUN_S * std::max(options.time_scale, 0.3) * 1e9);
    std::vector<double> latencies;
    double sample_period_ns = 0.0;
    for (int run = 0; run < RUNS; ++run) {
        const RunResult result = run_once(plan);
        latencies.push_back(static_cast<double>(result.generate_end_ns - result.key_stored_ns));
        // Keeps the largest of the runs' median intervals. The period as measured, not the nominal
        // one, is what widens the limit below.
        sample_period_ns = std::max(sample_period_ns, median_of(intervals_of(result.stamps)));
    }
    // After the sort the last element is the slowest run, and that one decides the verdict; the
    // median is only reported.
    std::sort(latencies.begin(), latencies.end());
    // The fixed 1 ms is widened by one measured sample period, so slower settings are allowed
    // more: a period of 100,000 ns gives a limit of 1,100,000 ns.
    const double limit = BASE_LIMIT_NS + sample_period_ns;
    const std::string setting = frequency_text(set_frequency_hz(c.freq_value, c.freq_range));
    const char* timing = c.timing == TIMING_EXACT ? "exact" : "classic";
    const char* verdict = check_target("key latency, " + setting + " " + timing, latencies.back(),
                                       limit, "ns", latencies.back() <= limit);
    std::printf("  %-9s %-7s %12.0f %12.0f %12.0f %12.0f  %s\n", setting.c_str(), timing,
                sample_period_ns, latencies[latencies.size() / 2], latencies.back(), limit,
                verdict);
    json_open_object(nullptr);
    json_string("setting", setting);
    json_string("timing", timing);
    json_number("sample_period_ns", sample_period_ns);
    json_number("median_ns", latencies[latencies.size() / 2]);
    json_number("largest_ns", latencies.back());
    json_number("limit_ns", limit);
    json_close();
}

}  // namespace

void run_key_latency_section(const BenchOptions& options) {
    print_heading(6, "Key latency (key stored to run ended, 7 runs each, guard on)");
    std::printf("  %-9s %-7s %12s %12s %12s %12s\n", "setting", "timing", "sample ns", "median ns",
                "largest ns", "limit ns");
    json_open_array("key_latency");
    for (const LatencyCase& c : latency_cases) {
        measure_latency_case(c, options);
    }
    json_close();
}
