// Placeholder until the menus land.
#include "input/menus.h"
void read_and_dispatch() {}
