// Reading the command line's start settings: a table of options, strict values.
#include "settings/start_options.h"

#include <cstring>
#include <iterator>

#include "common/monotonic_clock.h"
#include "settings/frequency_setting.h"
#include "settings/option_values.h"
#include "settings/settings.h"

StartOptions start_options = NO_START_OPTIONS;

namespace {

struct Keyword {
    const char* word;
    int16_t code;
};

constexpr Keyword level_words[] = {
    {"0", LEVEL_0DBM}, {"-10", LEVEL_MINUS10}, {"-20", LEVEL_MINUS20}};
constexpr Keyword mode_words[] = {
    {"continuous", MODE_CONTINUOUS}, {"burst", MODE_ONE_BURST}, {"repeat", MODE_REPEATED}};

template <size_t count>
bool keyword_code(const char* value, const Keyword (&words)[count], int16_t& code) {
    for (const Keyword& keyword : words) {
        if (std::strcmp(value, keyword.word) == 0) {
            code = keyword.code;
            return true;
        }
    }
    return false;
}

// As a person types it, and with "Hz" after it as a unit is written.
bool read_frequency_option(const char* value, StartOptions& options, std::string& why) {
    char digits[32];
    const size_t length = std::strlen(value);
    const size_t kept = same_word_at_end(value, "hz") ? length - 2 : length;
    if (kept >= sizeof digits) {
        why = "not a frequency (440, 1.5k, 1500Hz)";
        return false;
    }
    std::memcpy(digits, value, kept);
    digits[kept] = '\0';
    int64_t centihertz = 0;
    switch (parse_frequency_text(digits, centihertz)) {
        case FrequencyCheck::holds:
            options.frequency_centihz = static_cast<int32_t>(centihertz);
            return true;
        case FrequencyCheck::out_of_range:
            why = "outside 10 Hz to 20 kHz";
            return false;
        case FrequencyCheck::too_many_digits:
            why = "more than four significant digits";
            return false;
        default:
            why = "not a frequency (440, 1.5k, 1500Hz)";
            return false;
    }
}

bool set_waveform(const char* value, StartOptions& options, std::string& why) {
    for (const Waveform& waveform : waveforms) {
        if (is_option_word(waveform, value)) {
            options.waveform = waveform.id;
            return true;
        }
    }
    why = "not one of " + waveform_option_words(", ");
    return false;
}

bool set_level(const char* value, StartOptions& options, std::string& why) {
    why = "not one of 0, -10, -20 (dBm)";
    return keyword_code(value, level_words, options.level);
}

bool set_mode(const char* value, StartOptions& options, std::string& why) {
    why = "not one of continuous, burst, repeat";
    return keyword_code(value, mode_words, options.mode);
}

constexpr int64_t TIME_MAX_MS = 1000000;  // the longest the times' keys reach: 100 x 10 s

bool read_milliseconds(const char* value, int32_t& ms, std::string& why) {
    int64_t ns = 0;
    if (!parse_duration_text(value, ns) || ns % 1000000 != 0) {
        why = "not a time to the millisecond (0.25, 2s, 500ms)";
        return false;
    }
    if (ns / 1000000 > TIME_MAX_MS) {
        why = "longer than 1000 s";
        return false;
    }
    ms = static_cast<int32_t>(ns / 1000000);
    return true;
}

bool set_burst(const char* value, StartOptions& options, std::string& why) {
    return read_milliseconds(value, options.burst_ms, why);
}

bool set_repeat(const char* value, StartOptions& options, std::string& why) {
    return read_milliseconds(value, options.repeat_ms, why);
}

constexpr int64_t RUN_FOR_MAX_NS = 100000LL * 3600 * NANOSECONDS_PER_SECOND;  // 100000 hours

bool set_run_for(const char* value, StartOptions& options, std::string& why) {
    int64_t ns = 0;
    if (!parse_duration_text(value, ns) || ns == 0 || ns > RUN_FOR_MAX_NS) {
        why = "not a time longer than 0 (2s, 500ms, 1.5m, 1h)";
        return false;
    }
    options.run_for_ns = ns;
    return true;
}

bool set_listen(const char* value, StartOptions& options, std::string& why) {
    why = "not [ADDRESS:]PORT (5025, 0.0.0.0:5025)";
    const char* colon = std::strrchr(value, ':');
    const char* port_text = colon != nullptr ? colon + 1 : value;
    int64_t port = 0;
    Decimal number;
    if (!read_decimal(port_text, number) || *number.rest != '\0' || number.decimals != 0 ||
        !scaled_whole(number, 1, port) || port < 1 || port > 65535) {
        return false;
    }
    uint32_t address = LOOPBACK_ADDRESS;
    if (colon != nullptr && !read_address(value, colon, address)) {
        return false;
    }
    options.listen = true;
    options.listen_address = address;
    options.listen_port = static_cast<uint16_t>(port);
    return true;
}

// One field of --sweep's, up to the next ":" or the end, copied to text.
bool next_field(const char*& at, char (&text)[32]) {
    const char* end = std::strchr(at, ':');
    const size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
    if (length == 0 || length >= sizeof text) {
        return false;
    }
    std::memcpy(text, at, length);
    text[length] = '\0';
    at += length + (end != nullptr ? 1 : 0);
    return true;
}

bool sweep_frequency(const char* text, int32_t& centihz) {
    StartOptions scratch = NO_START_OPTIONS;
    std::string ignored;
    if (!read_frequency_option(text, scratch, ignored)) {
        return false;
    }
    centihz = scratch.frequency_centihz;
    return true;
}

// START:STOP:SECONDS, then ":log" or ":lin" (linear unless said).
bool set_sweep(const char* value, StartOptions& options, std::string& why) {
    why = "not START:STOP:SECONDS[:log] (20:20k:10:log), 10 Hz to 20 kHz, 10 ms to 1000 s";
    const char* at = value;
    char start[32];
    char stop[32];
    char time[32];
    char spacing[32] = "lin";
    int64_t ns = 0;
    if (!next_field(at, start) || !next_field(at, stop) || !next_field(at, time) ||
        (*at != '\0' && (!next_field(at, spacing) || *at != '\0')) ||
        !sweep_frequency(start, options.sweep_start_centihz) ||
        !sweep_frequency(stop, options.sweep_stop_centihz) || !parse_duration_text(time, ns) ||
        ns % 1000000 != 0 || ns < 10000000 || ns > 1000000000000 ||
        (std::strcmp(spacing, "log") != 0 && std::strcmp(spacing, "lin") != 0)) {
        return false;
    }
    options.sweep = true;
    options.sweep_ms = static_cast<int32_t>(ns / 1000000);
    options.sweep_log = std::strcmp(spacing, "log") == 0;
    return true;
}

using ValueSetter = bool (*)(const char* value, StartOptions& options, std::string& why);

struct Option {
    const char* name;
    ValueSetter set_value;  // null: a flag
    bool StartOptions::*flag;
};

constexpr Option options_table[] = {
    {"--frequency", read_frequency_option, nullptr},
    {"--waveform", set_waveform, nullptr},
    {"--level", set_level, nullptr},
    {"--mode", set_mode, nullptr},
    {"--burst", set_burst, nullptr},
    {"--repeat", set_repeat, nullptr},
    {"--for", set_run_for, nullptr},
    {"--listen", set_listen, nullptr},
    {"--sweep", set_sweep, nullptr},
    {"--start", nullptr, &StartOptions::start},
    {"--instrument", nullptr, &StartOptions::instrument},
    {"--no-screen", nullptr, &StartOptions::no_screen},
};

const Option* find_option(const char* argument, size_t name_length) {
    for (const Option& option : options_table) {
        if (std::strlen(option.name) == name_length &&
            std::strncmp(argument, option.name, name_length) == 0) {
            return &option;
        }
    }
    return nullptr;
}

// One option at argv[index], its value in the next argument unless given
// with "="; index is left on the last argument it took.
bool read_option(int argc, const char* const* argv, int& index, StartOptions& options,
                 std::string& error) {
    const char* argument = argv[index];
    const char* equals = std::strchr(argument, '=');
    const size_t name_length =
        equals != nullptr ? static_cast<size_t>(equals - argument) : std::strlen(argument);
    const Option* option = find_option(argument, name_length);
    const std::string name(argument, name_length);
    if (option == nullptr) {
        error = "unknown option " + std::string(argument);
        return false;
    }
    if (option->set_value == nullptr) {
        if (equals != nullptr) {
            error = name + " takes no value";
            return false;
        }
        options.*(option->flag) = true;
        return true;
    }
    const char* value = equals != nullptr ? equals + 1 : nullptr;
    if (value == nullptr && ++index < argc) {
        value = argv[index];
    }
    if (value == nullptr) {
        error = name + " needs a value";
        return false;
    }
    std::string why;
    if (!option->set_value(value, options, why)) {
        error = name + " " + value + ": " + why;
        return false;
    }
    return true;
}

}  // namespace

bool parse_start_options(int argc, const char* const* argv, StartOptions& options,
                         std::string& error) {
    bool options_end = false;
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        if (!options_end && std::strcmp(argument, "--") == 0) {
            options_end = true;
        } else if (!options_end && argument[0] == '-' && argument[1] != '\0') {
            if (!read_option(argc, argv, index, options, error)) {
                return false;
            }
        } else if (options.port_word == 0) {
            options.port_word = index;
        }
    }
    return true;
}

int start_option_count() {
    return static_cast<int>(std::size(options_table));
}

const char* start_option_name(int index) {
    return options_table[index].name;
}

std::string waveform_option_words(const char* last_separator) {
    std::string text;
    for (const Waveform& waveform : waveforms) {
        if (!text.empty()) {
            text += waveform.id + 1 == WAVEFORM_COUNT ? last_separator : ", ";
        }
        for (const char* c = waveform.word; *c != '\0'; ++c) {
            text += *c == ' ' ? '-' : *c;
        }
    }
    return text;
}

bool read_start_options(int argc, const char* const* argv, std::string& error) {
    StartOptions options = NO_START_OPTIONS;
    if (!parse_start_options(argc, argv, options, error)) {
        return false;
    }
    start_options = options;
    return true;
}
