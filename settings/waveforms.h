// The waveforms, one row each: every room that names a waveform reads it here
// (the menu's keys, the waveform box, the words of the run marks, the shape
// output's tables are made from), and the range checks take its count. A new
// waveform is its id and its row; a row short of a field does not build.
#pragma once

#include <cstdint>
#include <iterator>

#include "common/table_rows.h"
#include "settings/waveform_shapes.h"

// generator_settings.waveform's values; the last entry counts them.
enum WaveformId : int16_t {
    WAVE_SINE,
    WAVE_SQUARE,
    WAVE_TRIANGLE,
    WAVE_SAW_UP,
    WAVE_SAW_DOWN,
    WAVEFORM_ID_COUNT
};

struct Waveform {
    int16_t id;               // generator_settings.waveform, and its row's index
    const char* menu_label;   // its key in the waveform menu, 7 characters
    const char* box_name;     // in the waveform box, letter-spaced, 15 characters
    const char* word;         // "1.00 kHz sine": how the run marks name it
    Required<WaveCode> code;  // its shape: the code of each sample of a period
};

inline constexpr Waveform waveforms[] = {
    {WAVE_SINE, " Sine  ", "    S i n e    ", "sine", sine_code},
    {WAVE_SQUARE, "  Squ. ", "  S q u a r e  ", "square", square_code},
    {WAVE_TRIANGLE, "  Tri. ", "T r i a n g l e", "triangle", triangle_code},
    {WAVE_SAW_UP, " SawUp ", "  S a w   U p  ", "saw up", saw_up_code},
    {WAVE_SAW_DOWN, " SawDn ", "S a w   D o w n", "saw down", saw_down_code},
};

inline constexpr int WAVEFORM_COUNT = WAVEFORM_ID_COUNT;
static_assert(std::size(waveforms) == WAVEFORM_COUNT, "every waveform id has its row in waveforms");

static_assert(ids_are_indices(waveforms), "a waveform's id is its row");
// The code function is the row's last field, the one a new row most easily lacks.
static_assert(every_row_gives(waveforms, &Waveform::code),
              "every waveform row has its code function");

// Whether code names a waveform (a command's code, a record's value).
inline constexpr bool is_waveform(int code) {
    return code >= 0 && code < WAVEFORM_COUNT;
}

// Whether text is the waveform's word as the command line takes it: the run
// marks' word with "-" for a space ("saw-down"), so a new row brings its own.
inline constexpr bool is_option_word(const Waveform& waveform, const char* text) {
    int k = 0;
    for (; waveform.word[k] != '\0'; ++k) {
        if (text[k] != (waveform.word[k] == ' ' ? '-' : waveform.word[k])) {
            return false;
        }
    }
    return text[k] == '\0';
}
