/*
 * Checks how command-line words become a StartOptions, which texts are refused and with what
 * message, and which accepted options still need the instrument setting. The tests go through one
 * helper that builds an argument vector and calls parse_start_options, then look at the filled
 * fields or the error text. Parsing comes first; start_options_need_instrument is then asked about
 * the parsed result, so an option can be well formed and still be turned down there. The last test
 * checks the text made from a duration in nanoseconds and parses nothing.
 */
#include "settings/start_options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"

namespace {

// Takes the vector by value, so the insertion below changes a copy and the const rows of the case
// tables stay as written.
bool parse(std::vector<const char*> args, StartOptions& options, std::string& error) {
    // Index 0 holds the program's name, as in main's argv, so the words under test begin at index
    // 1.
    args.insert(args.begin(), "lptgen");
    // Tests reuse one StartOptions over several calls; without this reset a field set by an
    // earlier call would show up in a later check.
    options = NO_START_OPTIONS;
    return parse_start_options(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(StartOptions, EachOptionSetsItsFieldInEitherForm) {
    StartOptions o;
    std::string error;
    // Both forms are mixed on purpose: a value as the next argument and a value after "=". The -20
    // after --level must be read as its value although it begins with a hyphen.
    ASSERT_TRUE(parse({"--frequency", "1.5k", "--waveform=saw-down", "--level", "-20", "--mode",
                       "repeat", "--burst", "250ms", "--repeat=1.5", "--start", "--instrument",
                       "--no-screen", "--for", "2m", "--listen", "0.0.0.0:5025"},
                      o, error))
        << error;
    // 1.5k is 1500 Hz, held as 150000 hundredths of a hertz.
    EXPECT_EQ(o.frequency_centihz, 150000);
    EXPECT_EQ(o.waveform, WAVE_SAW_DOWN);
    EXPECT_EQ(o.level, LEVEL_MINUS20);
    EXPECT_EQ(o.mode, MODE_REPEATED);
    EXPECT_EQ(o.burst_ms, 250);
    EXPECT_EQ(o.repeat_ms, 1500);
    EXPECT_TRUE(o.start && o.instrument && o.no_screen && o.listen);
    EXPECT_EQ(o.run_for_ns, 120000000000);
    EXPECT_EQ(o.listen_address, 0u);
    EXPECT_EQ(o.listen_port, 5025);
    EXPECT_EQ(o.port_word, 0);

    ASSERT_TRUE(parse({"--sweep", "20:20kHz:1.5s:log"}, o, error)) << error;
    EXPECT_TRUE(o.sweep && o.sweep_log);
    EXPECT_EQ(o.sweep_start_centihz, 2000);
    EXPECT_EQ(o.sweep_stop_centihz, 2000000);
    EXPECT_EQ(o.sweep_ms, 1500);
    // A sweep may run downwards, here from 1000 Hz to 100 Hz, and without the fourth part it is
    // not logarithmic.
    ASSERT_TRUE(parse({"--sweep=1k:100:2"}, o, error)) << error;
    EXPECT_FALSE(o.sweep_log);

    ASSERT_TRUE(parse({"--listen", "5025"}, o, error));
    EXPECT_EQ(o.listen_address, LOOPBACK_ADDRESS);  // loopback unless an address is given
    EXPECT_FALSE(o.start || o.no_screen || o.instrument);
    EXPECT_EQ(o.frequency_centihz, OPTION_UNSET);
}

TEST(StartOptions, TheValuesTheyTake) {
    struct Case {
        const char* text;
        int32_t centihz;  // OPTION_UNSET: refused
    };
    // The rows stand on both sides of the limits: 10 and 20k are taken, 9.99 and 20001 refused.
    // 440.001 is refused because it would be 44000.1 hundredths, not a whole count. A digit may be
    // missing on one side of the point, but signs, exponents and spaces are refused.
    const Case frequencies[] = {
        {"440", 44000},
        {"1.5k", 150000},
        {"1500Hz", 150000},
        {"1500hz", 150000},
        {"19.99kHz", 1999000},
        {"12.5", 1250},
        {"10", 1000},
        {"20k", 2000000},
        {"0.01", OPTION_UNSET},
        {"9.99", OPTION_UNSET},
        {"20001", OPTION_UNSET},
        {"-440", OPTION_UNSET},
        {"4.4e2", OPTION_UNSET},
        {" 440", OPTION_UNSET},
        {"440 ", OPTION_UNSET},
        {".5k", 50000},
        {"5.k", 500000},
        {"1.2.3", OPTION_UNSET},
        {"", OPTION_UNSET},
        {"kHz", OPTION_UNSET},
        {"440.001", OPTION_UNSET},
        {"99999999999999999999", OPTION_UNSET},
    };
    for (const Case& c : frequencies) {
        StartOptions o;
        std::string error;
        const bool taken = parse({"--frequency", c.text}, o, error);
        EXPECT_EQ(taken, c.centihz != OPTION_UNSET) << c.text;
        // This holds for refused rows too: a refusal must leave the field at OPTION_UNSET, not at
        // a half-read number.
        EXPECT_EQ(o.frequency_centihz, c.centihz) << c.text;
        if (!taken) {
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the option and the text as typed.
            EXPECT_EQ(error.rfind(std::string("--frequency ") + c.text + ": ", 0), 0u) << error;
        }
    }
    struct DurationCase {
        const char* text;
        int64_t ns;  // 0: refused
    };
    // A number without a unit counts as seconds, so 0.001 is 1000000 ns. A zero duration is itself
    // refused, which leaves 0 free to mark refusal in this table.
    const DurationCase durations[] = {
        {"2s", 2000000000},
        {"2", 2000000000},
        {"500ms", 500000000},
        {"1.5s", 1500000000},
        {"1h", 3600000000000},
        {"0.001", 1000000},
        {"0", 0},
        {"0s", 0},
        {"-1", 0},
        {"2 s", 0},
        {"1d", 0},
        {"s", 0},
    };
    for (const DurationCase& c : durations) {
        StartOptions o;
        std::string error;
        EXPECT_EQ(parse({"--for", c.text}, o, error), c.ns != 0) << c.text;
        EXPECT_EQ(o.run_for_ns, c.ns) << c.text;
    }
}

// The words are the waveforms' rows', so a new row is taken and listed with no list of its own.
TEST(StartOptions, WaveformWordsAreTheRowsWordsHyphenated) {
    const std::pair<const char*, int16_t> taken[] = {
        {"sine", WAVE_SINE},     {"square", WAVE_SQUARE},     {"triangle", WAVE_TRIANGLE},
        {"saw-up", WAVE_SAW_UP}, {"saw-down", WAVE_SAW_DOWN},
    };
    StartOptions o;
    std::string error;
    for (const auto& [word, waveform] : taken) {
        ASSERT_TRUE(parse({"--waveform", word}, o, error)) << word << ": " << error;
        EXPECT_EQ(o.waveform, waveform) << word;
    }
    // Near misses: a space for the hyphen, a cut-off word and one letter too many. The empty word
    // must stay last, because the check after the loop reads the error it leaves.
    for (const char* word : {"saw down", "saw-", "saw", "sines", ""}) {
        EXPECT_FALSE(parse({"--waveform", word}, o, error)) << word;
    }
    // The empty value leaves nothing between the space and the colon.
    EXPECT_EQ(error, "--waveform : not one of sine, square, triangle, saw-up, saw-down");
    // The argument joins only the last two words; the others are parted by commas.
    EXPECT_EQ(waveform_option_words(" or "), "sine, square, triangle, saw-up or saw-down");
}

TEST(StartOptions, RefusalsNameTheOptionAndWhatItTakes) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // Expected texts may stop early, since only the start of the message is compared. 0.0005 s is
    // half a millisecond, finer than a burst can hold. Ports 0 and 65536 lie just outside the
    // range, and an address needs four parts up to 255 with no leading zero. The sweep rows get
    // the same answer whichever part is wrong.
    const Case cases[] = {
        {{"--freq", "440"}, "unknown option --freq"},
        {{"-h"}, "unknown option -h"},
        {{"--start=1"}, "--start takes no value"},
        {{"--frequency"}, "--frequency needs a value"},
        {{"--waveform", "Sine"}, "--waveform Sine: not one of sine, square,"},
        {{"--level", "-30"}, "--level -30: not one of 0, -10, -20"},
        {{"--mode", "bursts"}, "--mode bursts: not one of continuous, burst, repeat"},
        {{"--burst", "0.0005"}, "--burst 0.0005: not a time to the millisecond"},
        {{"--repeat", "1001"}, "--repeat 1001: longer than 1000 s"},
        {{"--listen", "0"}, "--listen 0: not [ADDRESS:]PORT"},
        {{"--listen", "65536"}, "--listen 65536: not"},
        {{"--listen", "localhost:5025"}, "--listen localhost:5025: not"},
        {{"--listen", "1.2.3.256:5025"}, "--listen 1.2.3.256:5025: not"},
        {{"--listen", "01.2.3.4:5025"}, "--listen 01.2.3.4:5025: not"},
        {{"--listen", "1.2.3:5025"}, "--listen 1.2.3:5025: not"},
        {{"2", "--start", "--bogus", "--start"}, "unknown option --bogus"},
        {{"--sweep", "20:20k"}, "--sweep 20:20k: not START:STOP:SECONDS[:log]"},
        {{"--sweep", "20:20k:10:exp"}, "--sweep 20:20k:10:exp: not START"},
        {{"--sweep", "5:20k:10"}, "--sweep 5:20k:10: not START"},
        {{"--sweep", "20:20k:0.001"}, "--sweep 20:20k:0.001: not START"},
        {{"--sweep", "20:20k:10:log:x"}, "--sweep 20:20k:10:log:x: not START"},
    };
    for (const Case& c : cases) {
        StartOptions o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error)) << c.error;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// Without the instrument setting: what the menus' generator holds alone.
TEST(StartOptions, WhatNeedsTheInstrumentSetting) {
    struct Case {
        std::vector<const char*> args;
        const char* error;  // null: needs nothing
    };
    // Level 0 and continuous mode pass, while other values of the same options do not. 1234 Hz has
    // four significant digits, so its neighbours with two are named, 1200 and 1300; 20k has one
    // and passes.
    const Case cases[] = {
        {{"--frequency", "440", "--waveform", "square", "--start"}, nullptr},
        {{"--level", "0", "--mode", "continuous"}, nullptr},
        {{"--frequency", "20k"}, nullptr},
        {{"--level", "-10"}, "--level needs the instrument setting"},
        {{"--mode", "burst"}, "--mode needs the instrument setting"},
        {{"--burst", "1"}, "--burst needs the instrument setting"},
        {{"--repeat", "1"}, "--repeat needs the instrument setting"},
        {{"--frequency", "1234"},
         "--frequency 1234 Hz: two significant digits are held, the nearest 1200 Hz or 1300 Hz"},
        {{"--frequency", "12.5"},
         "--frequency 12.5 Hz: two significant digits are held, the "
         "nearest 12 Hz or 13 Hz"},
        {{"--frequency", "19.5k"}, "the nearest 19000 Hz or 20000 Hz"},
        {{"--sweep", "20:20k:10:log"}, "--sweep needs the instrument setting"},
    };
    for (const Case& c : cases) {
        StartOptions o;
        std::string error;
        // These rows must all parse, so that a refusal below can come only from the check for the
        // instrument setting.
        ASSERT_TRUE(parse(c.args, o, error)) << error;
        EXPECT_EQ(start_options_need_instrument(o, error), c.error != nullptr) << c.args[0];
        if (c.error != nullptr) {
            // Searched for anywhere in the message, because the 19.5k row gives only its ending.
            // The null test above is needed before the pointer is used.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_NE(error.find("LPTGEN_INSTRUMENT=1"), std::string::npos) << error;
        }
    }
}

// Below a second the text is in milliseconds; from there on it is in seconds, without trailing
// zeros and with no larger unit, so an hour reads 3600 s.
TEST(StartOptions, DurationsAsTheLinesSayThem) {
    EXPECT_EQ(duration_text(2000000000), "2 s");
    EXPECT_EQ(duration_text(500000000), "500 ms");
    EXPECT_EQ(duration_text(1250000000), "1.25 s");
    EXPECT_EQ(duration_text(3600000000000), "3600 s");
}

}  // namespace
