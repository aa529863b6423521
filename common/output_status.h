// What the installed device says of where the output goes, for the screen's
// status line: nothing to say, or where it goes nowhere the operator expects.
#pragma once

#include <cstdint>

enum class OutputStatus : uint8_t {
    normal,          // the output goes where it was chosen to: nothing to say
    no_port,         // the automatic choice found no port at the address: nothing goes out
    recording_full,  // a recording stopped at the WAV size limit: nothing more is kept
};
