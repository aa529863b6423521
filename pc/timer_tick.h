// The BIOS timer tick: 1193182 / 65536 ticks a second.
#pragma once

#include <time.h>

#include <cstdint>

// Where bios_tick_byte reads the tick from; null restores the timer tick.
// Tests install a stepped tick so that calibration counts a chosen number of blocks.
using TickSource = uint8_t (*)();
void set_tick_source(TickSource source);

// While held (the timer interrupt masked) the tick count stands still; ticks
// that fall due meanwhile are lost, as on the PC, so the count falls behind.
void hold_timer_tick(bool held);

// The instant of the tick thread's boundary n after start (n x 65536 timer periods).
timespec timer_boundary_time(const timespec& start, int64_t n);
