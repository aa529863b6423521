// The waveforms' shapes: the code of sample i of an n-sample period, for n of
// 16, 32, 128 or 256. Pure arithmetic on constant tables, so that a waveform's
// row can name its shape and output's tables are made from the rows alone.
#pragma once

#include <cstdint>

inline constexpr int SINE_CURVE_LENGTH = 256;

// Every shape's codes lie within these: never 0, which marks the tables' lead-in.
inline constexpr int LOWEST_WAVE_CODE = 24;
inline constexpr int HIGHEST_WAVE_CODE = 241;

// An upside-down cosine: 28 at entry 0, 227 at entry 128; every sine table is taken from it.
inline constexpr uint8_t sine_curve[SINE_CURVE_LENGTH] = {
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

namespace waveform_shape {

inline constexpr int SQUARE_LOW = 28;
inline constexpr int SQUARE_HIGH = 227;
inline constexpr int RAMP_BOTTOM = 24;
inline constexpr int TRIANGLE_RISE = 208;   // 24 to 232
inline constexpr int SHORT_SAW_RISE = 224;  // 16 and 32 samples: in steps of 14 or 7
inline constexpr int LONG_SAW_TOP = 241;    // the 32-sample saw's top, kept by the longer saws

// Nearest whole number to numerator / denominator, halves upwards.
constexpr int rounded_quotient(int numerator, int denominator) {
    return (2 * numerator + denominator) / (2 * denominator);
}

constexpr int distance_from_sample_zero(int n, int i) {
    return i < n - i ? i : n - i;
}

}  // namespace waveform_shape

// The type of a waveform row's shape.
using WaveCode = int (*)(int n, int i);

constexpr int sine_code(int n, int i) {
    return sine_curve[i * SINE_CURVE_LENGTH / n];
}

constexpr int square_code(int n, int i) {
    return i < n / 2 ? waveform_shape::SQUARE_LOW : waveform_shape::SQUARE_HIGH;
}

constexpr int triangle_code(int n, int i) {
    using namespace waveform_shape;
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
    using namespace waveform_shape;
    if (n <= 32) {
        return RAMP_BOTTOM + SHORT_SAW_RISE * i / n;
    }
    return RAMP_BOTTOM + rounded_quotient((LONG_SAW_TOP - RAMP_BOTTOM) * i, n - 1);
}

// The saw up reversed.
constexpr int saw_down_code(int n, int i) {
    return saw_up_code(n, n - 1 - i);
}
