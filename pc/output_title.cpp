/*
 * Builds the window title by turning the port number into address text, then letting the chosen
 * kind of output pick the wording around it; found_path matters for the automatic kind alone.
 */
#include "pc/output_title.h"

#include "ports/port_device.h"

namespace {

std::string automatic_title(const std::string& address, const std::string& found_path) {
    if (found_path.empty()) {
        return "lptgen: no port at " + address + ", nothing is output";
    }
    return "lptgen: " + address + " via " + found_path;
}

}  // namespace

std::string output_title(const PortChoice& choice, uint16_t port, const std::string& found_path) {
    const std::string address = port_address_text(port);
    switch (choice.kind) {
        case PortKind::automatic:
            // The path comes from found_path, not choice.path, and may be empty.
            return automatic_title(address, found_path);
        case PortKind::ppdev:
            return "lptgen: " + address + " via " + choice.path;
        case PortKind::direct_io:
            return "lptgen: " + address + " by direct I/O";
        case PortKind::wav:
            return "lptgen: " + address + " recording to " + choice.path;
        case PortKind::audio:
            return "lptgen: " + address + " playing on sound device " + choice.path;
        case PortKind::none:
            return "lptgen: output off (LPTGEN_PORT=none)";
    }
    // Reached only when kind matches no case above; without a default label, compilers can warn
    // about an enumerator left out.
    return "";
}
