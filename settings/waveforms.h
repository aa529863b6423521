// The waveforms, one row each: every room that names a waveform reads it here
// (the menu's keys, the waveform box, the words of the run marks), and the
// range checks take its count. The samples themselves are output's wave
// tables, indexed by the same id and as many as there are rows.
#pragma once

#include <cstdint>
#include <iterator>

inline constexpr int16_t WAVE_SINE = 0;
inline constexpr int16_t WAVE_SQUARE = 1;
inline constexpr int16_t WAVE_TRIANGLE = 2;
inline constexpr int16_t WAVE_SAW_UP = 3;
inline constexpr int16_t WAVE_SAW_DOWN = 4;

struct Waveform {
    int16_t id;              // generator_settings.waveform, and its row's index
    const char* menu_label;  // its key in the waveform menu, 7 characters
    const char* box_name;    // in the waveform box, letter-spaced, 15 characters
    const char* word;        // "1.00 kHz sine": how the run marks name it
};

inline constexpr Waveform waveforms[] = {
    {WAVE_SINE, " Sine  ", "    S i n e    ", "sine"},
    {WAVE_SQUARE, "  Squ. ", "  S q u a r e  ", "square"},
    {WAVE_TRIANGLE, "  Tri. ", "T r i a n g l e", "triangle"},
    {WAVE_SAW_UP, " SawUp ", "  S a w   U p  ", "saw up"},
    {WAVE_SAW_DOWN, " SawDn ", "S a w   D o w n", "saw down"},
};

inline constexpr int WAVEFORM_COUNT = static_cast<int>(std::size(waveforms));

inline constexpr bool waveform_ids_are_indices() {
    for (int index = 0; index < WAVEFORM_COUNT; ++index) {
        if (waveforms[index].id != index) {
            return false;
        }
    }
    return true;
}
static_assert(waveform_ids_are_indices(), "a waveform's id is its row");

// Whether code names a waveform (a command's code, a record's value).
inline constexpr bool is_waveform(int code) {
    return code >= 0 && code < WAVEFORM_COUNT;
}
