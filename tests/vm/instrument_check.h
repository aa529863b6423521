// The instrument's signal in the port's trace: the codes a level plays, and
// repeated bursts, each from sample 0 on its grid, the port holding sample 0's
// code between them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/wave_tables.h"
#include "port_trace.h"
#include "vm_cases.h"

// Prints one named check a line and counts it when it fails (trace_check.cpp).
void check(const std::string& name, bool passed, const std::string& detail = "");

// The table's codes as a level plays them: scaled around the middle of their
// range by 10^(dB / 20) and rounded to the nearest code; at 0 dB the table's own.
std::vector<uint8_t> codes_at_level(const WaveTable& table, int level_db);

// The first of writes [from, to) that differs from the codes played from
// their first, or to.
size_t first_wrong_code(const std::vector<Write>& writes, size_t from, size_t to,
                        const std::vector<uint8_t>& codes);

// The codes written are the level's and no others, and their swing and AC
// RMS (over the whole periods from the first write) are the level's dB under
// the table's, each within 0.5 dB.
void check_level(const std::string& name, const std::vector<Write>& writes, const WaveTable& table,
                 int level_db);

// The plan's bursts of the table at 1.00 kHz: their number, each whole
// periods from sample 0 code for code ending on sample 0's code, each start
// k x the repeat time after the first within a sample time, and each end on
// its burst's grid within 0.1% of its length; bursts the emulator stalled in
// are counted and left out of the timing.
void check_bursts(const std::string& name, const std::vector<Write>& writes, const WaveTable& table,
                  int level_db, const BurstPlan& plan);
