// The LPTGEN_ settings in the environment, read into choices. Pure functions:
// each gives a choice, or an error line naming the value and what is wrong.
#pragma once

#include <cstdint>
#include <string>

#include "console/colour_palette.h"

enum class PortKind { automatic, ppdev, direct_io, wav, audio, none };

struct PortChoice {
    PortKind kind;
    std::string path;   // the ppdev device, the recording's file or the sound device
    std::string error;  // empty when the value was understood
};

inline constexpr uint32_t WAV_RATE_DEFAULT = 192000;
inline constexpr uint32_t WAV_RATE_MIN = 8000;
inline constexpr uint32_t WAV_RATE_MAX = 10000000;

inline constexpr uint32_t AUDIO_RATE_DEFAULT = 48000;
inline constexpr uint32_t AUDIO_RATE_MIN = 8000;
inline constexpr uint32_t AUDIO_RATE_MAX = 384000;
inline constexpr const char* AUDIO_DEFAULT_DEVICE = "default";

struct RateChoice {
    uint32_t rate;
    std::string error;
};

struct RealtimeChoice {
    bool enabled;
    std::string error;
};

// LPTGEN_PORT; null (unset) is the same as "auto". Set but empty is an error,
// as is any value with spaces around it: nothing is guessed.
PortChoice parse_port_setting(const char* value);

// LPTGEN_WAV_RATE; null (unset) gives WAV_RATE_DEFAULT.
RateChoice parse_wav_rate(const char* value);

// LPTGEN_AUDIO_RATE; null (unset) gives AUDIO_RATE_DEFAULT.
RateChoice parse_audio_rate(const char* value);

// LPTGEN_REALTIME; null (unset) gives enabled.
RealtimeChoice parse_realtime(const char* value);

struct ColourChoice {
    ColourDepth depth;
    std::string error;
};

// LPTGEN_COLOURS: auto, 16, 256 or 24bit; null (unset) gives auto.
ColourChoice parse_colour_setting(const char* value);

// "0x378": how the port's address is named in messages.
std::string port_address_text(uint16_t port);
