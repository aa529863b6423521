// Reading the LPTGEN_ settings: tables of keywords, strict numbers.
#include "settings/setting_parsers.h"

#include <cstdlib>
#include <cstring>

namespace {

// One word of a setting that takes a word, and what it means.
template <typename Value>
struct SettingWord {
    const char* word;
    Value value;
};

constexpr SettingWord<ColourDepth> colour_keywords[] = {
    {"auto", ColourDepth::automatic},
    {"16", ColourDepth::ansi16},
    {"256", ColourDepth::indexed256},
    {"24bit", ColourDepth::direct24},
};

constexpr SettingWord<SampleTiming> timing_keywords[] = {
    {"exact", TIMING_EXACT},
    {"classic", TIMING_CLASSIC},
};

constexpr SettingWord<WavFormat> wav_format_keywords[] = {
    {"8bit", WavFormat::staircase_8bit},
    {"float", WavFormat::band_limited_float},
};

// Empty text is refused as well, so "/dev/parport" without a number is no port and an empty rate
// is not a number. Signs, spaces and decimal points fail too.
bool all_digits(const char* text) {
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string quoted_setting(const char* name, const char* value) {
    return std::string(name) + "=\"" + value + "\"";
}

namespace {

// The value as one of its setting's words, exactly; unset gives the fallback,
// any other word the fallback and an error that says which words there are.
template <typename Choice, typename Value, size_t count>
Choice word_setting(const char* name, const char* value, const SettingWord<Value> (&words)[count],
                    Value fallback, const char* allowed) {
    if (value == nullptr) {
        return {fallback, ""};
    }
    for (const SettingWord<Value>& word : words) {
        if (std::strcmp(value, word.word) == 0) {
            return {word.value, ""};
        }
    }
    return {fallback, quoted_setting(name, value) + ": must be " + allowed};
}

// A whole number of samples a second within [low, high], nothing around it.
RateChoice parse_rate(const char* name, const char* value, uint32_t fallback, uint32_t low,
                      uint32_t high, const char* why = "") {
    if (value == nullptr) {
        return {fallback, ""};
    }
    const std::string prefix = quoted_setting(name, value) + ": ";
    const std::string range = " (" + std::to_string(low) + " to " + std::to_string(high) +
                              " samples a second" + why + ")";
    if (!all_digits(value)) {
        return {0, prefix + "not a number" + range};
    }
    // Leading zeros do not count; ten digits more already exceed any range, so
    // the number is never read past what it can hold.
    const char* digits = value;
    while (digits[0] == '0' && digits[1] != '\0') {
        ++digits;
    }
    if (std::strlen(digits) > 9) {
        return {0, prefix + "out of range" + range};
    }
    const unsigned long rate = std::strtoul(digits, nullptr, 10);
    if (rate < low || rate > high) {
        return {0, prefix + "out of range" + range};
    }
    return {static_cast<uint32_t>(rate), ""};
}

}  // namespace

WavFormatChoice parse_wav_format(const char* value) {
    return word_setting<WavFormatChoice>("LPTGEN_WAV_FORMAT", value, wav_format_keywords,
                                         WavFormat::staircase_8bit, "8bit or float");
}

RateChoice parse_wav_rate(const char* value, WavFormat format) {
    if (format == WavFormat::band_limited_float) {
        return parse_rate("LPTGEN_WAV_RATE", value, WAV_RATE_DEFAULT, WAV_RATE_MIN,
                          FLOAT_WAV_RATE_MAX, " for LPTGEN_WAV_FORMAT=float");
    }
    return parse_rate("LPTGEN_WAV_RATE", value, WAV_RATE_DEFAULT, WAV_RATE_MIN, WAV_RATE_MAX);
}

RateChoice parse_audio_rate(const char* value) {
    return parse_rate("LPTGEN_AUDIO_RATE", value, AUDIO_RATE_DEFAULT, AUDIO_RATE_MIN,
                      AUDIO_RATE_MAX);
}

namespace {

// 0 or 1, nothing around it; unset gives the fallback.
RealtimeChoice parse_flag(const char* name, const char* value, bool fallback) {
    if (value == nullptr) {
        return {fallback, ""};
    }
    if (std::strcmp(value, "1") == 0 || std::strcmp(value, "0") == 0) {
        return {value[0] == '1', ""};
    }
    return {false, quoted_setting(name, value) + ": must be 0 or 1"};
}

}  // namespace

RealtimeChoice parse_realtime(const char* value) {
    return parse_flag("LPTGEN_REALTIME", value, true);
}

InstrumentChoice parse_instrument(const char* value) {
    const RealtimeChoice flag = parse_flag("LPTGEN_INSTRUMENT", value, false);
    return {flag.enabled, flag.error};
}

std::string instrument_timing_error(bool instrument, SampleTiming timing) {
    if (!instrument || timing != TIMING_CLASSIC) {
        return "";
    }
    return "LPTGEN_INSTRUMENT=\"1\": not with LPTGEN_TIMING=\"classic\", whose busy-wait has "
           "no time grid to place a burst on (use LPTGEN_TIMING=exact, or leave it unset)";
}

ColourChoice parse_colour_setting(const char* value) {
    return word_setting<ColourChoice>("LPTGEN_COLOURS", value, colour_keywords,
                                      ColourDepth::automatic, "auto, 16, 256 or 24bit");
}

TimingChoice parse_sample_timing(const char* value) {
    return word_setting<TimingChoice>("LPTGEN_TIMING", value, timing_keywords, TIMING_EXACT,
                                      "classic or exact");
}
