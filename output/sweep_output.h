// A sweep played (the instrument setting, exact timing): the frequency a
// function of time, the phase its integral, one table step a write at
// N x f(t), N by f(t)'s decade as the ranges choose it, the phase mapped by
// its fraction where N changes; repeated from the start frequency, the phase
// going on. A run ends by itself four times a second so that the pass shows
// the frequency; the next run goes on where it left off.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/sweep_setting.h"

// The ideal sweep: f(t) in hertz, its integral (cycles since the start) and
// the time at which the integral reaches a number of cycles, t in seconds
// since the start of one pass of the sweep.
double sweep_hz(const SweepSetting& sweep, double seconds);
double sweep_cycles(const SweepSetting& sweep, double seconds);
double sweep_time_at(const SweepSetting& sweep, double cycles);

// Whether run_output plays the sweep: on, with the instrument, exact timing.
bool sweep_plays();

// One run of the sweep with output on, until a key, a reason or the next
// showing of the frequency.
void run_sweep();

// The sweep no longer plays (output off, turned off, another setting): what
// it wrote ahead of a virtual device's clock is taken back, and the next one
// starts afresh.
void stop_sweep();

// The pass after a run ended to show it: the frequency box shows f(t) now,
// through the pending command.
void show_sweep_frequency();

// "sweep 20 Hz to 20000 Hz, logarithmic, over 10 s": the sweep in words.
void describe_sweep(const SweepSetting& sweep, char* text, size_t size);

// The sweep asked for and the waveform, as a recording's marker names the
// signal: "sweep 20 Hz to 20000 Hz, logarithmic, over 10 s, square".
void sweep_signal_name(int16_t waveform, char* text, size_t size);

// The exit report's line for the sweeps that ran ("" if none), in text.
void sweep_report_line(char* text, size_t size);

// Forgets every sweep, for a new run of the program and the tests.
void clear_sweep_output();
