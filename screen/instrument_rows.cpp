/*
 * Builds and draws the marker row and the burst times row. The text functions only fill a caller's
 * buffer, and draw_instrument_rows alone places and prints it: burst_times_text gets its times
 * from time_text, then centre_in pads the words to a fixed width. Because of that padding each
 * drawing covers the one before, even when the new words are shorter or there are none.
 */
#include "screen/instrument_rows.h"

#include <cstdio>
#include <cstring>

#include "console/text_console.h"
#include "screen/colour_roles.h"
#include "settings/environment.h"

const char INSTRUMENT_MARKER[] = "Instrument: the level and the mode act on the signal";

namespace {

// Pads both sides with blanks, an odd one going to the right: "Burst 12 s" in 31 columns gets 10
// before and 11 after. The buffer needs width + 1 bytes.
void centre_in(const char* words, int width, char* text, size_t size) {
    const int length = static_cast<int>(std::strlen(words));
    const int left = (width - length) / 2;
    std::snprintf(text, size, "%*s%s%*s", left, "", words, width - length - left, "");
}

}  // namespace

// A tenth's unit shows its tenths; a whole unit whole seconds; a time given
// to the millisecond from outside its milliseconds, trailing zeros dropped.
void time_text(const TimedSetting& setting, char* text, size_t size) {
    const int value = setting.time_value;
    // A time in milliseconds, 0 included, goes before the value and range; a negative one means
    // there is none.
    if (setting.time_ms >= 0) {
        int thousandths = setting.time_ms % 1000;
        int digits = 3;
        // 1050 leaves 50, then 5 with two digits, and the zero padding prints "1.05 s"; 2000 runs
        // down to no digits and prints "2 s".
        while (digits > 0 && thousandths % 10 == 0) {
            thousandths /= 10;
            --digits;
        }
        if (digits == 0) {
            std::snprintf(text, size, "%d s", setting.time_ms / 1000);
        } else {
            std::snprintf(text, size, "%d.%0*d s", setting.time_ms / 1000, digits, thousandths);
        }
    } else if (setting.time_range == TRANGE_X1S) {
        std::snprintf(text, size, "%d s", value);
    } else if (setting.time_range == TRANGE_X10S) {
        std::snprintf(text, size, "%d s", value * 10);
    } else {
        // The value counts tenths here: 5 gives "0.5 s".
        std::snprintf(text, size, "%d.%d s", value / 10, value % 10);
    }
}

void burst_times_text(const GeneratorSettings& settings, char* text, size_t size) {
    char words[64] = "";
    if (settings.burst.enabled != 0) {
        char burst[24];
        // A count of periods goes before the burst time.
        if (settings.burst.cycles > 0) {
            std::snprintf(burst, sizeof burst, "%d periods",
                          static_cast<int>(settings.burst.cycles));
        } else {
            time_text(settings.burst, burst, sizeof burst);
        }
        // Looked at only within a burst, so a repeat setting on its own shows nothing.
        if (settings.repeat.enabled != 0) {
            char repeat[24];
            time_text(settings.repeat, repeat, sizeof repeat);
            std::snprintf(words, sizeof words, "Burst %s   Repeat %s", burst, repeat);
        } else {
            std::snprintf(words, sizeof words, "Burst %s", burst);
        }
    }
    centre_in(words, BURST_TIMES_WIDTH, text, size);
}

void draw_instrument_rows() {
    if (!environment_settings.instrument) {
        return;
    }
    // Sized for the full-width marker and used again for the narrower times row.
    char text[SCREEN_COLUMNS + 1];
    centre_in(INSTRUMENT_MARKER, SCREEN_COLUMNS, text, sizeof text);
    goto_xy(1, INSTRUMENT_MARKER_ROW);
    set_colour_role(INSTRUMENT_TEXT);
    put_string(text);
    burst_times_text(generator_settings, text, sizeof text);
    goto_xy(BURST_TIMES_COLUMN, BURST_TIMES_ROW);
    set_colour_role(SETTINGS_VALUE);
    put_string(text);
}
