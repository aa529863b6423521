// 5. Timing jitter: the intervals between writes over 10 s runs, guard on and
// off; the exact rows also check the frequency over the whole 10 s.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/order_statistics.h"
#include "bench/report.h"
#include "bench/run_harness.h"
#include "bench/sections.h"
#include "bench/signal_model.h"
#include "settings/settings.h"

namespace {

// Plays each case through run_once and turns the time stamps of its writes into interval
// statistics and a frequency, giving one table row and one JSON object a case. Exact rows are also
// held against targets, as their flags say; classic rows are only reported. The sleeping
// comparison follows once the array of cases is closed. The run length is multiplied by
// time_scale, so a scale of 0.1 makes these 10 s runs last 1 s.
constexpr double RUN_S = 10.0;
constexpr double P99_LIMIT_NS = 500.0;
// At 1 kHz this allows 0.1 Hz either way.
constexpr double LONG_RUN_LIMIT_PERCENT = 0.01;

// One run and the checks it must pass. The two flags are separate because a row can have its
// frequency checked without its p99, as the 10 Hz row does.
struct JitterCase {
    int16_t freq_range;
    int16_t freq_value;
    SampleTiming timing;
    bool guard;
    bool p99_checked;        // exact: the p99 interval within 0.5 us of T
    bool frequency_checked;  // exact: the 10 s frequency within 0.01 %
};

// Target names are built from the frequency alone, so two checked rows with the same setting would
// report under one name. Classic rows keep both flags false, since check_exact labels its targets
// "exact".
constexpr JitterCase jitter_cases[] = {
    {RANGE_X10K, 20, TIMING_CLASSIC, true, false, false},
    {RANGE_X10K, 20, TIMING_CLASSIC, false, false, false},
    {RANGE_X10K, 20, TIMING_EXACT, true, true, true},
    {RANGE_X1KHZ, 10, TIMING_CLASSIC, true, false, false},
    {RANGE_X1KHZ, 10, TIMING_CLASSIC, false, false, false},
    {RANGE_X1KHZ, 10, TIMING_EXACT, true, true, true},
    {RANGE_X10HZ, 10, TIMING_EXACT, true, false, true},
};

struct IntervalStats {
    double median;
    double p99;
    double p999;
    double largest;
    double late_percent;  // intervals more than LATE_NS longer than the median
};

// Added to the run's own median, not to T: a classic run that is slower throughout is not counted
// as late for that.
constexpr int64_t LATE_NS = 1000;

IntervalStats interval_stats(const std::vector<int64_t>& stamps) {
    const std::vector<double> intervals = intervals_of(stamps);
    // Without intervals there is no largest element to read and no count to divide by, so all the
    // figures are returned as zero.
    if (intervals.empty()) {
        return {};
    }
    const double largest = *std::max_element(intervals.begin(), intervals.end());
    const double median = quantile(intervals, 0.5);
    const auto late = std::count_if(intervals.begin(), intervals.end(),
                                    [&](double interval) { return interval > median + LATE_NS; });
    // The values fill IntervalStats by position, so their order must follow its fields. Three late
    // intervals in 1000 give 0.3 %.
    return {median, quantile(intervals, 0.99), quantile(intervals, 0.999), largest,
            100.0 * static_cast<double>(late) / static_cast<double>(intervals.size())};
}

// Appends a verdict for each flagged check and leaves the string untouched otherwise, so that
// unchecked rows end after the frequency error.
void check_exact(const JitterCase& c, double period_ns, const IntervalStats& stats,
                 double frequency_error, std::string& verdicts) {
    const std::string setting = frequency_text(set_frequency_hz(c.freq_value, c.freq_range));
    if (c.p99_checked) {
        // Distance in either direction: with T at 31250 ns, a p99 of 31700 is 450 ns off and
        // passes, and so would 30800.
        const double p99_off = std::fabs(stats.p99 - period_ns);
        verdicts += std::string(" p99 ") +
                    check_target("exact, " + setting + ": |p99 interval - T|", p99_off,
                                 P99_LIMIT_NS, "ns", p99_off <= P99_LIMIT_NS);
    }
    if (c.frequency_checked) {
        const double error = std::fabs(frequency_error);
        verdicts += std::string(" f ") +
                    check_target("exact, " + setting + ": frequency error, 10 s", error,
                                 LONG_RUN_LIMIT_PERCENT, "%", error <= LONG_RUN_LIMIT_PERCENT);
    }
}

void measure_jitter_case(const JitterCase& c, const BenchOptions& options) {
    RunPlan plan = plan_for(c.freq_range, c.freq_value);
    plan.timing = c.timing;
    plan.guard = c.guard;
    plan.duration_ns = static_cast<int64_t>(RUN_S * options.time_scale * 1e9);
    const RunResult result = run_once(plan);
    const IntervalStats stats = interval_stats(result.stamps);
    const double wanted = set_frequency_hz(c.freq_value, c.freq_range);
    // The sample rate inverted: 32000 writes a second make a T of 31250 ns.
    const double period_ns = 1e9 / static_cast<double>(planned_sample_rate(plan));
    // Exact timing: the frequency while the loop ran; its stops are counted apart.
    const RunningRate running = c.timing == TIMING_EXACT
                                    ? running_write_rate(result.stamps, plan)
                                    : RunningRate{measured_write_rate(result.stamps), 0, 0};
    // One period takes several writes, so the write rate is divided by their number: 32000 a
    // second at 32 samples is 1000 Hz.
    const double measured = running.writes_a_second / samples_per_period(c.freq_range);
    const double frequency_error = error_percent(measured, wanted);
    std::string verdicts;
    check_exact(c, period_ns, stats, frequency_error, verdicts);
    std::printf("  %-9s %-7s %-3s %9.0f %9.0f %9.0f %9.0f %10.0f %7.3f %+9.4f%s\n",
                frequency_text(wanted).c_str(), c.timing == TIMING_EXACT ? "exact" : "classic",
                c.guard ? "on" : "off", period_ns, stats.median, stats.p99, stats.p999,
                stats.largest, stats.late_percent, frequency_error, verdicts.c_str());
    if (running.stops > 0) {
        std::printf("            %d stop%s of the loop (%.1f ms) left out of f err\n",
                    running.stops, running.stops == 1 ? "" : "s",
                    static_cast<double>(running.stopped_ns) / 1e6);
    }
    if (result.dropped_stamps > 0) {
        std::printf("  (%llu stamps dropped)\n",
                    static_cast<unsigned long long>(result.dropped_stamps));
    }
    // Shows each row as soon as its run ends, even when stdout is a pipe and would otherwise be
    // buffered.
    std::fflush(stdout);
    json_open_object(nullptr);
    json_number("set_hz", wanted);
    json_string("timing", c.timing == TIMING_EXACT ? "exact" : "classic");
    json_bool("guard", c.guard);
    // Counts the stamps held in the result; dropped ones are reported only in the printed line
    // above.
    json_number("writes", static_cast<double>(result.stamps.size()));
    json_number("set_interval_ns", period_ns);
    json_number("median_ns", stats.median);
    json_number("p99_ns", stats.p99);
    json_number("p999_ns", stats.p999);
    json_number("largest_ns", stats.largest);
    json_number("late_percent", stats.late_percent);
    // Signed, unlike the value compared with the limit, so the JSON shows whether the run was fast
    // or slow.
    json_number("frequency_error_percent", frequency_error);
    json_number("stops", running.stops);
    json_close();
}

}  // namespace

void run_jitter_section(const BenchOptions& options) {
    print_heading(5, "Timing jitter (intervals between writes over 10 s runs, stamping device)");
    std::printf("  %-9s %-7s %-3s %9s %9s %9s %9s %10s %7s %9s\n", "setting", "timing", "grd",
                "T ns", "median", "p99", "p99.9", "largest", "late %", "f err %");
    json_open_array("jitter");
    for (const JitterCase& c : jitter_cases) {
        measure_jitter_case(c, options);
    }
    json_close();
    // Comes after json_close, so that nothing it reports can end up among the jitter cases.
    compare_sleeping(options);
    std::printf(
        "  T is the interval the setting asks for; classic runs at its own rate. late %%:\n"
        "  the share of intervals more than 1 us longer than the median.\n");
}
