// The signal that a setting plays, in words: "1.00 kHz sine". Names a run in a
// recording's markers; the frequency is written as the screen shows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/frequency_setting.h"

// A shown frequency in words, its digits written as a number is, with no
// leading zero but one before the point: "1.00 kHz", "1.234 kHz", "0.80 kHz".
// Always terminated within size bytes.
void shown_frequency_text(const ShownFrequency& shown, char* text, size_t size);

// The frequency alone as the screen shows it, four digits where it has them or
// the instrument setting shows them: "1.00 kHz", "1.234 kHz", "1.000 kHz".
void frequency_name(const FrequencySetting& frequency, char* text, size_t size);

// Writes the name into text (at most size bytes, always terminated).
void signal_name(const FrequencySetting& frequency, int16_t waveform, char* text, size_t size);
