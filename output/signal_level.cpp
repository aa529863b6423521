#include "output/signal_level.h"

#include <cmath>

#include "settings/settings.h"

namespace {

// Indexed by the level code: 0, -10 and -20 dB.
constexpr double LEVEL_GAINS[] = {1.0, 0.31622776601683794, 0.1};

}  // namespace

double level_gain(int16_t level) {
    return level >= LEVEL_0DBM && level <= LEVEL_MINUS20 ? LEVEL_GAINS[level] : 1.0;
}

void scale_to_level(uint8_t* base, uint16_t count, int16_t level) {
    const double gain = level_gain(level);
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
        base[2 * k] = static_cast<uint8_t>(std::lround(middle + (base[2 * k] - middle) * gain));
    }
}
