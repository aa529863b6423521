// Reading the LPTGEN_ settings: tables of keywords, strict numbers.
#include "settings/setting_parsers.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* WAV_PREFIX = "wav:";
constexpr const char* PPDEV_PREFIX = "/dev/parport";
constexpr const char* AUDIO_PREFIX = "audio:";
constexpr const char* IO_PREFIX = "io:";
constexpr const char* USB_PRINTER_PREFIX = "/dev/usb/lp";
constexpr const char* PORTS_ALLOWED =
    "(use auto, /dev/parportN, io, io:0xADDR, wav:PATH, audio, audio:NAME or none)";

struct PortKeyword {
    const char* word;
    PortKind kind;
};

struct ColourKeyword {
    const char* word;
    ColourDepth depth;
};

constexpr ColourKeyword colour_keywords[] = {
    {"auto", ColourDepth::automatic},
    {"16", ColourDepth::ansi16},
    {"256", ColourDepth::indexed256},
    {"24bit", ColourDepth::direct24},
};

struct TimingKeyword {
    const char* word;
    SampleTiming timing;
};

constexpr TimingKeyword timing_keywords[] = {
    {"exact", TIMING_EXACT},
    {"classic", TIMING_CLASSIC},
};

constexpr PortKeyword port_keywords[] = {
    {"auto", PortKind::automatic},
    {"io", PortKind::direct_io},
    {"none", PortKind::none},
    {"audio", PortKind::audio},
};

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

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The value in quotes, so that an empty one or one with spaces shows as it is.
std::string setting_text(const char* name, const char* value) {
    return std::string(name) + "=\"" + value + "\"";
}

PortChoice port_error(const char* value, const char* why) {
    return {PortKind::none, "", setting_text("LPTGEN_PORT", value) + ": " + why};
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// "0x3bc": 0x, then one to four hexadecimal digits; 0 for anything else (0 is no port).
uint16_t io_address_of(const char* text) {
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return 0;
    }
    const char* digits = text + 2;
    const size_t count = std::strlen(digits);
    unsigned address = 0;
    for (size_t k = 0; k < count && count <= 4; ++k) {
        const int digit = hex_digit(digits[k]);
        if (digit < 0) {
            return 0;
        }
        address = address * 16 + static_cast<unsigned>(digit);
    }
    return count <= 4 ? static_cast<uint16_t>(address) : 0;
}

PortChoice io_choice(const char* value) {
    const uint16_t address = io_address_of(value + std::strlen(IO_PREFIX));
    if (address == 0) {
        return port_error(value,
                          "not an I/O address (use io:0xADDR, the port's address in hexadecimal, "
                          "as lptgen --ports lists it)");
    }
    return {PortKind::direct_io, "", "", address};
}

}  // namespace

PortChoice parse_port_setting(const char* value) {
    if (value == nullptr) {
        return {PortKind::automatic, "", ""};
    }
    for (const PortKeyword& keyword : port_keywords) {
        if (std::strcmp(value, keyword.word) == 0) {
            return {keyword.kind, keyword.kind == PortKind::audio ? AUDIO_DEFAULT_DEVICE : "", ""};
        }
    }
    if (starts_with(value, WAV_PREFIX)) {
        const char* path = value + std::strlen(WAV_PREFIX);
        if (*path == '\0') {
            return port_error(value, "names no file (use wav:PATH)");
        }
        return {PortKind::wav, path, ""};
    }
    if (starts_with(value, AUDIO_PREFIX)) {
        const char* name = value + std::strlen(AUDIO_PREFIX);
        if (*name == '\0') {
            return port_error(value, "names no sound device (use audio or audio:NAME)");
        }
        return {PortKind::audio, name, ""};
    }
    if (starts_with(value, IO_PREFIX)) {
        return io_choice(value);
    }
    if (starts_with(value, USB_PRINTER_PREFIX)) {
        return port_error(value,
                          "a USB printer adapter, which cannot drive a ladder: its driver sends "
                          "print data and cannot hold a code on the data lines (lptgen --ports "
                          "lists the ports there are)");
    }
    if (starts_with(value, PPDEV_PREFIX) && all_digits(value + std::strlen(PPDEV_PREFIX))) {
        return {PortKind::ppdev, value, ""};
    }
    return port_error(value, (std::string("not a port device ") + PORTS_ALLOWED).c_str());
}

namespace {

// A whole number of samples a second within [low, high], nothing around it.
RateChoice parse_rate(const char* name, const char* value, uint32_t fallback, uint32_t low,
                      uint32_t high) {
    if (value == nullptr) {
        return {fallback, ""};
    }
    const std::string prefix = setting_text(name, value) + ": ";
    const std::string range =
        " (" + std::to_string(low) + " to " + std::to_string(high) + " samples a second)";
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

RateChoice parse_wav_rate(const char* value) {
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
    return {false, setting_text(name, value) + ": must be 0 or 1"};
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
    if (value == nullptr) {
        return {ColourDepth::automatic, ""};
    }
    for (const ColourKeyword& keyword : colour_keywords) {
        if (std::strcmp(value, keyword.word) == 0) {
            return {keyword.depth, ""};
        }
    }
    return {ColourDepth::automatic,
            setting_text("LPTGEN_COLOURS", value) + ": must be auto, 16, 256 or 24bit"};
}

TimingChoice parse_sample_timing(const char* value) {
    if (value == nullptr) {
        return {TIMING_EXACT, ""};
    }
    for (const TimingKeyword& keyword : timing_keywords) {
        if (std::strcmp(value, keyword.word) == 0) {
            return {keyword.timing, ""};
        }
    }
    return {TIMING_EXACT, setting_text("LPTGEN_TIMING", value) + ": must be classic or exact"};
}
