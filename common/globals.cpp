/*
 * Gives the shared globals their starting values: LPT1, no quit.
 */
#include "common/globals.h"

uint16_t data_port = LPT1_DATA_PORT;
uint8_t quit_requested = 0;
