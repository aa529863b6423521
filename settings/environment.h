// The LPTGEN_ settings, parsed once at start from the environment's record
// (common/process_environment); everything after reads this record.
#pragma once

#include <cstdint>
#include <string>

#include "console/colour_palette.h"
#include "settings/setting_parsers.h"

struct EnvironmentSettings {
    bool port_set;           // LPTGEN_PORT was in the environment
    std::string port_value;  // its value as written: the devices' rows read it
    uint32_t wav_rate;
    WavFormat wav_format;
    uint32_t audio_rate;
    bool realtime;
    SampleTiming timing;
    ColourDepth colours;
    // LPTGEN_INSTRUMENT=1: the level, the bursts and a change without a click
    // reach the signal; otherwise they are shown only.
    bool instrument;
    // SUDO_USER is set: run through sudo, out of the desktop user's session
    // and so of its sound server.
    bool through_sudo;
};

// What an empty environment gives.
extern const EnvironmentSettings environment_defaults;

// The defaults until read_environment_settings runs.
extern EnvironmentSettings environment_settings;

// Every variable the record is parsed from.
inline constexpr const char* ENVIRONMENT_SETTING_NAMES[] = {
    "LPTGEN_PORT",     "LPTGEN_WAV_RATE", "LPTGEN_WAV_FORMAT", "LPTGEN_AUDIO_RATE",
    "LPTGEN_REALTIME", "LPTGEN_COLOURS",  "LPTGEN_TIMING",     "LPTGEN_INSTRUMENT",
};

// Parses every LPTGEN_ value of process_environment into environment_settings
// (the environment itself is not read again). False on the first bad one (in
// a fixed order), with its line in error; LPTGEN_PORT's value is kept as
// written, whatever the others are, and checked by the devices' rows.
bool read_environment_settings(std::string& error);

// Takes through_sudo alone from process_environment, whatever the LPTGEN_
// settings are: --ports, which parses none of them, needs it for what it says
// of the sound server.
void read_session_settings();
