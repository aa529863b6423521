// Row 21 while no help page is shown: one line that says where the output goes
// when it goes nowhere the operator expects (no port at the address, a
// recording stopped at its size limit), and what to do.
#pragma once

#include <cstddef>

#include "common/output_status.h"

inline constexpr int STATUS_LINE_ROW = 21;
inline constexpr size_t STATUS_LINE_MOST = 78;  // columns, centred

// The line for a status at the address, the program named as it can be typed;
// empty for nothing to say. The fullest of the status's texts that fits.
void status_line_text(OutputStatus status, unsigned address, const char* program, char* line,
                      size_t size);

// Drawn after the help panel, which blanked the row: the device's status now.
void draw_status_line();
