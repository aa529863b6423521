// The function-key dispatch over the menus' table.
#pragma once

#include <cstdint>

#include "input/menu_table.h"

// Runs the action that the current menu gives a function-key code; other codes do nothing.
void dispatch_key(uint8_t key);

// One key (never waiting) and its action: the first step of every pass.
void read_and_dispatch();
