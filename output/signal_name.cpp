#include "output/signal_name.h"

#include <cstdio>

#include "settings/environment.h"
#include "settings/settings.h"

namespace {

// The menus' two digits, with the decimals each range shows on the screen:
// 95.0 Hz, 950 Hz, 9.50 kHz, 20.0 kHz.
void two_digit_name(int value, int16_t freq_range, char* text, size_t size) {
    switch (freq_range) {
        case RANGE_X10HZ:
            std::snprintf(text, size, "%d.0 Hz", value);
            break;
        case RANGE_X100:
            std::snprintf(text, size, "%d0 Hz", value);
            break;
        case RANGE_X1KHZ:
            std::snprintf(text, size, "%d.%d0 kHz", value / 10, value % 10);
            break;
        default:
            std::snprintf(text, size, "%d.0 kHz", value);
    }
}

// Four digits, the point where the decade puts it: 12.34 Hz, 123.4 Hz, 1.234 kHz, 12.34 kHz.
void four_digit_name(int mantissa, int16_t freq_range, char* text, size_t size) {
    const bool kilo = freq_range >= RANGE_X1KHZ;
    const int whole_digits = kilo ? freq_range - RANGE_X1KHZ + 1 : freq_range - RANGE_X10HZ + 2;
    int divisor = 1;
    for (int k = whole_digits; k < 4; ++k) {
        divisor *= 10;
    }
    // The fraction's digits written out, so the width is plainly at most three.
    char fraction[4] = {};
    for (int k = 4 - whole_digits - 1, rest = mantissa % divisor; k >= 0 && k < 3;
         --k, rest /= 10) {
        fraction[k] = static_cast<char>('0' + rest % 10);
    }
    std::snprintf(text, size, "%d.%s %s", mantissa / divisor, fraction, kilo ? "kHz" : "Hz");
}

}  // namespace

void frequency_name(const FrequencySetting& frequency, char* text, size_t size) {
    if (frequency.freq_fine == 0 && !environment_settings.instrument) {
        two_digit_name(frequency.freq_value, frequency.freq_range, text, size);
    } else {
        four_digit_name(frequency.freq_value * 100 + frequency.freq_fine, frequency.freq_range,
                        text, size);
    }
}

void signal_name(const FrequencySetting& frequency, int16_t waveform, char* text, size_t size) {
    char hertz[24];
    frequency_name(frequency, hertz, sizeof hertz);
    std::snprintf(text, size, "%s %s", hertz, waveforms[waveform].word);
}
