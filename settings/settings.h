// The generator's settings record and the single pending-command slot.
#pragma once

#include <cstdint>

#include "settings/frequency_setting.h"
#include "settings/waveforms.h"

// time_ms is a time given to the millisecond from outside (the command line,
// the remote socket), -1 while the time is time_value in its range's unit;
// cycles, a burst given as that many whole periods instead (0: by its time).
// The menus' keys step from time_value as ever, and drop both.
struct TimedSetting {
    int16_t time_value;
    int16_t time_range;
    uint8_t enabled;
    int32_t time_ms = -1;
    int32_t cycles = 0;
};

struct GeneratorSettings {
    int16_t freq_value;
    int16_t freq_range;
    int16_t waveform;
    int16_t level;
    TimedSetting burst;
    TimedSetting repeat;
    uint8_t output_on;
    // Beyond the menus' two digits: the frequency's third and fourth (0 with
    // the menus alone), and whether it was set as a value (typed, or from
    // outside) rather than stepped to, so that Up and Down go to the grid.
    int16_t freq_fine;
    uint8_t freq_typed;
};

struct PendingCommand {
    int16_t category;
    int16_t code;
    int32_t value = 0;  // the frequency in hundredths of a hertz, for CODE_SET_FREQUENCY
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
// The frequency's range codes, RANGE_X10HZ to RANGE_X10K, are its decades.
// A frequency set as a value: the command's value, if the record holds it.
inline constexpr int16_t CODE_SET_FREQUENCY = 8;
inline constexpr int16_t TRANGE_X0_1S = 2;
inline constexpr int16_t TRANGE_X1S = 3;
inline constexpr int16_t TRANGE_X10S = 4;
// A burst or repeat time given whole, value in milliseconds (0 to TIME_MAX_MS).
inline constexpr int16_t CODE_SET_TIME = 8;
inline constexpr int32_t TIME_MAX_MS = 1000000;
// A burst of value whole periods (1 to CYCLES_MAX), whatever its frequency.
inline constexpr int16_t CODE_SET_CYCLES = 9;
inline constexpr int32_t CYCLES_MAX = 100000;

inline constexpr int16_t LEVEL_0DBM = 0;
inline constexpr int16_t LEVEL_MINUS10 = 1;
inline constexpr int16_t LEVEL_MINUS20 = 2;

inline constexpr int16_t MODE_CONTINUOUS = 0;
inline constexpr int16_t MODE_ONE_BURST = 1;
inline constexpr int16_t MODE_REPEATED = 2;

// Every run starts from these values; nothing is read from or saved to a file.
inline constexpr GeneratorSettings INITIAL_GENERATOR_SETTINGS = {
    10, RANGE_X1KHZ, WAVE_SINE, LEVEL_0DBM, {0, 0, 0}, {0, 0, 0}, 0, 0, 0};
inline constexpr PendingCommand NO_PENDING_COMMAND = {CAT_NONE, -1, 0};

extern GeneratorSettings generator_settings;
extern PendingCommand pending_command;

// Applies the posted command, if any, and clears the slot.
void apply_pending_command();

// A burst or repeat time in milliseconds: time_ms where it was given so, else
// time_value in its range's unit (0.1 s, 1 s or 10 s; a range never chosen
// counts as 0.1 s).
int32_t timed_setting_ms(const TimedSetting& timed);

// The frequency the record asks for.
FrequencySetting frequency_setting(const GeneratorSettings& settings);

// The record's frequency becomes this one at once: its decade the range (and so
// the table's size), marked as typed. What check_frequency refuses changes
// nothing and gives its reason. The way for anything that sets a frequency
// outside a pass is post_frequency; this is what its command does.
FrequencyCheck set_frequency(int64_t centihertz);

// Posts the command that sets this frequency (CODE_SET_FREQUENCY): the next
// apply_pending_command sets it, or ignores it if it cannot be held.
void post_frequency(int64_t centihertz);
