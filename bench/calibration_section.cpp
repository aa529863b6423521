// 3. Calibration: 20 in a row against the real tick. 4. Delay truth: what the
// step delay's busy-wait really lasts against the curve in reference time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/order_statistics.h"
#include "bench/report.h"
#include "bench/sections.h"
#include "bench/signal_model.h"
#include "output/pc_ops.h"
#include "output/sample_timing.h"
#include "output/step_delay.h"
#include "output/wave_tables.h"
#include "settings/settings.h"

namespace {

// Checks the time base of the busy-wait in two ways. The calibration part repeats calibrate_speed
// and judges how far the block counts spread; the delay part times busy_wait with the step each
// setting yields and compares it with the curve converted to reference time. The delay part does
// not calibrate: it takes whatever compute_step_delay returns at that moment. It ends by measuring
// what the tick test adds to a calibration block, which helps to read the errors above it.
constexpr int CALIBRATIONS = 20;
constexpr double SPREAD_LIMIT_PERCENT = 1.0;
// Applied to the largest absolute error of each table size, not to each case.
constexpr double DELAY_LIMIT_PERCENT = 2.0;
constexpr double TIMED_WAIT_NS = 20e6;  // each batch of busy-waits lasts about this long
// The median of the batches is used, so one batch stretched by an interruption hardly moves the
// result. Five batches of about 20 ms make a case last about 0.1 s.
constexpr int DELAY_BATCHES = 5;

struct DelayCase {
    int16_t freq_range;
    int16_t freq_value;
};

// Each length at the longest and the shortest delay its range reaches.
constexpr DelayCase delay_cases[] = {
    {RANGE_X10K, 10}, {RANGE_X10K, 20}, {RANGE_X1KHZ, 10}, {RANGE_X1KHZ, 95},
    {RANGE_X100, 10}, {RANGE_X100, 95}, {RANGE_X10HZ, 10}, {RANGE_X10HZ, 95},
};

// Times many calls together because a single wait can be too short for the clock: 1000 ns expected
// gives 20000 calls a batch, and anything above 20 ms still gets one. The result includes the cost
// of calling busy_wait. expected_ns must be above zero, as it is the divisor.
double busy_wait_ns(uint32_t count, double expected_ns) {
    const int calls = std::max(1, static_cast<int>(TIMED_WAIT_NS / expected_ns));
    std::vector<double> batches;
    for (int batch = 0; batch < DELAY_BATCHES; ++batch) {
        const int64_t start = monotonic_ns();
        for (int call = 0; call < calls; ++call) {
            busy_wait(count);
        }
        batches.push_back(static_cast<double>(monotonic_ns() - start) / calls);
    }
    return median_of(batches);
}

double measure_delay_case(const DelayCase& c) {
    const int16_t size_index = size_index_for_range(c.freq_range);
    const uint32_t step = compute_step_delay(size_index, c.freq_value);
    const double curve = curve_value(c.freq_value, c.freq_range);
    // The curve counts reference iterations. By the heading's formula one lasts about 211.8 ns, so
    // a curve value of 10 expects about 2118 ns.
    const double expected_ns = curve * REFERENCE_ITERATION_S * 1e9;
    const double measured_ns = busy_wait_ns(step, expected_ns);
    const double error = error_percent(measured_ns, expected_ns);
    std::printf("  %4u %-6s %3d %10.3f %10u %12.1f %12.1f %+8.2f\n",
                wave_tables[WAVE_SINE][size_index].sample_count, range_label(c.freq_range),
                c.freq_value, curve, step, measured_ns, expected_ns, error);
    json_open_object(nullptr);
    json_number("samples", wave_tables[WAVE_SINE][size_index].sample_count);
    json_number("freq_value", c.freq_value);
    json_number("curve_iterations", curve);
    json_number("step_delay", step);
    json_number("measured_ns", measured_ns);
    json_number("expected_ns", expected_ns);
    json_number("error_percent", error);
    json_close();
    // The table and the JSON keep the sign; the caller needs the size alone, so that waits too
    // short and too long both count towards the worst.
    return std::fabs(error);
}

// A calibration block as calibration runs it (the wait, then the tick test)
// against the same 128 iterations inside one long wait: the difference is the
// block's own cost, which calibration counts as iterations.
void print_block_cost() {
    constexpr int blocks = 200000;
    int64_t start = monotonic_ns();
    // Summing the tick bytes and testing the sum in the printf below gives the reads a visible
    // use, so they cannot be dropped as dead code.
    uint32_t sink = 0;
    for (int block = 0; block < blocks; ++block) {
        busy_wait(CALIBRATION_BLOCK);
        sink += bios_tick_byte();
    }
    const double block_ns = static_cast<double>(monotonic_ns() - start) / blocks;
    start = monotonic_ns();
    // One call for all the iterations, so the cost of the call is spread over 200000 blocks and
    // practically vanishes from the per-block figure.
    busy_wait(CALIBRATION_BLOCK * blocks);
    const double iterations_ns = static_cast<double>(monotonic_ns() - start) / blocks;
    // The percentage is the block's extra time over its bare iterations: 110 ns against 100 ns
    // prints 10.0.
    std::printf(
        "  one calibration block %.1f ns, its 128 iterations alone %.1f ns: the delay\n"
        "  runs %.1f %% faster than calibration counts it%s\n",
        block_ns, iterations_ns, (block_ns / iterations_ns - 1.0) * 100.0,
        sink == UINT32_MAX ? "" : ".");
    json_number("calibration_block_ns", block_ns);
    json_number("block_iterations_ns", iterations_ns);
}

}  // namespace

void run_calibration_section() {
    print_heading(3, "Calibration (20 in a row, real tick)");
    std::vector<double> blocks;
    std::vector<double> ticks;
    for (int k = 0; k < CALIBRATIONS; ++k) {
        const int64_t start = monotonic_ns();
        const double speed_factor = calibrate_speed();
        // Elapsed time in units of the reference tick, so 1.00 is one tick of about 55 ms.
        ticks.push_back(static_cast<double>(monotonic_ns() - start) / (REFERENCE_TICK_S * 1e9));
        // Undoes the scaling by SPEED_REFERENCE to get the block count back; rounding removes the
        // floating-point residue.
        blocks.push_back(std::round(speed_factor * static_cast<double>(SPEED_REFERENCE)));
    }
    std::vector<double> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    // With 20 values this is the eleventh smallest, the upper of the two middle ones, not their
    // average.
    const double median = sorted[sorted.size() / 2];
    // The full range, so a single outlier counts: 990 to 1005 around a median of 1000 is 1.5 % and
    // misses the limit.
    const double spread = (sorted.back() - sorted.front()) / median * 100.0;
    // These are iterators into ticks, which must not change until the JSON below has been written.
    const auto [fewest_ticks, most_ticks] = std::minmax_element(ticks.begin(), ticks.end());
    std::printf("  block_count  min %.0f  median %.0f  max %.0f  spread %.3f %%  %s\n",
                sorted.front(), median, sorted.back(), spread,
                check_target("calibration spread", spread, SPREAD_LIMIT_PERCENT, "%",
                             spread <= SPREAD_LIMIT_PERCENT));
    // The time of one iteration is the tick divided by all the iterations counted in it, so it
    // includes the tick test's share.
    std::printf("  speed_factor %.1f (one iteration %.3f ns); each took %.2f to %.2f ticks\n",
                median / static_cast<double>(SPEED_REFERENCE),
                REFERENCE_TICK_S * 1e9 / (median * CALIBRATION_BLOCK), *fewest_ticks, *most_ticks);
    json_open_object("calibration");
    json_number("block_count_min", sorted.front());
    json_number("block_count_median", median);
    json_number("block_count_max", sorted.back());
    json_number("spread_percent", spread);
    json_number("ticks_min", *fewest_ticks);
    json_number("ticks_max", *most_ticks);
    json_close();
}

void run_delay_truth_section() {
    print_heading(4,
                  "Delay truth (busy_wait(step_delay) against curve x 54.925 ms / (2026 x 128))");
    std::printf("  %4s %-6s %3s %10s %10s %12s %12s %8s\n", "N", "range", "v", "curve",
                "step_delay", "measured ns", "expected ns", "err %");
    // One slot per table size, starting at zero; cases whose ranges map to the same size share a
    // slot, and the larger error stays.
    double worst[TABLE_SIZE_COUNT] = {};
    json_open_array("delay_truth");
    for (const DelayCase& c : delay_cases) {
        const int16_t size_index = size_index_for_range(c.freq_range);
        worst[size_index] = std::fmax(worst[size_index], measure_delay_case(c));
    }
    json_close();
    for (int size_index = 0; size_index < TABLE_SIZE_COUNT; ++size_index) {
        const int samples = wave_tables[WAVE_SINE][size_index].sample_count;
        const std::string name = "delay truth, " + std::to_string(samples) + " samples";
        std::printf("  %3d samples: largest error %.2f %%  %s\n", samples, worst[size_index],
                    check_target(name, worst[size_index], DELAY_LIMIT_PERCENT, "%",
                                 worst[size_index] <= DELAY_LIMIT_PERCENT));
    }
    // Called after the array is closed, because it writes named numbers rather than array
    // elements.
    print_block_cost();
}
