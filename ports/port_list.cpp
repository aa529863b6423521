/*
 * Builds the port listing as one string from an inventory that has already been read. Each port
 * gives four pieces in a fixed order: its address and modes, its device node and whether the user
 * may open it, its holder, and the command that runs the program on it. Settings, fixes and
 * holders are worded by the port message functions, so the list and the error lines give the same
 * advice. USB adapters follow the ports, and an inventory with no ports ends with what can be run
 * instead.
 */
#include "ports/port_list.h"

#include "common/globals.h"
#include "common/program_name.h"
#include "ports/port_device.h"
#include "ports/port_messages.h"

namespace {

constexpr const char* HEADING = "Parallel ports the kernel knows:\n";

std::string address_line(const KnownPort& port) {
    std::string line = "  parport" + std::to_string(port.number);
    if (port.base != 0) {
        line += " at " + port_address_text(port.base);
    }
    if (port.base_hi != 0) {
        line += " (ECP registers at " + port_address_text(port.base_hi) + ")";
    }
    if (!port.modes.empty()) {
        line += ", modes " + port.modes;
    }
    return line + "\n";
}

// The node is tested for existence first, since its owner, group and mode are just defaults until
// then. open_fix comes last because it takes for granted that the user is shut out and would
// otherwise advise a needless command.
std::string device_line(const KnownPort& port, const UserIdentity& user) {
    const DeviceNode& node = port.node;
    const std::string path = parport_device_path(port);
    if (!node.exists) {
        return "    device: no " + path + " (ppdev is not loaded: sudo modprobe ppdev)\n";
    }
    const std::string head = "    device: " + path + " (" + node.owner + ":" + node.group + " " +
                             mode_text(node.mode) + "), ";
    if (may_open_node(node, user)) {
        return head + "you may open it\n";
    }
    return head + "you may not open it: " + open_fix(port, user) + "\n";
}

// The first two cases return before module and words are read: port_holder leaves both empty for
// them, and the rmmod command needs a module name.
std::string holder_line(const KnownPort& port) {
    const PortHolder holder = port_holder(port);
    if (holder.kind == HolderKind::nobody) {
        return "    held by: no other driver or program\n";
    }
    if (holder.kind == HolderKind::another_program) {
        return "    held by: another program (end it first)\n";
    }
    const std::string who =
        holder.module == "lp" ? "the printer driver lp" : "the driver " + holder.words;
    return "    held by: " + who + " (free it with: sudo rmmod " + holder.module + ")\n";
}

// The argument alone picks the two standard addresses; any other needs the device.
std::string run_line(const KnownPort& port) {
    const std::string program = program_name_as_typed();
    std::string line = "    run: ";
    if (port.base == LPT1_DATA_PORT) {
        line += program;
    } else if (port.base == LPT2_DATA_PORT) {
        line += program + " 2";
    } else {
        line += port_setting_for(port, PortAccess::ppdev) + " " + program;
    }
    line += "\n";
    // With base 0, port_setting_for falls back to the /dev path even for direct_io, so without
    // this test the line would offer the device node as direct I/O.
    if (port.base != 0) {
        line += "    or by direct I/O, as root: " + port_setting_for(port, PortAccess::direct_io) +
                " " + program + "\n";
    }
    return line;
}

std::string usb_text(const PortInventory& inventory) {
    if (inventory.usb_printers.empty()) {
        return "";
    }
    std::string text =
        "USB printer adapters (they cannot drive a ladder: the usblp driver sends print data with "
        "the printer's handshake and cannot hold a chosen code on the data lines):\n";
    for (const UsbPrinter& printer : inventory.usb_printers) {
        text += "  " + printer.path;
        text += printer.product.empty() ? "\n" : " (" + printer.product + ")\n";
    }
    return text;
}

}  // namespace

std::string port_list_text(const PortInventory& inventory, bool sound_device) {
    std::string text = HEADING;
    for (const KnownPort& port : inventory.ports) {
        text += address_line(port) + device_line(port, inventory.user) + holder_line(port) +
                run_line(port);
    }
    if (inventory.ports.empty()) {
        // no_known_port_text also names the USB adapters, and usb_text lists them just below, so
        // it is given a copy without them. The three empty braces stand for ports, io_ranges and
        // usb_printers, and must follow the member order of PortInventory.
        text += "  none: " +
                no_known_port_text(
                    PortInventory{inventory.parport_loaded, {}, {}, {}, inventory.user}) +
                "\n";
    }
    text += usb_text(inventory);
    if (inventory.ports.empty()) {
        text += "Without a port, " + without_port_text(sound_device) + "\n";
    }
    return text;
}
