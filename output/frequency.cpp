/*
 * Works out hertz and sample rates from one integer count of hundredths of a hertz, which the
 * two-digit overloads cut to whole hertz before multiplying, and evaluates the delay curve in
 * doubles.
 */
#include "output/frequency.h"

constexpr TimingRow timing_rows[TABLE_SIZE_COUNT] = {
    {6.0, 21.0, 1.311019423},      // 16 samples, RANGE_X10K
    {6.0, 138.0, 1.055752048},     // 32 samples, RANGE_X1KHZ
    {28.0, 362.0, 1.06669836},     // 128 samples, RANGE_X100
    {177.0, 1860.0, 1.086038895},  // 256 samples, RANGE_X10HZ
};

double frequency_hz(const FrequencySetting& frequency) {
    return static_cast<double>(frequency_centihertz(frequency)) /
           static_cast<double>(CENTIHERTZ_PER_HERTZ);
}

// Hundredths of a hertz times N are hundredths of a sample a second.
SampleRate samples_per_second(const FrequencySetting& frequency, uint16_t sample_count) {
    static_assert(CENTIHERTZ_PER_HERTZ == RATE_HUNDREDTHS);
    return {frequency_centihertz(frequency) * sample_count};
}

int64_t frequency_hz(int16_t freq_value, int16_t freq_range) {
    return frequency_centihertz({freq_value, freq_range, 0}) / CENTIHERTZ_PER_HERTZ;
}

int64_t samples_per_second(int16_t freq_value, int16_t freq_range, uint16_t sample_count) {
    return frequency_hz(freq_value, freq_range) * sample_count;
}

double delay_curve(const TimingRow& row, int16_t freq_value) {
    const auto low = static_cast<int16_t>(row.low_count);
    const auto high = static_cast<int16_t>(row.high_count);
    double span = static_cast<int16_t>(high - low);
    const auto m = static_cast<int16_t>(freq_value - 10);
    // At freq_value 10 or below no division runs and the result is high_count. In the first row,
    // 12 divides the span of 15 twice, to about 8.73, and gives 14.73. A single power could round
    // differently from these repeated divisions.
    for (int16_t division = 0; division < m; ++division) {
        span = span / row.ratio;
    }
    return low + span;
}
