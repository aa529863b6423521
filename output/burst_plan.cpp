/*
 * Turns the settings' burst and repeat times into whole table periods, write counts and start
 * times, all in integer nanoseconds. The burst mode is chosen by the length of the whole periods
 * on the grid, not by the time asked for. A flag carries the end of a single burst until it is
 * taken.
 */
#include "output/burst_plan.h"

#include "output/frequency.h"

namespace {

constexpr int64_t HUNDREDTH_NS_PER_SECOND = NANOSECONDS_PER_SECOND * RATE_HUNDREDTHS;
constexpr int64_t NANOSECONDS_PER_MILLISECOND = 1000000;

bool single_burst_over = false;

}  // namespace

// The settings' own reading: the menus' value in its unit, or a time given to
// the millisecond from outside.
int64_t timed_setting_ns(const TimedSetting& setting) {
    return int64_t{timed_setting_ms(setting)} * NANOSECONDS_PER_MILLISECOND;
}

// periods = ceil(burst_ns x f / 1 s), f in hundredths of a hertz: at most
// 1000 s x 2000000, well inside 64 bits.
uint64_t burst_periods(int64_t burst_ns, const FrequencySetting& frequency) {
    const int64_t product = burst_ns * frequency_centihertz(frequency);
    // Adding the divisor less one rounds up: 1 ms at 1500 Hz is 1.5 periods and gives 2.
    const int64_t periods = (product + HUNDREDTH_NS_PER_SECOND - 1) / HUNDREDTH_NS_PER_SECOND;
    return periods > 0 ? static_cast<uint64_t>(periods) : 1;
}

// As advance_deadline counts: whole periods, and the remainders carried.
int64_t grid_time(int64_t t0, SampleRate rate, uint64_t n) {
    const auto samples = static_cast<int64_t>(n);
    // Split so that the product stays small on long runs. At 3 samples a second whole is 333333333
    // and remainder 100, so sample 3 regains the lost nanosecond and falls at exactly 1 s.
    const int64_t whole = HUNDREDTH_NS_PER_SECOND / rate.hundredths;
    const int64_t remainder = HUNDREDTH_NS_PER_SECOND % rate.hundredths;
    return t0 + samples * whole + samples * remainder / rate.hundredths;
}

BurstMode burst_mode(const GeneratorSettings& settings, bool instrument) {
    if (!instrument || settings.burst.enabled == 0) {
        return BurstMode::continuous;
    }
    if (settings.repeat.enabled == 0) {
        return BurstMode::one;
    }
    const FrequencySetting frequency = frequency_setting(settings);
    const uint64_t periods = settings_burst_periods(settings, frequency);
    // The frequency stands in for the rate, so each grid step is one period.
    const int64_t burst_ns = grid_time(0, {frequency_centihertz(frequency)}, periods);
    return timed_setting_ns(settings.repeat) <= burst_ns ? BurstMode::continuous
                                                         : BurstMode::repeated;
}

uint64_t burst_writes(const GeneratorSettings& settings, const FrequencySetting& frequency,
                      uint16_t sample_count) {
    return settings_burst_periods(settings, frequency) * sample_count + 1;
}

uint64_t settings_burst_periods(const GeneratorSettings& settings,
                                const FrequencySetting& frequency) {
    if (settings.burst.cycles > 0) {
        return static_cast<uint64_t>(settings.burst.cycles);
    }
    return burst_periods(timed_setting_ns(settings.burst), frequency);
}

int64_t next_burst_start(int64_t start_ns, int64_t end_ns, int64_t repeat_ns, int64_t now) {
    const int64_t length = end_ns - start_ns;
    int64_t next = start_ns + repeat_ns;
    // Without the repeat_ns test a zero would divide by zero below.
    if (next + length <= now && repeat_ns > 0) {
        // Jumps close, then the loop steps past now: start 0, end 30, repeat 100 and now 350 go
        // from 100 to 300, then 400.
        next += (now - next - length) / repeat_ns * repeat_ns;
        while (next + length <= now) {
            next += repeat_ns;
        }
    }
    return next;
}

void note_single_burst_over() {
    single_burst_over = true;
}

bool take_single_burst_over() {
    const bool over = single_burst_over;
    // Cleared on reading, so one burst's end is reported once.
    single_burst_over = false;
    return over;
}
