// The fuzzers' checks: a broken invariant aborts, which is what libFuzzer
// reports as a crash with its input kept.
#pragma once

#include <cstdlib>

#include "settings/settings.h"

namespace fuzz {

inline void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline bool within(int value, int low, int high) {
    return value >= low && value <= high;
}

// The generator record's fields within the ranges every path must keep.
inline void check_generator_ranges(const GeneratorSettings& s) {
    check(within(s.freq_value, 6, 99));
    check(within(s.freq_range, RANGE_X10HZ, RANGE_X10K));
    check(within(s.freq_fine, 0, 99));
    check(is_waveform(s.waveform));
    check(within(s.level, LEVEL_0DBM, LEVEL_MINUS20));
    check(s.output_on <= 1);
}

}  // namespace fuzz
