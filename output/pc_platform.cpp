// Placeholder until the port devices land.
#include "output/pc_platform.h"
bool open_pc_platform(uint16_t, char*, size_t) { return true; }
void close_pc_platform() {}
int report_pc_platform() { return 0; }
