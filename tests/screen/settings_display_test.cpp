/*
 * Checks the settings boxes of the main screen by reading console cells back after drawing. Some
 * tests put values straight into generator_settings and call the drawing code; others send
 * function keys through whole passes, so the settings change by way of the menus. The fixture
 * resets the state between tests but not between the cases of a table, so a loop must overwrite or
 * reset what the previous case left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"
#include "screen_rows.h"

namespace {

class SettingsDisplayTest : public ScreenTest {};

// Fields are written with a middle dot for each blank, as they read on paper.
std::string blanks_for_dots(const std::string& dotted) {
    std::string plain;
    for (size_t i = 0; i < dotted.size(); ++i) {
        // The middle dot is two bytes in UTF-8, so the match spans both and the extra increment
        // skips the second. An ordinary "." is copied as the decimal point.
        if (dotted.compare(i, 2, "\u00B7") == 0) {
            plain += ' ';
            ++i;
        } else {
            plain += dotted[i];
        }
    }
    return plain;
}

void expect_white_on_grey(int first_column, int last_column, int row) {
    for (int column = first_column; column <= last_column; ++column) {
        EXPECT_EQ(console_cell(column, row).attribute, 0x7F)
            << "column " << column << ", row " << row;
    }
}

// The value counts steps whose size depends on the range: 15 reads 15.0 Hz at RANGE_X10HZ, 150 Hz
// at RANGE_X100, 1.50 kHz at RANGE_X1KHZ and 15.0 kHz at RANGE_X10K.
struct FrequencyCase {
    int16_t range;
    int16_t value;
    const char* field;
};

// clang-format off
const FrequencyCase frequency_cases[] = {
    {RANGE_X10HZ, 8,  "··8·.·0····H·z·"}, {RANGE_X10HZ, 10, "1·0·.·0····H·z·"},
    {RANGE_X10HZ, 15, "1·5·.·0····H·z·"}, {RANGE_X10HZ, 20, "2·0·.·0····H·z·"},
    {RANGE_X10HZ, 95, "9·5·.·0····H·z·"}, {RANGE_X10HZ, 98, "9·8·.·0····H·z·"},
    {RANGE_X100,  8,  "···8·0·····H·z·"}, {RANGE_X100,  10, "·1·0·0·····H·z·"},
    {RANGE_X100,  15, "·1·5·0·····H·z·"}, {RANGE_X100,  20, "·2·0·0·····H·z·"},
    {RANGE_X100,  95, "·9·5·0·····H·z·"}, {RANGE_X100,  98, "·9·8·0·····H·z·"},
    {RANGE_X1KHZ, 8,  "··.·8·0···k·H·z"}, {RANGE_X1KHZ, 10, "1·.·0·0···k·H·z"},
    {RANGE_X1KHZ, 15, "1·.·5·0···k·H·z"}, {RANGE_X1KHZ, 20, "2·.·0·0···k·H·z"},
    {RANGE_X1KHZ, 95, "9·.·5·0···k·H·z"}, {RANGE_X1KHZ, 98, "9·.·8·0···k·H·z"},
    {RANGE_X10K,  8,  "··8·.·0···k·H·z"}, {RANGE_X10K,  10, "1·0·.·0···k·H·z"},
    {RANGE_X10K,  15, "1·5·.·0···k·H·z"}, {RANGE_X10K,  20, "2·0·.·0···k·H·z"},
};
// clang-format on

// Each case is drawn over a field full of "#", so a position left unwritten shows.
TEST_F(SettingsDisplayTest, FrequencyFieldAtEveryRangeAndValue) {
    for (const FrequencyCase& c : frequency_cases) {
        set_text_background(7);
        goto_xy(17, 6);
        // Nineteen characters cover columns 17 to 35, two more on each side than the field's 19 to
        // 33, so a write just past either end shows too.
        put_string("###################");
        generator_settings.freq_range = c.range;
        generator_settings.freq_value = c.value;
        draw_frequency();
        EXPECT_EQ(row_bytes(6, 19, 33), blanks_for_dots(c.field))
            << "range " << c.range << ", value " << c.value;
        EXPECT_EQ(row_bytes(6, 17, 18) + row_bytes(6, 34, 35), "####") << "outside the field";
        expect_white_on_grey(19, 33, 6);
    }
}

// A frequency set to four digits shows them all, in the same field.
TEST_F(SettingsDisplayTest, FrequencyFieldOfFourDigits) {
    struct Case {
        FrequencySetting frequency;
        const char* field;
    };
    // The third number adds hundredths of a step: 44 at RANGE_X100 is 440 Hz, and 5 hundredths of
    // 10 Hz make it 440.5. The last case needs the inner zero kept, as 10.01.
    const Case cases[] = {
        {{12, RANGE_X10HZ, 34}, "1·2·.·3·4··H·z·"}, {{44, RANGE_X100, 5}, "4·4·0·.·5··H·z·"},
        {{12, RANGE_X1KHZ, 34}, "1·.·2·3·4·k·H·z"}, {{19, RANGE_X10K, 99}, "1·9·.·9·9·k·H·z"},
        {{10, RANGE_X10HZ, 1}, "1·0·.·0·1··H·z·"},
    };
    for (const Case& c : cases) {
        set_text_background(7);
        goto_xy(17, 6);
        put_string("###################");
        generator_settings.freq_value = c.frequency.freq_value;
        generator_settings.freq_range = c.frequency.freq_range;
        generator_settings.freq_fine = c.frequency.freq_fine;
        draw_frequency();
        EXPECT_EQ(row_bytes(6, 19, 33), blanks_for_dots(c.field)) << c.field;
        EXPECT_EQ(row_bytes(6, 17, 18) + row_bytes(6, 34, 35), "####") << "outside the field";
        expect_white_on_grey(19, 33, 6);
    }
}

struct NameCase {
    int column;
    int row;
    void (*set)(int16_t);
    int16_t value;
    const char* text;
};

void set_waveform(int16_t value) {
    generator_settings.waveform = value;
}
void set_level(int16_t value) {
    generator_settings.level = value;
}
// The mode number counts enable flags: bit 0 burst, bit 1 repeat.
void set_mode_flags(int16_t flags) {
    generator_settings.burst.enabled = static_cast<uint8_t>(flags & 1);
    generator_settings.repeat.enabled = static_cast<uint8_t>((flags >> 1) & 1);
}

const NameCase name_cases[] = {
    {19, 12, set_waveform, WAVE_SINE, "    S i n e    "},
    {19, 12, set_waveform, WAVE_SQUARE, "  S q u a r e  "},
    {19, 12, set_waveform, WAVE_TRIANGLE, "T r i a n g l e"},
    {19, 12, set_waveform, WAVE_SAW_UP, "  S a w   U p  "},
    {19, 12, set_waveform, WAVE_SAW_DOWN, "S a w   D o w n"},
    {49, 6, set_level, LEVEL_0DBM, "    0   d B m "},
    {49, 6, set_level, LEVEL_MINUS10, "- 1 0   d B m "},
    {49, 6, set_level, LEVEL_MINUS20, "- 2 0   d B m "},
    {49, 12, set_mode_flags, 0, "  Continuous   "},
    {49, 12, set_mode_flags, 1, " Single  Burst "},
    {49, 12, set_mode_flags, 3, "Repeated  Burst"},
    {49, 12, set_mode_flags, 2, "  Continuous   "},  // repeat alone counts for nothing
};

TEST_F(SettingsDisplayTest, NamesOfWaveformLevelAndMode) {
    for (const NameCase& c : name_cases) {
        // Nothing is cleared between cases, so each name has to cover the one before: in the last
        // case "  Continuous   " must blank both ends of "Repeated  Burst".
        c.set(c.value);
        draw_settings();
        const int last_column = c.column + static_cast<int>(std::string(c.text).size()) - 1;
        EXPECT_EQ(row_bytes(c.row, c.column, last_column), c.text);
        expect_white_on_grey(c.column, last_column, c.row);
    }
}

TEST_F(SettingsDisplayTest, DefaultSettingsInTheFinishedMainScreen) {
    pass_the_title_screen();
    EXPECT_EQ(row_bytes(6, 19, 33), blanks_for_dots("1·.·0·0···k·H·z"));
    EXPECT_EQ(row_bytes(12, 19, 33), "    S i n e    ");
    EXPECT_EQ(row_bytes(6, 49, 62), "    0   d B m ");
    EXPECT_EQ(row_bytes(12, 49, 63), "  Continuous   ");
}

// The field is rebuilt from blanks every pass, so range 5 loses the "k" and point.
TEST_F(SettingsDisplayTest, RangeChangeLeavesNothingOfTheOldField) {
    pass_the_title_screen();
    // F3 opens the frequency menu and F6 picks the range; the value stays 10, so 1.00 kHz becomes
    // 100 Hz. The old characters stood in odd columns and the new ones stand in even columns, so
    // only written blanks can remove the old.
    press_function_keys_in_passes({3, 6});
    EXPECT_EQ(row_bytes(6, 19, 33), blanks_for_dots("·1·0·0·····H·z·"));
}

struct PassCase {
    std::vector<int> keys;
    const char* field;
};

// Each key is a pass of its own, and the box shows the value after its command.
TEST_F(SettingsDisplayTest, FrequencyBoxFollowsTheKeysPassByPass) {
    // The first F3 opens the menu; after that F3 steps up and F4 down. At the starting range a
    // step is 5, so three take 10 to 25, shown as 2.50 kHz; after F8 it is 1, so two give 12.0
    // kHz. After F5 the value stays at 10 however often F4 is pressed here.
    const PassCase cases[] = {
        {{3, 3}, "1·.·5·0···k·H·z"},       {{3, 3, 3, 3}, "2·.·5·0···k·H·z"},
        {{3, 3, 3, 4}, "1·.·5·0···k·H·z"}, {{3, 8, 3, 3}, "1·2·.·0···k·H·z"},
        {{3, 5, 4, 4}, "1·0·.·0····H·z·"},
    };
    for (const PassCase& c : cases) {
        // Without a reset the frequency menu would still be open, and the next case's first F3
        // would step the value.
        reset_generator_state();
        pass_the_title_screen();
        for (int key : c.keys) {
            press_function_keys_in_passes({key});
        }
        EXPECT_EQ(row_bytes(6, 19, 33), blanks_for_dots(c.field)) << c.field;
    }
}

}  // namespace
