/*
 * Checks the text that signal_name writes into a caller's buffer, first against a table of
 * settings and then with the instrument flag set. That flag is a global shared by both tests, and
 * the table's three-digit names hold only while it is off.
 */
#include "output/signal_name.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/environment.h"
#include "settings/settings.h"

namespace {

struct NamedSetting {
    // The third number counts hundredths of one step of the first: {44, RANGE_X100, 5} is 44.05
    // steps of 10 Hz, so 440.5 Hz.
    FrequencySetting frequency;
    int16_t waveform;
    const char* name;
};

// Each range with the decimals the screen gives it, at both ends of its values.
const NamedSetting named_settings[] = {
    {{6, RANGE_X10HZ, 0}, WAVE_SINE, "6.0 Hz sine"},
    {{8, RANGE_X100, 0}, WAVE_SINE, "80 Hz sine"},
    {{8, RANGE_X1KHZ, 0}, WAVE_SINE, "0.80 kHz sine"},  // a zero before the point, never blank
    {{95, RANGE_X10HZ, 0}, WAVE_SAW_DOWN, "95.0 Hz saw down"},
    {{45, RANGE_X100, 0}, WAVE_SQUARE, "450 Hz square"},
    {{10, RANGE_X1KHZ, 0}, WAVE_SINE, "1.00 kHz sine"},
    {{95, RANGE_X1KHZ, 0}, WAVE_SAW_UP, "9.50 kHz saw up"},
    {{15, RANGE_X10K, 0}, WAVE_TRIANGLE, "15.0 kHz triangle"},
    {{20, RANGE_X10K, 0}, WAVE_SINE, "20.0 kHz sine"},
    // A set value's four digits, the point where its decade puts it.
    {{12, RANGE_X10HZ, 50}, WAVE_SINE, "12.50 Hz sine"},
    {{44, RANGE_X100, 5}, WAVE_SQUARE, "440.5 Hz square"},
    {{12, RANGE_X1KHZ, 34}, WAVE_SINE, "1.234 kHz sine"},
    {{19, RANGE_X10K, 99}, WAVE_SAW_UP, "19.99 kHz saw up"},
};

TEST(SignalName, NamesTheFrequencyAsTheScreenShowsItAndTheWaveform) {
    for (const NamedSetting& setting : named_settings) {
        char text[64];
        signal_name(setting.frequency, setting.waveform, text, sizeof text);
        // The std::string makes this compare characters, not two pointers.
        EXPECT_EQ(std::string(text), setting.name);
    }
}

TEST(SignalName, TheInstrumentNamesFourDigitsAsItsBoxShowsThem) {
    const bool instrument = environment_settings.instrument;
    environment_settings.instrument = true;
    char text[64];
    // The table has this same setting as "1.00 kHz sine"; only the flag adds the fourth digit.
    signal_name({10, RANGE_X1KHZ, 0}, WAVE_SINE, text, sizeof text);
    EXPECT_EQ(std::string(text), "1.000 kHz sine");
    signal_name({95, RANGE_X100, 0}, WAVE_SQUARE, text, sizeof text);
    EXPECT_EQ(std::string(text), "950.0 Hz square");
    // Reached even after a mismatch, since EXPECT_EQ does not leave the test.
    environment_settings.instrument = instrument;
}

}  // namespace
