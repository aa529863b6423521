// A run that ended for a reason of the program's own (end_run_for) rather
// than a key: the pass that finds no key acts on each reason here.
#pragma once

#include <cstdint>

// Acts on the reasons taken (RunEndReason bits), in the order of their table.
void act_on_run_end(uint8_t reasons);
