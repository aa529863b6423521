// The current settings, written into the four boxes of the main screen.
#pragma once

#include <cstdint>

// Where the frequency field puts the characters of shown_frequency's digits,
// point and unit, one in every other position: these rows only place them.
// Character positions (1 to 15) in the frequency field; 0: not shown.
struct FreqLayout {
    int16_t digit0_pos;  // the last digit of freq_value x 10, always "0"
    int16_t digit1_pos;  // the ones digit of freq_value
    int16_t digit2_pos;  // the tens digit of freq_value, blank when zero
    int16_t point_pos;
    int16_t kilo_pos;
    int16_t h_pos;
    int16_t z_pos;
};

inline constexpr int FREQ_FIELD_WIDTH = 15;
inline constexpr int FREQ_RANGE_COUNT = 4;

// Indexed by freq_range - 4.
extern const FreqLayout freq_layouts[FREQ_RANGE_COUNT];

// A frequency's four significant digits in the same field: 12.34 Hz, 123.4 Hz,
// 1.234 kHz, 12.34 kHz. The first digit is left blank when it is zero.
inline constexpr int FOUR_DIGITS = 4;
struct FourDigitLayout {
    int16_t digit_pos[FOUR_DIGITS];  // the most significant first
    int16_t point_pos;
    int16_t kilo_pos;  // 0: not shown
    int16_t h_pos;
    int16_t z_pos;
};

// Indexed by freq_range - 4.
extern const FourDigitLayout four_digit_layouts[FREQ_RANGE_COUNT];

// Fixed-width, letter-spaced texts, so each covers the one drawn before it.
// The waveforms' names are their rows' box_name.
extern const char* const level_names[3];  // by level, 14 characters
extern const char* const mode_names[3];   // by mode_number, 15 characters

// 0 continuous, 1 single burst, 2 repeated bursts, from the two enable flags.
int16_t mode_number();

void draw_frequency();
void draw_waveform();
void draw_level();
void draw_mode();

// The four boxes from generator_settings: frequency, waveform, level, mode.
void draw_settings();
