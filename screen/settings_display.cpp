#include "screen/settings_display.h"

#include "console/text_console.h"
#include "screen/colour_roles.h"
#include "screen/instrument_rows.h"
#include "settings/environment.h"
#include "settings/settings.h"

// clang-format off
const FreqLayout freq_layouts[FREQ_RANGE_COUNT] = {
    // digit0 digit1 digit2 point kilo  H   z
    {  7,     3,     1,     5,    0,   12, 14},  // x10 Hz: one decimal, hertz
    {  6,     4,     2,     0,    0,   12, 14},  // x100 Hz: no decimals, hertz
    {  7,     5,     1,     3,   11,   13, 15},  // x1 kHz: two decimals, kilohertz
    {  7,     3,     1,     5,   11,   13, 15},  // x10 kHz: one decimal, kilohertz
};

const FourDigitLayout four_digit_layouts[FREQ_RANGE_COUNT] = {
    // digits          point kilo  H   z
    {{1, 3, 7, 9},     5,    0,   12, 14},  // x10 Hz: 12.34 Hz
    {{1, 3, 5, 9},     7,    0,   12, 14},  // x100 Hz: 123.4 Hz
    {{1, 5, 7, 9},     3,   11,   13, 15},  // x1 kHz: 1.234 kHz
    {{1, 3, 7, 9},     5,   11,   13, 15},  // x10 kHz: 12.34 kHz
};
// clang-format on

const char* const level_names[3] = {"    0   d B m ", "- 1 0   d B m ", "- 2 0   d B m "};

const char* const mode_names[3] = {"  Continuous   ", " Single  Burst ", "Repeated  Burst"};

namespace {

// Every value sits in its box's middle row.
void write_value(int column, int row, const char* text) {
    goto_xy(column, row);
    set_colour_role(SETTINGS_VALUE);
    put_string(text);
}

char digit_character(int digit) {
    return static_cast<char>('0' + digit);
}

void put_at(char field[], int16_t position, char character) {
    field[position - 1] = character;
}

// The 15 characters of the field, rebuilt from blanks so nothing of an old value survives.
void build_frequency_field(int16_t freq_value, int16_t freq_range,
                           char field[FREQ_FIELD_WIDTH + 1]) {
    const FreqLayout& layout = freq_layouts[freq_range - RANGE_X10HZ];
    for (int i = 0; i < FREQ_FIELD_WIDTH; ++i) {
        field[i] = ' ';
    }
    field[FREQ_FIELD_WIDTH] = '\0';
    int n = freq_value * 10;
    put_at(field, layout.digit0_pos, digit_character(n % 10));
    n /= 10;
    put_at(field, layout.digit1_pos, digit_character(n % 10));
    n /= 10;
    if (n > 0) {
        put_at(field, layout.digit2_pos, digit_character(n));
    }
    if (layout.point_pos != 0) {
        put_at(field, layout.point_pos, '.');
    }
    if (layout.kilo_pos != 0) {
        put_at(field, layout.kilo_pos, 'k');
    }
    put_at(field, layout.h_pos, 'H');
    put_at(field, layout.z_pos, 'z');
}

void build_four_digit_field(const GeneratorSettings& s, char field[FREQ_FIELD_WIDTH + 1]) {
    const FourDigitLayout& layout = four_digit_layouts[s.freq_range - RANGE_X10HZ];
    for (int i = 0; i < FREQ_FIELD_WIDTH; ++i) {
        field[i] = ' ';
    }
    field[FREQ_FIELD_WIDTH] = '\0';
    int n = s.freq_value * 100 + s.freq_fine;
    for (int digit = FOUR_DIGITS - 1; digit >= 0; --digit) {
        if (digit > 0 || n > 0) {
            put_at(field, layout.digit_pos[digit], digit_character(n % 10));
        }
        n /= 10;
    }
    put_at(field, layout.point_pos, '.');
    if (layout.kilo_pos != 0) {
        put_at(field, layout.kilo_pos, 'k');
    }
    put_at(field, layout.h_pos, 'H');
    put_at(field, layout.z_pos, 'z');
}

}  // namespace

bool shows_four_digits() {
    return generator_settings.freq_fine != 0 || environment_settings.instrument;
}

int16_t mode_number() {
    if (generator_settings.burst.enabled == 0) {
        return 0;
    }
    return generator_settings.repeat.enabled == 0 ? 1 : 2;
}

void draw_frequency() {
    char field[FREQ_FIELD_WIDTH + 1];
    if (shows_four_digits()) {
        build_four_digit_field(generator_settings, field);
    } else {
        build_frequency_field(generator_settings.freq_value, generator_settings.freq_range, field);
    }
    write_value(19, 6, field);
}

void draw_waveform() {
    write_value(19, 12, waveforms[generator_settings.waveform].box_name);
}

void draw_level() {
    write_value(49, 6, level_names[generator_settings.level]);
}

void draw_mode() {
    write_value(49, 12, mode_names[mode_number()]);
}

// The instrument's rows after the boxes: nothing without it.
void draw_settings() {
    draw_frequency();
    draw_waveform();
    draw_level();
    draw_mode();
    draw_instrument_rows();
}
