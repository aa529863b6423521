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

static_assert(FOUR_DIGITS == SHOWN_DIGITS_MAX, "the four-digit rows place every shown digit");

// Where the shown digits go, most significant first: the two-digit rows name
// theirs from the last ("0") up.
FourDigitLayout places_of(const FrequencySetting& frequency, int digit_count) {
    const int row = frequency.freq_range - RANGE_X10HZ;
    if (digit_count == FOUR_DIGITS) {
        return four_digit_layouts[row];
    }
    const FreqLayout& layout = freq_layouts[row];
    return {{layout.digit2_pos, layout.digit1_pos, layout.digit0_pos, 0},
            layout.point_pos,
            layout.kilo_pos,
            layout.h_pos,
            layout.z_pos};
}

void put_at(char field[], int16_t position, char character) {
    if (position >= 1 && position <= FREQ_FIELD_WIDTH) {
        field[position - 1] = character;
    }
}

// The 15 characters of the field, rebuilt from blanks so nothing of an old
// value survives. A first digit of 0 is left blank, so no leading zero shows.
void build_frequency_field(const FrequencySetting& frequency, char field[FREQ_FIELD_WIDTH + 1]) {
    const ShownFrequency shown = shown_frequency(frequency, environment_settings.instrument);
    const FourDigitLayout places = places_of(frequency, shown.digit_count);
    for (int i = 0; i < FREQ_FIELD_WIDTH; ++i) {
        field[i] = ' ';
    }
    field[FREQ_FIELD_WIDTH] = '\0';
    for (int k = 0; k < shown.digit_count; ++k) {
        if (k > 0 || shown.digits[k] != 0) {
            put_at(field, places.digit_pos[k], digit_character(shown.digits[k]));
        }
    }
    if (shown.whole_digits < shown.digit_count) {
        put_at(field, places.point_pos, '.');
    }
    if (shown.kilo) {
        put_at(field, places.kilo_pos, 'k');
    }
    put_at(field, places.h_pos, 'H');
    put_at(field, places.z_pos, 'z');
}

}  // namespace

int16_t mode_number() {
    if (generator_settings.burst.enabled == 0) {
        return 0;
    }
    return generator_settings.repeat.enabled == 0 ? 1 : 2;
}

void draw_frequency() {
    char field[FREQ_FIELD_WIDTH + 1];
    build_frequency_field(frequency_setting(generator_settings), field);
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
