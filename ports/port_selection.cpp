// Reading the LPTGEN_ settings: one table of port keywords, strict numbers.
#include "ports/port_selection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* WAV_PREFIX = "wav:";
constexpr const char* PPDEV_PREFIX = "/dev/parport";

struct PortKeyword {
    const char* word;
    PortKind kind;
};

struct ColourKeyword {
    const char* word;
    ColourDepth depth;
};

// Matched as whole words, case and all. The error text in parse_colour_setting lists the same
// words by hand, so a new row needs a change there too.
constexpr ColourKeyword colour_keywords[] = {
    {"auto", ColourDepth::automatic},
    {"16", ColourDepth::ansi16},
    {"256", ColourDepth::indexed256},
    {"24bit", ColourDepth::direct24},
};

constexpr PortKeyword port_keywords[] = {
    {"auto", PortKind::automatic},
    {"io", PortKind::direct_io},
    {"none", PortKind::none},
};

// Stricter than strtoul, which would take leading spaces, a sign, or digits with letters after
// them. Empty text is no number, so a bare "/dev/parport" is refused.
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

// A text shorter than the prefix is no match: strncmp stops at its end and reads no further.
bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The value in quotes, so that an empty one or one with spaces shows as it is.
std::string setting_text(const char* name, const char* value) {
    return std::string(name) + "=\"" + value + "\"";
}

// The kind is none here, which is also what the word "none" gives, so a caller must look at the
// error before the kind.
PortChoice port_error(const char* value, const char* why) {
    return {PortKind::none, "", setting_text("LPTGEN_PORT", value) + ": " + why};
}

}  // namespace

PortChoice parse_port_setting(const char* value) {
    if (value == nullptr) {
        return {PortKind::automatic, "", ""};
    }
    for (const PortKeyword& keyword : port_keywords) {
        if (std::strcmp(value, keyword.word) == 0) {
            return {keyword.kind, "", ""};
        }
    }
    if (starts_with(value, WAV_PREFIX)) {
        // All that follows the colon is the path, spaces included.
        const char* path = value + std::strlen(WAV_PREFIX);
        if (*path == '\0') {
            return port_error(value, "names no file (use wav:PATH)");
        }
        return {PortKind::wav, path, ""};
    }
    // The whole value is kept as the path, since it is opened as it stands: "/dev/parport0"
    // passes, "/dev/parport0a" does not.
    if (starts_with(value, PPDEV_PREFIX) && all_digits(value + std::strlen(PPDEV_PREFIX))) {
        return {PortKind::ppdev, value, ""};
    }
    return port_error(value, "not a port device (use auto, /dev/parportN, io, wav:PATH or none)");
}

RateChoice parse_wav_rate(const char* value) {
    if (value == nullptr) {
        return {WAV_RATE_DEFAULT, ""};
    }
    const std::string prefix = setting_text("LPTGEN_WAV_RATE", value) + ": ";
    const char* range = "8000 to 10000000 samples a second";
    // Eight digits already exceed the range; stop before the number could overflow.
    if (!all_digits(value) || std::strlen(value) > 9) {
        // Two faults meet here, told apart by a second look at the digits: "48k" and "-1" are not
        // a number, "1234567890" is out of range.
        return {0,
                prefix + (all_digits(value) ? "out of range (" : "not a number (") + range + ")"};
    }
    // At most nine digits come this far, and 999999999 fits even a 32-bit unsigned long, so
    // strtoul cannot overflow.
    const unsigned long rate = std::strtoul(value, nullptr, 10);
    if (rate < WAV_RATE_MIN || rate > WAV_RATE_MAX) {
        return {0, prefix + "out of range (" + range + ")"};
    }
    return {static_cast<uint32_t>(rate), ""};
}

RealtimeChoice parse_realtime(const char* value) {
    // Only the exact texts "1" and "0" count; "yes", "01" and an empty value are errors.
    if (value == nullptr || std::strcmp(value, "1") == 0) {
        return {true, ""};
    }
    if (std::strcmp(value, "0") == 0) {
        return {false, ""};
    }
    return {false, setting_text("LPTGEN_REALTIME", value) + ": must be 0 or 1"};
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
    // The depth is still a usable one, so the error line alone tells a bad value from "auto".
    return {ColourDepth::automatic,
            setting_text("LPTGEN_COLOURS", value) + ": must be auto, 16, 256 or 24bit"};
}

std::string port_address_text(uint16_t port) {
    // The longest text, "0xFFFF", takes seven bytes with its end mark. Digits are upper case and
    // not padded: 956 gives "0x3BC".
    char text[8];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(port));
    return text;
}
