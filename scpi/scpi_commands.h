// The remote language's commands: the subset function-generator drivers use,
// long and short forms, any case, answered in a bench generator's forms. A
// line that changes the generator runs on the loop's thread, in one pass, its
// commands through the pending command in their order; a line of queries alone
// is answered where it came, from the settings as the last pass left them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scpi/instrument_view.h"

// Whether the line holds a command that changes the generator.
bool scpi_line_changes(const char* line, size_t length);

// Room for the answers to one line.
inline constexpr size_t SCPI_ANSWER_BYTES = 16384;

// Runs the line: its queries' answers, ";" between them, into answer (at most
// capacity bytes, not terminated), the length returned; its errors into the
// queue. With view null it runs on the loop's thread and its commands change
// the records; with a view, queries alone are answered from it (a line that
// changes the generator is the loop's: scpi_line_changes).
size_t run_scpi_line(const char* line, size_t length, const InstrumentView* view, char* answer,
                     size_t capacity);
