// The instrument's error queue: the standard numbers, oldest first, shared by
// the loop (a command it applies) and the socket's thread (a line it answers).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int ERROR_QUEUE_SLOTS = 20;

// Adds an error; a full queue keeps its first entries and ends in -350.
void push_scpi_error(int16_t number);

// The oldest error as SYST:ERR? answers it, taken from the queue:
// -113,"Undefined header"; +0,"No error" when it is empty. Writes at most size
// bytes, terminated; gives the length.
size_t pop_scpi_error(char* text, size_t size);

// *CLS, *RST's neighbour: empties the queue.
void clear_scpi_errors();

// The standard text of a number, "Command error" for one not listed.
const char* scpi_error_text(int16_t number);
