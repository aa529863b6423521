// The signal that a setting plays, in words: "1.00 kHz sine". Names a run in a
// recording's markers; the frequency is written as the screen shows it.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the name into text (at most size bytes, always terminated).
void signal_name(int16_t freq_value, int16_t freq_range, int16_t waveform, char* text, size_t size);
