/*
 * Shrinks 8-bit wave codes toward the midpoint of their lowest and highest values. Scaling a whole
 * table in place and computing only its first code share one rounding step, so both give the same
 * result.
 */
#include "output/signal_level.h"

#include <cmath>

#include "settings/settings.h"

namespace {

// Indexed by the level code: 0, -10 and -20 dB.
constexpr double LEVEL_GAINS[] = {1.0, 0.31622776601683794, 0.1};

uint8_t scaled_code(uint8_t code, double middle, double gain) {
    // With a gain of at most 1 the result stays within the original range, so the cast cannot
    // overflow: code 255 around middle 128 at gain 0.1 gives 140.7, stored as 141.
    return static_cast<uint8_t>(std::lround(middle + (code - middle) * gain));
}

}  // namespace

double level_gain(int16_t level) {
    return level >= LEVEL_0DBM && level <= LEVEL_MINUS20 ? LEVEL_GAINS[level] : 1.0;
}

void scale_to_level(uint8_t* base, uint16_t count, int16_t level) {
    const double gain = level_gain(level);
    // An empty table must leave here, before base[0] is read.
    if (gain == 1.0 || count == 0) {
        return;
    }
    uint8_t lowest = base[0];
    uint8_t highest = base[0];
    for (int k = 0; k < count; ++k) {
        lowest = base[2 * k] < lowest ? base[2 * k] : lowest;
        highest = base[2 * k] > highest ? base[2 * k] : highest;
    }
    const double middle = (lowest + highest) / 2.0;
    for (int k = 0; k < count; ++k) {
        base[2 * k] = scaled_code(base[2 * k], middle, gain);
    }
}

uint8_t first_code_at_level(const WaveTable& table, int16_t level) {
    const auto code = [&table](int k) { return static_cast<uint8_t>(table.samples[k] & 0xFF); };
    uint8_t lowest = code(0);
    uint8_t highest = code(0);
    for (int k = 0; k < table.sample_count; ++k) {
        lowest = code(k) < lowest ? code(k) : lowest;
        highest = code(k) > highest ? code(k) : highest;
    }
    return scaled_code(code(0), (lowest + highest) / 2.0, level_gain(level));
}
