/*
 * Builds a signal's name in layers: digits to a number with its unit, then the waveform's word
 * after it.
 */
#include "output/signal_name.h"

#include <cstdio>

#include "settings/environment.h"
#include "settings/settings.h"

void shown_frequency_text(const ShownFrequency& shown, char* text, size_t size) {
    // The digits as a number is written: no leading zero but the one before the point.
    char number[SHOWN_DIGITS_MAX + 2] = {};
    // number starts zeroed, and its two spare bytes take the point and the terminator.
    int length = 0;
    for (int k = 0; k < shown.digit_count; ++k) {
        if (k == shown.whole_digits) {
            number[length++] = '.';
        }
        // Zeros are skipped until a nonzero digit or the last whole one: 0, 5, 0 with whole_digits
        // 3 gives 50, and 0, 8, 0 with whole_digits 1 gives 0.80.
        if (length > 0 || shown.digits[k] != 0 || k + 1 >= shown.whole_digits) {
            number[length++] = static_cast<char>('0' + shown.digits[k]);
        }
    }
    std::snprintf(text, size, "%s %s", number, shown.kilo ? "kHz" : "Hz");
}

void frequency_name(const FrequencySetting& frequency, char* text, size_t size) {
    shown_frequency_text(shown_frequency(frequency, environment_settings.instrument), text, size);
}

void signal_name(const FrequencySetting& frequency, int16_t waveform, char* text, size_t size) {
    char hertz[24];
    frequency_name(frequency, hertz, sizeof hertz);
    std::snprintf(text, size, "%s %s", hertz, waveforms[waveform].word);
}
