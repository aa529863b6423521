// 1. Frequency table: every grid setting, exact (the default) and classic, on the
// stamping device.
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/report.h"
#include "bench/run_harness.h"
#include "bench/sections.h"
#include "bench/signal_model.h"
#include "settings/settings.h"

namespace {

// Runs the sample loop twice for each setting in the grid, once with exact and once with classic
// timing, and turns the stamps of the writes into a frequency to compare with the one asked for.
// The frequency of the delay curve alone comes from a function of the setting and needs no run.
// Each setting is printed and written to the JSON as soon as it is measured, while the sizes of
// its errors feed a running maximum for its range. Those maxima are printed after the whole grid
// is done, and they alone are passed to check_target.
constexpr double RUN_S = 0.3;
// A share of the set frequency, either way: at 1000 Hz an exact run may be up to 0.5 Hz off.
constexpr double EXACT_LIMIT_PERCENT = 0.05;

// Both ends are measured, so 10 to 95 in steps of 5 gives 18 values. The step must be positive, or
// the walk over the range would not end.
struct RangeGrid {
    int16_t freq_range;
    int16_t first_value;
    int16_t last_value;
    int16_t step;
};

// 18 values in each of the lower ranges, 10 to 20 at x10k: 65 settings.
constexpr RangeGrid grid[] = {
    {RANGE_X10HZ, 10, 95, 5},
    {RANGE_X100, 10, 95, 5},
    {RANGE_X1KHZ, 10, 95, 5},
    {RANGE_X10K, 10, 20, 1},
};

// Largest errors in percent with the sign dropped. They only grow from zero, so an entry must be
// zeroed before the first setting of its range.
struct RangeWorst {
    double classic;
    double delay_alone;
    double exact;
};

struct ModeResult {
    double hz;
    int stops;  // exact timing: stops left out of the frequency
    int64_t stopped_ns;
};

// Makes one run and divides its write rate by the samples in a period: 32000 writes a second at 32
// samples a period would be 1000 Hz.
ModeResult mode_hz(int16_t freq_range, int16_t freq_value, SampleTiming timing,
                   const BenchOptions& options) {
    RunPlan plan = plan_for(freq_range, freq_value);
    plan.timing = timing;
    // The time scale shortens or stretches the run: a scale of 0.5 gives 0.15 s, or 150000000 ns.
    plan.duration_ns = static_cast<int64_t>(RUN_S * options.time_scale * 1e9);
    const RunResult result = run_once(plan);
    if (result.dropped_stamps > 0) {
        std::printf("  (%llu stamps dropped)\n",
                    static_cast<unsigned long long>(result.dropped_stamps));
    }
    const double per_period = samples_per_period(freq_range);
    if (timing == TIMING_CLASSIC) {
        // Classic timing takes the plain rate over all the stamps, so its stop fields are set to
        // zero and do not mean that stops were looked for.
        return {measured_write_rate(result.stamps) / per_period, 0, 0};
    }
    const RunningRate running = running_write_rate(result.stamps, plan);
    return {running.writes_a_second / per_period, running.stops, running.stopped_ns};
}

// "2 stops, 51.0 ms" where the exact run had any, else nothing.
std::string stops_text(const ModeResult& exact) {
    if (exact.stops == 0) {
        return "";
    }
    char text[48];
    std::snprintf(text, sizeof text, "  (%d stop%s, %.1f ms)", exact.stops,
                  exact.stops == 1 ? "" : "s", static_cast<double>(exact.stopped_ns) / 1e6);
    return text;
}

// The rows and the JSON keep signed errors, so a slow run can be told from a fast one; only the
// maxima in worst lose the sign.
void measure_setting(int16_t freq_range, int16_t freq_value, const BenchOptions& options,
                     RangeWorst& worst) {
    const double wanted = set_frequency_hz(freq_value, freq_range);
    const ModeResult exact_run = mode_hz(freq_range, freq_value, TIMING_EXACT, options);
    const double exact = exact_run.hz;
    const double classic = mode_hz(freq_range, freq_value, TIMING_CLASSIC, options).hz;
    const double delay_alone = delay_alone_hz(freq_value, freq_range);
    const double classic_error = error_percent(classic, wanted);
    const double delay_error = error_percent(delay_alone, wanted);
    const double exact_error = error_percent(exact, wanted);
    std::printf("  %-6s %-9s %12.3f %+9.4f %12.3f %+9.2f %12.3f %+9.2f  %s%s\n",
                range_label(freq_range), frequency_text(wanted).c_str(), exact, exact_error,
                classic, classic_error, delay_alone, delay_error,
                std::fabs(exact_error) <= EXACT_LIMIT_PERCENT ? "" : "MISS",
                stops_text(exact_run).c_str());
    // Shows the row before the next runs start, even when the output goes to a pipe.
    std::fflush(stdout);
    worst.classic = std::fmax(worst.classic, std::fabs(classic_error));
    worst.delay_alone = std::fmax(worst.delay_alone, std::fabs(delay_error));
    worst.exact = std::fmax(worst.exact, std::fabs(exact_error));
    json_open_object(nullptr);
    json_string("range", range_label(freq_range));
    json_number("freq_value", freq_value);
    json_number("set_hz", wanted);
    json_number("classic_hz", classic);
    json_number("classic_error_percent", classic_error);
    json_number("delay_alone_hz", delay_alone);
    json_number("delay_alone_error_percent", delay_error);
    json_number("exact_hz", exact);
    json_number("exact_error_percent", exact_error);
    json_number("exact_stops", exact_run.stops);
    json_number("exact_stopped_ns", static_cast<double>(exact_run.stopped_ns));
    json_close();
}

// One verdict covers a whole range: a single exact setting above the limit makes it fail. The
// classic and delay-alone figures are shown without a limit.
void print_worst(const RangeGrid& range, const RangeWorst& worst) {
    const std::string name = std::string("exact, ") + range_label(range.freq_range) +
                             " range: largest frequency error (0.3 s runs)";
    const char* verdict = check_target(name, worst.exact, EXACT_LIMIT_PERCENT, "%",
                                       worst.exact <= EXACT_LIMIT_PERCENT);
    std::printf(
        "  largest error %-6s exact %7.4f %%   classic %7.2f %%   delay alone %7.2f %%  %s\n",
        range_label(range.freq_range), worst.exact, worst.classic, worst.delay_alone, verdict);
    json_open_object(nullptr);
    json_string("range", range_label(range.freq_range));
    json_number("classic_percent", worst.classic);
    json_number("delay_alone_percent", worst.delay_alone);
    json_number("exact_percent", worst.exact);
    json_close();
}

}  // namespace

void run_frequency_section(const BenchOptions& options) {
    print_heading(1, "Frequency table (sine, 0.3 s a run, stamping device, guard on)");
    std::printf("  %-6s %-9s %22s %22s %22s\n", "", "", "exact (the default)", "classic",
                "delay curve alone");
    std::printf("  %-6s %-9s %12s %9s %12s %9s %12s %9s\n", "range", "set", "Hz", "err %", "Hz",
                "err %", "Hz", "err %");
    RangeWorst worst[std::size(grid)] = {};
    json_open_array("frequency");
    for (size_t r = 0; r < std::size(grid); ++r) {
        const RangeGrid& range = grid[r];
        for (int16_t v = range.first_value; v <= range.last_value;
             v = static_cast<int16_t>(v + range.step)) {
            // Adds to worst[r], which print_worst reads by the same index in the second loop.
            measure_setting(range.freq_range, v, options, worst[r]);
        }
    }
    json_close();
    json_open_array("frequency_largest_errors");
    for (size_t r = 0; r < std::size(grid); ++r) {
        print_worst(grid[r], worst[r]);
    }
    json_close();
}
