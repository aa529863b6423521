// The seven menus and the function-key dispatch.
#pragma once

#include <cstdint>

void read_and_dispatch();
void dispatch_key(uint8_t key);
