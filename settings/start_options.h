// The start settings of the command line, read once at start into one record,
// as the environment's are: the shape, the frequency, the level and mode, a
// run without a screen, its length, and the remote socket.
#pragma once

#include <cstdint>
#include <string>

#include "settings/environment.h"
#include "settings/option_values.h"

// A value the command line did not set.
inline constexpr int32_t OPTION_UNSET = -1;

struct StartOptions {
    int port_word;              // argv index of the first plain word, 0 if none
    int32_t frequency_centihz;  // --frequency, hundredths of a hertz
    int16_t waveform;           // --waveform: a WAVE_ code
    int16_t level;              // --level: a LEVEL_ code
    int16_t mode;               // --mode: a MODE_ code
    int32_t burst_ms;           // --burst, milliseconds
    int32_t repeat_ms;          // --repeat, milliseconds
    bool start;                 // --start: output on from the first frame
    bool instrument;            // --instrument, as LPTGEN_INSTRUMENT=1
    bool no_screen;             // --no-screen
    int64_t run_for_ns;         // --for, 0: until stopped
    bool listen;                // --listen
    uint32_t listen_address;    // IPv4, host order
    uint16_t listen_port;
    bool sweep = false;  // --sweep START:STOP:SECONDS[:log]
    int32_t sweep_start_centihz = 0;
    int32_t sweep_stop_centihz = 0;
    int32_t sweep_ms = 0;
    bool sweep_log = false;
};

inline constexpr uint32_t LOOPBACK_ADDRESS = 0x7F000001;  // 127.0.0.1

inline constexpr StartOptions NO_START_OPTIONS = {0,
                                                  OPTION_UNSET,
                                                  OPTION_UNSET,
                                                  OPTION_UNSET,
                                                  OPTION_UNSET,
                                                  OPTION_UNSET,
                                                  OPTION_UNSET,
                                                  false,
                                                  false,
                                                  false,
                                                  0,
                                                  false,
                                                  LOOPBACK_ADDRESS,
                                                  0};

// The words --waveform takes, one a row of the waveforms' table, with ", "
// between and last_separator before the last: "sine, square, ... or saw-down".
std::string waveform_option_words(const char* last_separator);

// The record read_start_options fills; NO_START_OPTIONS until then.
extern StartOptions start_options;

// Reads the arguments after argv[0] into start_options. An option's value is
// the next argument or follows "=" ("--frequency=440"); "--" ends the options.
// The first other word is kept as the port word. False on the first unknown
// option or bad value, with its line in error (without the program's name).
bool read_start_options(int argc, const char* const* argv, std::string& error);

// The same into options; on failure options holds what came before the error.
bool parse_start_options(int argc, const char* const* argv, StartOptions& options,
                         std::string& error);

// The options, for the usage and the manual page that list each.
int start_option_count();
const char* start_option_name(int index);

// --instrument sets the environment's instrument setting; refused, as the
// environment's is, with classic timing. False with the line why.
bool take_instrument_option(const StartOptions& options, EnvironmentSettings& environment,
                            std::string& error);

// Whether the start settings ask for what only the instrument setting does (a
// level or a burst mode, the times, a frequency of more than two significant
// digits); error names the first and the setting.
bool start_options_need_instrument(const StartOptions& options, std::string& error);
