// Where the remote socket's thread and the loop meet: a line that changes the
// generator waits in its client's slot until a pass runs it, and its answer
// waits there until the socket's thread takes it; queries alone read the view
// the loop last published. Each slot has one line at a time: a client's next
// line is read once its last is answered, so each client's lines keep their order.
#pragma once

#include <cstddef>

#include "scpi/scpi_commands.h"

inline constexpr int REMOTE_CLIENTS = 4;
inline constexpr size_t REMOTE_LINE_BYTES = 4096;

// The socket's thread: gives the loop a line of client slot (at most
// REMOTE_LINE_BYTES; its slot is free), and then ends the run for it.
void post_remote_line(int slot, const char* line, size_t length);

// The socket's thread: the answer to the slot's line once a pass has run it
// (true, and the slot free again), false while it waits.
bool take_remote_answer(int slot, char* answer, size_t capacity, size_t& length);

// A pass of the loop: runs every waiting line, slot by slot, publishes the
// view and wakes the socket's thread for the answers.
void run_remote_lines();

// The loop: the view the queries read, as this pass leaves the records.
void publish_instrument_view();

// The socket's thread: the view last published.
InstrumentView published_instrument_view();

// Called once a pass has answered lines (the socket's thread's wake); null: none.
void set_remote_answer_wake(void (*wake)());

// Every slot free, nothing published: for a new run and the tests.
void clear_remote_lines();
