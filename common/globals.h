// The ground floor: the few globals the whole program shares, as the PC's
// program kept them. Every folder may include this; it includes nothing of ours.
#pragma once

#include <cstdint>

inline constexpr uint16_t LPT1_DATA_PORT = 0x378;
inline constexpr uint16_t LPT2_DATA_PORT = 0x278;

// The data register the samples go to; set once from the command line.
extern uint16_t data_port;
// Set to end the main loop; never cleared.
extern uint8_t quit_requested;
