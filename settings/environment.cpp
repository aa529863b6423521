// The LPTGEN_ settings parsed from the environment's record, never from the
// environment itself.
#include "settings/environment.h"

#include "common/process_environment.h"

// Values are matched to the struct's fields by position, so a new field must be added at the same
// place here.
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

// Copied from the defaults, so it must stay below them: objects in one source file are initialised
// in order of definition.
EnvironmentSettings environment_settings = environment_defaults;

namespace {

// The first error line of the choices, in the order they are listed.
template <typename... Choices>
std::string first_error(const Choices&... choices) {
    // The fold runs left to right and copies only while error is empty, so later errors cannot
    // replace the first.
    std::string error;
    ((error.empty() ? void(error = choices.error) : void()), ...);
    return error;
}

}  // namespace

void read_session_settings() {
    environment_settings.through_sudo = process_environment.sudo_user.set;
}

// The port fields and through_sudo are stored at once and survive a false return; the other fields
// keep their previous values until everything has parsed.
bool read_environment_settings(std::string& error) {
    read_session_settings();
    const ProcessEnvironment& found = process_environment;
    environment_settings.port_set = found.port.set;
    environment_settings.port_value = found.port.text;
    // Parsed before the WAV rate, whose check takes the format.
    const WavFormatChoice wav_format = parse_wav_format(found.wav_format.value());
    const RateChoice wav_rate = parse_wav_rate(found.wav_rate.value(), wav_format.format);
    const RateChoice audio_rate = parse_audio_rate(found.audio_rate.value());
    const RealtimeChoice realtime = parse_realtime(found.realtime.value());
    const ColourChoice colours = parse_colour_setting(found.colours.value());
    const TimingChoice timing = parse_sample_timing(found.timing.value());
    const InstrumentChoice instrument = parse_instrument(found.instrument.value());
    error = first_error(wav_format, wav_rate, audio_rate, realtime, colours, timing, instrument);
    if (error.empty()) {
        // Compares two settings, so it is asked only once both have parsed without error.
        error = instrument_timing_error(instrument.enabled, timing.timing);
    }
    if (!error.empty()) {
        return false;
    }
    // Replaces the whole record, so the three fields stored earlier are passed back in to keep
    // them.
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
