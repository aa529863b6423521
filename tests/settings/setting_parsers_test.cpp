/*
 * Checks the parsers that turn the text of the LPTGEN_ settings into a choice: a value together
 * with an error text. A null pointer stands for an unset variable and gives the default, while an
 * empty text is refused. An empty error is the sign of acceptance, so the tests compare the error
 * text whole, with the refused value quoted in it. The sample rate's limits depend on the WAV
 * format passed beside it, which is why the two are tested together.
 */
#include "settings/setting_parsers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row for the WAV rates, the float rates and the audio rates alike. An empty error marks an
// accepted row; refused rows give 0 as the rate.
struct RateCase {
    const char* value;
    uint32_t rate;
    const char* error;
};

// A number too big for 64 bits, such as the twenty nines, must be called out of range and not wrap
// into a valid rate. Ten zeros are a readable 0, so they too are out of range and not "not a
// number".
const RateCase rate_cases[] = {
    {nullptr, 192000, ""},
    {"", 0, "LPTGEN_WAV_RATE=\"\": not a number (8000 to 10000000 samples a second)"},
    {"8000", 8000, ""},
    {"10000000", 10000000, ""},
    {"44100", 44100, ""},
    {"7999", 0, "LPTGEN_WAV_RATE=\"7999\": out of range (8000 to 10000000 samples a second)"},
    {"10000001", 0,
     "LPTGEN_WAV_RATE=\"10000001\": out of range (8000 to 10000000 samples a second)"},
    {"99999999999999999999", 0,
     "LPTGEN_WAV_RATE=\"99999999999999999999\": out of range (8000 to 10000000 samples a second)"},
    {"000048000", 48000, ""},
    {"0000048000", 48000, ""},  // leading zeros do not count, however many
    {"00000000000000000192000", 192000, ""},
    {"0000000000", 0,
     "LPTGEN_WAV_RATE=\"0000000000\": out of range (8000 to 10000000 samples a second)"},
    {"0", 0, "LPTGEN_WAV_RATE=\"0\": out of range (8000 to 10000000 samples a second)"},
    {"48k", 0, "LPTGEN_WAV_RATE=\"48k\": not a number (8000 to 10000000 samples a second)"},
    {"-48000", 0, "LPTGEN_WAV_RATE=\"-48000\": not a number (8000 to 10000000 samples a second)"},
    {" 48000", 0, "LPTGEN_WAV_RATE=\" 48000\": not a number (8000 to 10000000 samples a second)"},
};

TEST(SettingParsers, WavRateWithinItsRange) {
    for (const RateCase& c : rate_cases) {
        const RateChoice choice = parse_wav_rate(c.value);
        const char* shown = c.value != nullptr ? c.value : "(unset)";
        EXPECT_EQ(choice.error, c.error) << shown;
        // The rate is compared for accepted rows alone here; the float and audio tests below
        // compare it for refused rows as well.
        if (*c.error == '\0') {
            EXPECT_EQ(choice.rate, c.rate) << shown;
        }
    }
}

// A float recording is band-limited for analysis: audio rates only, said in
// the rate's own line; the staircase keeps its whole range.
TEST(SettingParsers, WavFormatIsOneOfTwoWordsAndBoundsTheRate) {
    EXPECT_EQ(parse_wav_format(nullptr).format, WavFormat::staircase_8bit);
    EXPECT_EQ(parse_wav_format("8bit").format, WavFormat::staircase_8bit);
    EXPECT_EQ(parse_wav_format("float").format, WavFormat::band_limited_float);
    EXPECT_EQ(parse_wav_format("float").error, "");
    // The word must match exactly: capitals, a longer word or a leading blank are refused.
    for (const char* bad : {"", "FLOAT", "float32", " float"}) {
        EXPECT_EQ(parse_wav_format(bad).error,
                  "LPTGEN_WAV_FORMAT=\"" + std::string(bad) + "\": must be 8bit or float");
    }
    // The default 192000 lies inside the narrower range, so float works with the rate unset.
    // 384001 is refused only because of the format: the staircase takes up to 10000000.
    const RateCase float_rate_cases[] = {
        {nullptr, 192000, ""},
        {"8000", 8000, ""},
        {"384000", 384000, ""},
        {"384001", 0,
         "LPTGEN_WAV_RATE=\"384001\": out of range (8000 to 384000 samples a second for "
         "LPTGEN_WAV_FORMAT=float)"},
        {"7999", 0,
         "LPTGEN_WAV_RATE=\"7999\": out of range (8000 to 384000 samples a second for "
         "LPTGEN_WAV_FORMAT=float)"},
    };
    for (const RateCase& c : float_rate_cases) {
        const RateChoice choice = parse_wav_rate(c.value, WavFormat::band_limited_float);
        const char* shown = c.value != nullptr ? c.value : "(unset)";
        EXPECT_EQ(choice.error, c.error) << shown;
        EXPECT_EQ(choice.rate, c.rate) << shown;
    }
}

// The same rules, its own range and default.
TEST(SettingParsers, AudioRateWithinItsRange) {
    // No unit is read in a rate: "48 kHz" is not a number, though a typed frequency may end in
    // kHz.
    const RateCase audio_rate_cases[] = {
        {nullptr, 48000, ""},
        {"8000", 8000, ""},
        {"384000", 384000, ""},
        {"7999", 0, "LPTGEN_AUDIO_RATE=\"7999\": out of range (8000 to 384000 samples a second)"},
        {"384001", 0,
         "LPTGEN_AUDIO_RATE=\"384001\": out of range (8000 to 384000 samples a second)"},
        {"48 kHz", 0,
         "LPTGEN_AUDIO_RATE=\"48 kHz\": not a number (8000 to 384000 samples a second)"},
    };
    for (const RateCase& c : audio_rate_cases) {
        const RateChoice choice = parse_audio_rate(c.value);
        const char* shown = c.value != nullptr ? c.value : "(unset)";
        EXPECT_EQ(choice.error, c.error) << shown;
        EXPECT_EQ(choice.rate, c.rate) << shown;
    }
}

TEST(SettingParsers, RealtimeIsZeroOrOne) {
    // Unset means on here, so a row for null must not expect the same as "0".
    EXPECT_TRUE(parse_realtime(nullptr).enabled);
    EXPECT_EQ(parse_realtime("").error, "LPTGEN_REALTIME=\"\": must be 0 or 1");
    EXPECT_TRUE(parse_realtime("1").enabled);
    EXPECT_FALSE(parse_realtime("0").enabled);
    // Off without an error: a caller can tell a chosen 0 from a refused text by the error alone.
    EXPECT_EQ(parse_realtime("0").error, "");
    EXPECT_EQ(parse_realtime("yes").error, "LPTGEN_REALTIME=\"yes\": must be 0 or 1");
    // The text is compared, not its numeric value, so "01" fails although a rate may have leading
    // zeros.
    EXPECT_EQ(parse_realtime("01").error, "LPTGEN_REALTIME=\"01\": must be 0 or 1");
}

// Unset is the generator as the menus describe it; the instrument is asked for.
TEST(SettingParsers, InstrumentIsZeroOrOneOffUnlessSet) {
    EXPECT_FALSE(parse_instrument(nullptr).enabled);
    EXPECT_EQ(parse_instrument(nullptr).error, "");
    EXPECT_TRUE(parse_instrument("1").enabled);
    EXPECT_FALSE(parse_instrument("0").enabled);
    EXPECT_EQ(parse_instrument("0").error, "");
    EXPECT_EQ(parse_instrument("yes").error, "LPTGEN_INSTRUMENT=\"yes\": must be 0 or 1");
    EXPECT_EQ(parse_instrument(" 1").error, "LPTGEN_INSTRUMENT=\" 1\": must be 0 or 1");
}

TEST(SettingParsers, ColoursAreOneOfFourWords) {
    // Unset and "auto" give the same depth.
    const struct {
        const char* value;
        ColourDepth depth;
    } good[] = {{nullptr, ColourDepth::automatic},
                {"auto", ColourDepth::automatic},
                {"16", ColourDepth::ansi16},
                {"256", ColourDepth::indexed256},
                {"24bit", ColourDepth::direct24}};
    for (const auto& entry : good) {
        const ColourChoice choice = parse_colour_setting(entry.value);
        EXPECT_EQ(choice.depth, entry.depth) << (entry.value ? entry.value : "unset");
        EXPECT_EQ(choice.error, "");
    }
    // Near misses: "24" lacks its "bit", and "256 " differs from a good word by one trailing
    // blank.
    for (const char* bad : {"", "truecolor", "24", "8", "256 ", "AUTO"}) {
        EXPECT_EQ(parse_colour_setting(bad).error,
                  "LPTGEN_COLOURS=\"" + std::string(bad) + "\": must be auto, 16, 256 or 24bit");
    }
}

TEST(SettingParsers, TimingIsOneOfTwoWords) {
    const struct {
        const char* value;
        SampleTiming timing;
        // Needed because a refused text also gives TIMING_EXACT, the same as unset: the timing
        // alone does not show a refusal.
        bool accepted;
    } cases[] = {{nullptr, TIMING_EXACT, true},     {"exact", TIMING_EXACT, true},
                 {"classic", TIMING_CLASSIC, true}, {"", TIMING_EXACT, false},
                 {"Exact", TIMING_EXACT, false},    {"classic ", TIMING_EXACT, false},
                 {"1", TIMING_EXACT, false}};
    for (const auto& c : cases) {
        const TimingChoice choice = parse_sample_timing(c.value);
        // Null is replaced before the string is made, since a std::string cannot be built from a
        // null pointer. For refused rows this text is also part of the expected error.
        const std::string shown = c.value != nullptr ? c.value : "(unset)";
        EXPECT_EQ(choice.timing, c.timing) << shown;
        EXPECT_EQ(choice.error,
                  c.accepted ? "" : "LPTGEN_TIMING=\"" + shown + "\": must be classic or exact")
            << shown;
    }
}

}  // namespace
