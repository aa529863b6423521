/*
 * Runs a table of settings through signal_name and compares each text it writes with the expected
 * one.
 */
#include "output/signal_name.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/settings.h"

namespace {

struct NamedSetting {
    // The range sets the step of freq_value: 45 in RANGE_X100 is 450 Hz, 95 in RANGE_X1KHZ is 9.50
    // kHz.
    int16_t freq_value, freq_range, waveform;
    const char* name;
};

// Each range with the decimals the screen gives it, at both ends of its values.
const NamedSetting named_settings[] = {
    {6, RANGE_X10HZ, WAVE_SINE, "6.0 Hz sine"},
    {95, RANGE_X10HZ, WAVE_SAW_DOWN, "95.0 Hz saw down"},
    {45, RANGE_X100, WAVE_SQUARE, "450 Hz square"},
    {10, RANGE_X1KHZ, WAVE_SINE, "1.00 kHz sine"},
    {95, RANGE_X1KHZ, WAVE_SAW_UP, "9.50 kHz saw up"},
    {15, RANGE_X10K, WAVE_TRIANGLE, "15.0 kHz triangle"},
    {20, RANGE_X10K, WAVE_SINE, "20.0 kHz sine"},
};

TEST(SignalName, NamesTheFrequencyAsTheScreenShowsItAndTheWaveform) {
    for (const NamedSetting& setting : named_settings) {
        char text[64];
        signal_name(setting.freq_value, setting.freq_range, setting.waveform, text, sizeof text);
        // Without std::string this would compare addresses; a mismatch still lets the later rows
        // run.
        EXPECT_EQ(std::string(text), setting.name);
    }
}

}  // namespace
