// The held devices, in a list that nothing frees: a pointer to each stays
// reachable to the end, so a leak checker sees them kept, not lost.
#include "ports/held_devices.h"

namespace {

struct HeldDevice {
    const PortDevice* device;
    const HeldDevice* next;
};

const HeldDevice* held_devices = nullptr;

}  // namespace

void hold_to_process_end(const PortDevice& device) {
    held_devices = new HeldDevice{&device, held_devices};
}
