// The generator's settings record and the single pending-command slot.
#pragma once

#include <cstdint>

#include "settings/waveforms.h"

struct TimedSetting {
    int16_t time_value;
    int16_t time_range;
    uint8_t enabled;
};

struct GeneratorSettings {
    int16_t freq_value;
    int16_t freq_range;
    int16_t waveform;
    int16_t level;
    TimedSetting burst;
    TimedSetting repeat;
    uint8_t output_on;
};

// The value is the setting a CODE_SET command gives: a frequency in hundredths
// of a hertz.
struct PendingCommand {
    int16_t category;
    int16_t code;
    int32_t value = 0;
};

// Categories.
inline constexpr int16_t CAT_NONE = -1;
inline constexpr int16_t CAT_FREQUENCY = 1;
inline constexpr int16_t CAT_WAVEFORM = 2;
inline constexpr int16_t CAT_LEVEL = 3;
inline constexpr int16_t CAT_MODE = 4;
inline constexpr int16_t CAT_BURST_TIME = 5;
inline constexpr int16_t CAT_REPEAT_TIME = 6;

// Codes of the frequency and time categories.
inline constexpr int16_t CODE_UP = 0;
inline constexpr int16_t CODE_DOWN = 1;
inline constexpr int16_t RANGE_X10HZ = 4;
inline constexpr int16_t RANGE_X100 = 5;
inline constexpr int16_t RANGE_X1KHZ = 6;
inline constexpr int16_t RANGE_X10K = 7;
inline constexpr int16_t TRANGE_X0_1S = 2;
inline constexpr int16_t TRANGE_X1S = 3;
inline constexpr int16_t TRANGE_X10S = 4;
// A setting given whole, by value, from outside the menus (the command line,
// the remote socket).
inline constexpr int16_t CODE_SET = 8;

inline constexpr int16_t LEVEL_0DBM = 0;
inline constexpr int16_t LEVEL_MINUS10 = 1;
inline constexpr int16_t LEVEL_MINUS20 = 2;

inline constexpr int16_t MODE_CONTINUOUS = 0;
inline constexpr int16_t MODE_ONE_BURST = 1;
inline constexpr int16_t MODE_REPEATED = 2;

// Every run starts from these values; nothing is read from or saved to a file.
inline constexpr GeneratorSettings INITIAL_GENERATOR_SETTINGS = {
    10, RANGE_X1KHZ, WAVE_SINE, LEVEL_0DBM, {0, 0, 0}, {0, 0, 0}, 0};
inline constexpr PendingCommand NO_PENDING_COMMAND = {CAT_NONE, -1, 0};

extern GeneratorSettings generator_settings;
extern PendingCommand pending_command;

inline constexpr int32_t FREQUENCY_MIN_CENTIHZ = 1000;     // 10 Hz
inline constexpr int32_t FREQUENCY_MAX_CENTIHZ = 2000000;  // 20 kHz

// The frequencies the record holds with two significant digits, from 10 Hz to
// 20 kHz (freq_value x 10^(freq_range - 4)): false if centihz is not one of
// them, with the nearest below and above (equal at an end of the range).
bool two_digit_frequency(int32_t centihz, int16_t& freq_value, int16_t& freq_range,
                         int32_t& below_centihz, int32_t& above_centihz);

// Applies the posted command, if any, and clears the slot.
void apply_pending_command();
