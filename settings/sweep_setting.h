// A sweep with the instrument setting: the frequency a function of time from
// a start to a stop frequency over a time, linear or logarithmic, repeated
// from the start until stopped. Its own record beside the generator's,
// changed only through the pending command (CAT_SWEEP).
#pragma once

#include <cstdint>

struct SweepSetting {
    uint8_t enabled;
    uint8_t log;  // 1: logarithmic, 0: linear
    int32_t start_centihz;
    int32_t stop_centihz;
    int32_t time_ms;
};

inline constexpr SweepSetting INITIAL_SWEEP_SETTING = {0, 0, 10000, 100000, 1000};

extern SweepSetting sweep_setting;

// Past the menus' own categories, which end at 6 (7 and above must change nothing).
inline constexpr int16_t CAT_SWEEP = 20;
inline constexpr int16_t SWEEP_OFF = 0;
inline constexpr int16_t SWEEP_ON = 1;
inline constexpr int16_t SWEEP_LINEAR = 2;
inline constexpr int16_t SWEEP_LOG = 3;
inline constexpr int16_t SWEEP_SET_START = 4;  // value: hundredths of a hertz
inline constexpr int16_t SWEEP_SET_STOP = 5;   // value: hundredths of a hertz
inline constexpr int16_t SWEEP_SET_TIME = 6;   // value: milliseconds

inline constexpr int32_t SWEEP_TIME_MIN_MS = 10;
inline constexpr int32_t SWEEP_TIME_MAX_MS = 1000000;

// What apply_pending_command does with a CAT_SWEEP command; a value out of
// range (10 Hz to 20 kHz, 10 ms to 1000 s) changes nothing.
void apply_sweep_command(int16_t code, int32_t value);
