// The port device seam: where writes to the data register go. Chosen at run
// time, so the tests drive the real I/O path with a recording device.
#pragma once

#include <cstdint>

struct PortDevice {
    const char* name;
    void (*write_data)(uint8_t code);  // one byte to the data register
    void (*close)();                   // release the device; may be null
};

// The device that writes to data_port reach; the default takes writes without effect.
void install_port_device(const PortDevice* device);
const PortDevice* installed_port_device();

// Called when bit 0 of the virtual mask register changes: masked true when a
// run starts generating, false when it ends. Null: nothing happens.
using TimerMaskHook = void (*)(bool masked);
void set_timer_mask_hook(TimerMaskHook hook);
