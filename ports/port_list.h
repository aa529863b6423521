// lptgen --ports: every port the kernel knows, who holds it, whether this user
// may open it (and the one command that fixes it if not), the USB printer
// adapters and why they cannot be used, and the line that runs the generator.
#pragma once

#include <string>

#include "ports/parport_inventory.h"

// The whole list, lines ending in newlines; its first line is always the same.
// Without a port, the sound card is named first where ALSA offers a device.
std::string port_list_text(const PortInventory& inventory, bool sound_device);
