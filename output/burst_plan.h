// The instrument's bursts: whole periods of the table from its sample 0, on
// the time grid, one after F2 or one every repeat time, and between them the
// table's sample-0 code held. The arithmetic is here; the sample loop plays it.
#pragma once

#include <cstdint>

#include "output/sample_timing.h"
#include "settings/settings.h"

enum class BurstMode : uint8_t { continuous, one, repeated };

// A time setting in nanoseconds: time_value times its range's unit, 0.1 s,
// 1 s or 10 s (a range never chosen counts as 0.1 s), or the milliseconds a
// time was given in from outside.
int64_t timed_setting_ns(const TimedSetting& setting);

// The whole periods that fill a burst of burst_ns at this frequency, rounded
// up (exactly N periods play N), and at least one (a burst time of 0).
uint64_t burst_periods(int64_t burst_ns, const FrequencySetting& frequency);

// The time of sample n of a grid whose sample 0 is at t0, as the deadlines
// reach it (the remainder carried from t0 on).
int64_t grid_time(int64_t t0, SampleRate rate, uint64_t n);

// What the settings ask for. Without the instrument, or without the burst
// flag, a continuous wave; a repeat time not longer than the burst's periods
// is one too.
BurstMode burst_mode(const GeneratorSettings& settings, bool instrument);

// The periods of the settings' burst: the cycles given from outside, else
// those that fill its time.
uint64_t settings_burst_periods(const GeneratorSettings& settings,
                                const FrequencySetting& frequency);

// A burst of the settings' burst time at this frequency and table length: its
// writes, the periods' samples and then the hold (sample 0's code again).
uint64_t burst_writes(const GeneratorSettings& settings, const FrequencySetting& frequency,
                      uint16_t sample_count);

// The next start after a burst that started at start_ns and ended at end_ns:
// k x repeat after it, the first k whose burst has not wholly passed by now.
int64_t next_burst_start(int64_t start_ns, int64_t end_ns, int64_t repeat_ns, int64_t now);

// A run ended as a single burst's end reached the device's clock: the pass's
// action for it stops the output (the Start indicator comes back).
void note_single_burst_over();
bool take_single_burst_over();
