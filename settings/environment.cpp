// The one place where the program reads its LPTGEN_ settings.
#include "settings/environment.h"

#include <cstdlib>

const EnvironmentSettings environment_defaults = {
    false,
    "",
    WAV_RATE_DEFAULT,
    WavFormat::staircase_8bit,
    AUDIO_RATE_DEFAULT,
    true,
    TIMING_EXACT,
    ColourDepth::automatic,
    false,
    false,
};

EnvironmentSettings environment_settings = environment_defaults;

namespace {

// The first error line of the choices, in the order they are listed.
template <typename... Choices>
std::string first_error(const Choices&... choices) {
    std::string error;
    ((error.empty() ? void(error = choices.error) : void()), ...);
    return error;
}

}  // namespace

void read_session_settings() {
    environment_settings.through_sudo = std::getenv("SUDO_USER") != nullptr;
}

bool read_environment_settings(std::string& error) {
    read_session_settings();
    const char* port_value = std::getenv("LPTGEN_PORT");
    environment_settings.port_set = port_value != nullptr;
    environment_settings.port_value = port_value != nullptr ? port_value : "";
    const WavFormatChoice wav_format = parse_wav_format(std::getenv("LPTGEN_WAV_FORMAT"));
    const RateChoice wav_rate = parse_wav_rate(std::getenv("LPTGEN_WAV_RATE"), wav_format.format);
    const RateChoice audio_rate = parse_audio_rate(std::getenv("LPTGEN_AUDIO_RATE"));
    const RealtimeChoice realtime = parse_realtime(std::getenv("LPTGEN_REALTIME"));
    const ColourChoice colours = parse_colour_setting(std::getenv("LPTGEN_COLOURS"));
    const TimingChoice timing = parse_sample_timing(std::getenv("LPTGEN_TIMING"));
    const InstrumentChoice instrument = parse_instrument(std::getenv("LPTGEN_INSTRUMENT"));
    error = first_error(wav_format, wav_rate, audio_rate, realtime, colours, timing, instrument);
    if (error.empty()) {
        error = instrument_timing_error(instrument.enabled, timing.timing);
    }
    if (!error.empty()) {
        return false;
    }
    environment_settings = {environment_settings.port_set,
                            environment_settings.port_value,
                            wav_rate.rate,
                            wav_format.format,
                            audio_rate.rate,
                            realtime.enabled,
                            timing.timing,
                            colours.depth,
                            instrument.enabled,
                            environment_settings.through_sudo};
    return true;
}
