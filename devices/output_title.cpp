/*
 * Builds the window title from the chosen kind of port, its address and, for ppdev, the device
 * path. output_title picks the wording by kind; auto with a device found and a named ppdev device
 * share ppdev_title, so both read the same.
 */
#include "devices/output_title.h"

#include "ports/port_device.h"

namespace {

std::string ppdev_title(uint16_t address, const std::string& device_path) {
    // Address 0 stands for a register the kernel does not know, so the title leaves it out.
    if (address == 0) {
        return "lptgen: via " + device_path;
    }
    return "lptgen: " + port_address_text(address) + " via " + device_path;
}

}  // namespace

std::string output_title(const PortChoice& choice, uint16_t address,
                         const std::string& device_path) {
    const std::string at = port_address_text(address);
    switch (choice.kind) {
        case PortKind::automatic:
            // Only auto can end without a device; an empty path says so.
            if (device_path.empty()) {
                return "lptgen: no port at " + at + ", nothing is output";
            }
            return ppdev_title(address, device_path);
        case PortKind::ppdev:
            return ppdev_title(address, device_path);
        case PortKind::direct_io:
            return "lptgen: " + at + " by direct I/O";
        case PortKind::wav:
            return "lptgen: " + at + " recording to " + choice.path;
        case PortKind::audio:
            return "lptgen: " + at + " playing on sound device " + choice.path;
        case PortKind::none:
            return "lptgen: output off (LPTGEN_PORT=none)";
    }
    // Reached only by a value outside the cases above.
    return "";
}
