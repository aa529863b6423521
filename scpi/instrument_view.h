// What a remote query reads: the generator's record and what the instrument
// holds beyond it, as a copy the loop publishes or as the records are now.
#pragma once

#include <cstdint>

#include "settings/settings.h"
#include "settings/sweep_setting.h"

// What the instrument holds beyond the generator's record.
struct RemoteSettings {
    int16_t ramp_symmetry;  // FUNC:RAMP:SYMM: 100 saw up, 0 saw down, 50 triangle
    uint8_t trigger_bus;    // TRIG:SOUR BUS: each *TRG plays one burst
    // The output asked on with a bus trigger: it counts as on until OUTP 0 or
    // F2, though the generator's output is on only while a triggered burst plays.
    uint8_t bus_armed;
};

inline constexpr RemoteSettings INITIAL_REMOTE_SETTINGS = {100, 0, 0};

// Written on the loop's thread only.
extern RemoteSettings remote_settings;

// The output asked on waits armed for a bus trigger: the generator's output
// is off, and the port holds the first code of the burst *TRG will play.
bool armed_for_trigger(const GeneratorSettings& settings, const RemoteSettings& remote);

// What a query reads: a copy the loop publishes, or the records themselves.
struct InstrumentView {
    GeneratorSettings settings;
    RemoteSettings remote;
    SweepSetting sweep;
    bool instrument;  // the instrument setting: level, bursts, four digits
};

// The records as they are now (the loop's thread).
InstrumentView live_instrument_view();
