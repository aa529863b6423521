// The instrument's rows of the main screen: row 4 says that the level and the
// mode act on the signal, row 15 shows the burst and repeat times under the
// mode box while a burst mode is chosen. Without the instrument nothing is
// drawn, and the screen is the generator's as it always was.
#pragma once

#include <cstddef>

#include "settings/settings.h"

inline constexpr int INSTRUMENT_MARKER_ROW = 4;
inline constexpr int BURST_TIMES_ROW = 15;
inline constexpr int BURST_TIMES_WIDTH = 31;  // columns 40 to 70, centred under the mode box
inline constexpr int BURST_TIMES_COLUMN = 40;

extern const char INSTRUMENT_MARKER[];

// A time setting as the screen shows it: "0.5 s", "12 s", "1000 s", "0.25 s".
void time_text(const TimedSetting& setting, char* text, size_t size);

// Row 15's text for the settings, centred in BURST_TIMES_WIDTH columns: the
// burst time (or its periods, given so from outside), and the repeat time too
// in the repeated mode; blank otherwise.
void burst_times_text(const GeneratorSettings& settings, char* text, size_t size);

// With the instrument: the marker, and the times row from generator_settings.
void draw_instrument_rows();
