#include "output/wave_tables.h"

#include <array>
#include <cstddef>

#include "settings/settings.h"

constexpr uint8_t sine_curve[SINE_CURVE_LENGTH] = {
    28,  28,  28,  28,  28,  28,  29,  29,  30,  31,  32,  32,  33,  34,  35,  35,   // 0 to 15
    36,  37,  38,  39,  40,  42,  43,  44,  45,  47,  48,  50,  51,  53,  54,  56,   // 16 to 31
    57,  59,  61,  63,  64,  66,  68,  70,  72,  75,  77,  79,  81,  84,  86,  88,   // 32 to 47
    90,  93,  95,  97,  99,  102, 104, 106, 108, 111, 113, 116, 118, 121, 123, 126,  // 48 to 63
    128, 130, 133, 135, 138, 140, 143, 145, 148, 150, 152, 154, 157, 159, 161, 163,  // 64 to 79
    166, 168, 170, 172, 175, 177, 179, 181, 184, 186, 188, 190, 192, 193, 195, 196,  // 80 to 95
    199, 200, 202, 203, 205, 206, 208, 209, 211, 212, 213, 214, 216, 217, 218, 219,  // 96 to 111
    220, 220, 221, 222, 223, 223, 224, 225, 226, 226, 226, 227, 227, 227, 227, 227,  // 112 to 127
    227, 227, 227, 227, 227, 227, 226, 226, 226, 225, 224, 223, 223, 222, 221, 220,  // 128 to 143
    220, 219, 218, 217, 216, 214, 213, 212, 211, 209, 208, 206, 205, 203, 202, 200,  // 144 to 159
    199, 196, 195, 193, 192, 190, 188, 186, 184, 181, 179, 177, 175, 172, 170, 168,  // 160 to 175
    166, 163, 161, 159, 157, 154, 152, 150, 148, 145, 143, 140, 138, 135, 133, 130,  // 176 to 191
    128, 126, 123, 121, 118, 116, 113, 111, 108, 106, 104, 102, 99,  97,  95,  93,   // 192 to 207
    90,  88,  86,  84,  81,  79,  77,  75,  72,  70,  68,  66,  64,  63,  61,  59,   // 208 to 223
    57,  56,  54,  53,  51,  50,  48,  47,  45,  44,  43,  42,  40,  39,  38,  37,   // 224 to 239
    36,  35,  35,  34,  33,  32,  32,  31,  30,  29,  29,  28,  28,  28,  28,  28,   // 240 to 255
};

namespace {

constexpr int SQUARE_LOW = 28;
constexpr int SQUARE_HIGH = 227;
constexpr int RAMP_BOTTOM = 24;
constexpr int TRIANGLE_RISE = 208;   // 24 to 232
constexpr int SHORT_SAW_RISE = 224;  // 16 and 32 samples: in steps of 14 or 7
constexpr int LONG_SAW_TOP = 241;    // the 32-sample saw's top, kept by the longer saws

// Nearest whole number to numerator / denominator, halves upwards.
constexpr int rounded_quotient(int numerator, int denominator) {
    return (2 * numerator + denominator) / (2 * denominator);
}

constexpr int distance_from_sample_zero(int n, int i) {
    return i < n - i ? i : n - i;
}

constexpr int triangle_code(int n, int i) {
    const int d = distance_from_sample_zero(n, i);
    if (n == 256) {
        return 32 + (3 * d + 1) / 2;  // 32 + ceiling(1.5 d): 32 to 224
    }
    // Exact at 16 and 32 samples; the 128-sample steps of 3.25 are rounded.
    return RAMP_BOTTOM + rounded_quotient(TRIANGLE_RISE * d, n / 2);
}

// The short rule would pass 241 at 128 and 256 samples, so the long saws run
// from 24 to 241 over the period, as the 32-sample saw does.
constexpr int saw_up_code(int n, int i) {
    if (n <= 32) {
        return RAMP_BOTTOM + SHORT_SAW_RISE * i / n;
    }
    return RAMP_BOTTOM + rounded_quotient((LONG_SAW_TOP - RAMP_BOTTOM) * i, n - 1);
}

constexpr int wave_code(int16_t waveform, int n, int i) {
    switch (waveform) {
        case WAVE_SINE:
            return sine_curve[i * SINE_CURVE_LENGTH / n];
        case WAVE_SQUARE:
            return i < n / 2 ? SQUARE_LOW : SQUARE_HIGH;
        case WAVE_TRIANGLE:
            return triangle_code(n, i);
        case WAVE_SAW_UP:
            return saw_up_code(n, i);
        default:
            return saw_up_code(n, n - 1 - i);  // WAVE_SAW_DOWN: the saw up reversed
    }
}

// The stored form of an N-sample table: the zero lead-in, then the samples.
template <size_t N>
using StoredForm = std::array<uint16_t, WAVE_LEAD_IN_ENTRIES + N>;

template <size_t N>
constexpr StoredForm<N> make_stored_form(int16_t waveform) {
    StoredForm<N> form{};  // the lead-in stays zero
    for (size_t i = 0; i < N; ++i) {
        form[WAVE_LEAD_IN_ENTRIES + i] =
            static_cast<uint16_t>(wave_code(waveform, static_cast<int>(N), static_cast<int>(i)));
    }
    return form;
}

template <size_t N>
constexpr std::array<StoredForm<N>, WAVEFORM_COUNT> make_stored_forms() {
    std::array<StoredForm<N>, WAVEFORM_COUNT> forms{};
    for (size_t waveform = 0; waveform < WAVEFORM_COUNT; ++waveform) {
        forms[waveform] = make_stored_form<N>(static_cast<int16_t>(waveform));
    }
    return forms;
}

constexpr auto stored_16 = make_stored_forms<16>();
constexpr auto stored_32 = make_stored_forms<32>();
constexpr auto stored_128 = make_stored_forms<128>();
constexpr auto stored_256 = make_stored_forms<256>();

// The length is deduced from the stored form's size, so it cannot disagree with it.
template <size_t STORED_ENTRIES>
constexpr WaveTable table_of(
    const std::array<std::array<uint16_t, STORED_ENTRIES>, WAVEFORM_COUNT>& forms,
    int16_t waveform) {
    return {static_cast<uint16_t>(STORED_ENTRIES - WAVE_LEAD_IN_ENTRIES),
            forms[static_cast<size_t>(waveform)].data() + WAVE_LEAD_IN_ENTRIES};
}

}  // namespace

constexpr WaveTable wave_tables[WAVEFORM_COUNT][TABLE_SIZE_COUNT] = {
    {table_of(stored_16, WAVE_SINE), table_of(stored_32, WAVE_SINE),
     table_of(stored_128, WAVE_SINE), table_of(stored_256, WAVE_SINE)},
    {table_of(stored_16, WAVE_SQUARE), table_of(stored_32, WAVE_SQUARE),
     table_of(stored_128, WAVE_SQUARE), table_of(stored_256, WAVE_SQUARE)},
    {table_of(stored_16, WAVE_TRIANGLE), table_of(stored_32, WAVE_TRIANGLE),
     table_of(stored_128, WAVE_TRIANGLE), table_of(stored_256, WAVE_TRIANGLE)},
    {table_of(stored_16, WAVE_SAW_UP), table_of(stored_32, WAVE_SAW_UP),
     table_of(stored_128, WAVE_SAW_UP), table_of(stored_256, WAVE_SAW_UP)},
    {table_of(stored_16, WAVE_SAW_DOWN), table_of(stored_32, WAVE_SAW_DOWN),
     table_of(stored_128, WAVE_SAW_DOWN), table_of(stored_256, WAVE_SAW_DOWN)},
};
// A waveform's row without its tables would play nothing.
static_assert(wave_tables[WAVEFORM_COUNT - 1][TABLE_SIZE_COUNT - 1].sample_count != 0,
              "every waveform has its tables");

int16_t size_index_for_range(int16_t freq_range) {
    return static_cast<int16_t>(RANGE_X10K - freq_range);
}
