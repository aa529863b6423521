/*
 * Builds the label from the integer setting by placing digits as text, so nothing is rounded; the
 * range picks the unit and the decimals.
 */
#include "output/signal_name.h"

#include <cstdio>

#include "settings/settings.h"

// With the decimals each range shows on the screen: 95.0 Hz, 950 Hz, 9.50 kHz, 20.0 kHz.
void signal_name(int16_t freq_value, int16_t freq_range, int16_t waveform, char* text,
                 size_t size) {
    const char* word = waveforms[waveform].word;
    const int value = freq_value;
    switch (freq_range) {
        case RANGE_X10HZ:
            std::snprintf(text, size, "%d.0 Hz %s", value, word);
            break;
        case RANGE_X100:
            std::snprintf(text, size, "%d0 Hz %s", value, word);
            break;
        // The value counts tenths of a kHz: 95 splits into 9 and 5, giving 9.50 kHz.
        case RANGE_X1KHZ:
            std::snprintf(text, size, "%d.%d0 kHz %s", value / 10, value % 10, word);
            break;
        default:
            std::snprintf(text, size, "%d.0 kHz %s", value, word);
    }
}
