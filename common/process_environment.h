// Every environment variable the program reads, read once at start, first of
// all, into one record; everything after reads the record, never the
// environment. The LPTGEN_ values are kept as written: settings/environment
// parses them. The libraries read their own (terminfo its search path, the
// sound library its configuration); those are theirs, not the program's.
#pragma once

#include <string>

// A variable as the environment held it when the record was read.
struct EnvironmentValue {
    bool set;
    std::string text;
    // As getenv gives it: null where the variable was not set.
    const char* value() const { return set ? text.c_str() : nullptr; }
};

struct ProcessEnvironment {
    EnvironmentValue port;  // LPTGEN_PORT
    EnvironmentValue wav_rate;
    EnvironmentValue wav_format;
    EnvironmentValue audio_rate;
    EnvironmentValue realtime;
    EnvironmentValue colours;
    EnvironmentValue timing;
    EnvironmentValue instrument;
    EnvironmentValue sudo_user;  // run through sudo: out of the desktop user's session
    EnvironmentValue term;       // the terminal's type, for its terminfo description
    EnvironmentValue colorterm;  // "truecolor" or "24bit": the terminal takes 24-bit colour
    // The locale's character type, in the C library's order.
    EnvironmentValue lc_all;
    EnvironmentValue lc_ctype;
    EnvironmentValue lang;
};

// Nothing set until read_process_environment runs.
extern ProcessEnvironment process_environment;

// One variable's name and its place in the record.
struct EnvironmentVariable {
    const char* name;
    EnvironmentValue ProcessEnvironment::*value;
};

inline constexpr EnvironmentVariable ENVIRONMENT_VARIABLES[] = {
    {"LPTGEN_PORT", &ProcessEnvironment::port},
    {"LPTGEN_WAV_RATE", &ProcessEnvironment::wav_rate},
    {"LPTGEN_WAV_FORMAT", &ProcessEnvironment::wav_format},
    {"LPTGEN_AUDIO_RATE", &ProcessEnvironment::audio_rate},
    {"LPTGEN_REALTIME", &ProcessEnvironment::realtime},
    {"LPTGEN_COLOURS", &ProcessEnvironment::colours},
    {"LPTGEN_TIMING", &ProcessEnvironment::timing},
    {"LPTGEN_INSTRUMENT", &ProcessEnvironment::instrument},
    {"SUDO_USER", &ProcessEnvironment::sudo_user},
    {"TERM", &ProcessEnvironment::term},
    {"COLORTERM", &ProcessEnvironment::colorterm},
    {"LC_ALL", &ProcessEnvironment::lc_all},
    {"LC_CTYPE", &ProcessEnvironment::lc_ctype},
    {"LANG", &ProcessEnvironment::lang},
};

// The only reader of the environment: every variable of the table into
// process_environment. Once at start; a test that changes a variable reads
// the record again.
void read_process_environment();
