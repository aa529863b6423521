// Devices whose own thread would not stop when they were closed (a sound card
// holding it in a call, a file system that takes no writes): that thread still
// uses the device and all it holds, so it is neither freed nor lost but kept
// to the process's end. Process-wide on purpose: it outlives every run.
#pragma once

struct PortDevice;

// Keeps the device, which its destroy call did not free, to the process's end.
void hold_to_process_end(const PortDevice& device);
