// The instrument on the real driver (tests/vm/cases_instrument.sh): a level,
// and repeated bursts at a level, on the only port at 0x378 through ppdev.
#pragma once

#include "vm_cases.h"

// What a run without a screen says first, whatever else it goes on to name.
inline constexpr const char* NO_SCREEN_ON_PARPORT0 =
    "lptgen: 0x378 via /dev/parport0: 1.000 kHz sine";

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
inline const CaseExpectation instrument_expectations[] = {
    {.group = "instrument",
     .name = "level-10dbm",
     .what = "LPTGEN_INSTRUMENT=1, --level -10 for 1 s: the sine 10 dB under its swing, at 1 kHz",
     .phase_count = 1,
     .phases = {Phase::sine_1k},
     .status = 0,
     .says = {NO_SCREEN_ON_PARPORT0},
     .quiet = true,
     .keeps_last_code = false,
     .level_db = -10},
    {.group = "instrument",
     .name = "repeat-20dbm",
     .what = "--instrument --level -20, bursts of 0.1 s every 0.2 s for 1 s: five, on their grid",
     .phase_count = 1,
     .phases = {Phase::bursts_1k},
     .status = 0,
     .says = {NO_SCREEN_ON_PARPORT0},
     .quiet = true,
     .keeps_last_code = true,
     .level_db = -20,
     .bursts = {100, 200, 5}},
};
#pragma GCC diagnostic pop
