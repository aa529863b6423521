// The signal that a setting plays, in words: "1.00 kHz sine". Names a run in a
// recording's markers; the frequency is written as the screen shows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/frequency_setting.h"

// The frequency alone, "1.00 kHz", four digits where it has them or the
// instrument setting shows them: "1.234 kHz", "1.000 kHz".
// Always terminated within size bytes.
void frequency_name(const FrequencySetting& frequency, char* text, size_t size);

// Writes the name into text (at most size bytes, always terminated).
void signal_name(const FrequencySetting& frequency, int16_t waveform, char* text, size_t size);
