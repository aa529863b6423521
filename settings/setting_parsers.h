// One parser for each LPTGEN_ variable of the environment but LPTGEN_PORT. Pure functions of
// the value (null when unset): each gives its choice, or an error line in one
// style, `NAME="value": what is wrong (what is allowed)`.
#pragma once

#include <cstdint>
#include <string>

#include "console/colour_palette.h"

// How the samples are timed. Classic: the calibrated busy-wait after each sample,
// which leaves the loop's own cost uncorrected, so the frequency is approximate.
// Exact: each sample at its deadline on the monotonic clock, so the signal has
// the frequency the screen shows.
enum SampleTiming : uint8_t { TIMING_CLASSIC, TIMING_EXACT };

// How a recording holds the ladder's voltage. The staircase: each sample the
// code on the port at its instant, 8-bit unsigned. Band-limited: 32-bit float,
// the voltage behind an ideal reconstruction filter (code 128 is 0.0, the
// codes' full range -1 to 1), nothing of the steps folded into the band.
enum class WavFormat : uint8_t { staircase_8bit, band_limited_float };

inline constexpr uint32_t WAV_RATE_DEFAULT = 192000;
inline constexpr uint32_t WAV_RATE_MIN = 8000;
inline constexpr uint32_t WAV_RATE_MAX = 10000000;
// A band-limited recording is meant for audio analysis: audio rates only.
inline constexpr uint32_t FLOAT_WAV_RATE_MAX = 384000;

inline constexpr uint32_t AUDIO_RATE_DEFAULT = 48000;
inline constexpr uint32_t AUDIO_RATE_MIN = 8000;
inline constexpr uint32_t AUDIO_RATE_MAX = 384000;

struct RateChoice {
    uint32_t rate;
    std::string error;
};

struct RealtimeChoice {
    bool enabled;
    std::string error;
};

struct ColourChoice {
    ColourDepth depth;
    std::string error;
};

struct WavFormatChoice {
    WavFormat format;
    std::string error;
};

struct TimingChoice {
    SampleTiming timing;
    std::string error;
};

struct InstrumentChoice {
    bool enabled;
    std::string error;
};

// NAME="value", the setting as an error line begins; the quotes show an empty
// value or one with spaces as it is. LPTGEN_PORT's value is read against the
// devices' rows, above the settings.
std::string quoted_setting(const char* name, const char* value);

// LPTGEN_WAV_FORMAT: 8bit or float; unset gives 8bit.
WavFormatChoice parse_wav_format(const char* value);

// LPTGEN_WAV_RATE, within the range of the recording's format; unset gives
// WAV_RATE_DEFAULT.
RateChoice parse_wav_rate(const char* value, WavFormat format = WavFormat::staircase_8bit);

// LPTGEN_AUDIO_RATE; unset gives AUDIO_RATE_DEFAULT.
RateChoice parse_audio_rate(const char* value);

// LPTGEN_REALTIME; unset gives enabled.
RealtimeChoice parse_realtime(const char* value);

// LPTGEN_COLOURS: auto, 16, 256 or 24bit; unset gives auto.
ColourChoice parse_colour_setting(const char* value);

// LPTGEN_TIMING: exact or classic; unset gives exact.
TimingChoice parse_sample_timing(const char* value);

// LPTGEN_INSTRUMENT: 1, the level and the mode act on the signal; 0, they are
// shown only. Unset gives 0.
InstrumentChoice parse_instrument(const char* value);

// The instrument places its bursts on the time grid, which classic timing's
// busy-wait does not have: the one line refusing the pair, or empty.
std::string instrument_timing_error(bool instrument, SampleTiming timing);
