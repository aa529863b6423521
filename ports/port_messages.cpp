/*
 * Words the messages about ports that cannot be found, opened or claimed, each ending where
 * possible in a setting or command the user can type. Small helpers name a port, its setting and
 * its holder, and the longer lines are joined from them, so a change to a helper's wording shows
 * in several messages. Lines about a device path first turn the path into a port number and look
 * that port up; when that fails they fall back to a general answer. Nothing is kept between calls:
 * the results follow from the arguments and, for the commands that run the program, its name as
 * typed.
 */
#include "ports/port_messages.h"

#include <algorithm>
#include <cstdio>

#include "common/program_name.h"
#include "ports/port_device.h"

namespace {

constexpr const char* LOAD_PPDEV = "sudo modprobe ppdev";
constexpr const char* LOAD_PORT_DRIVER = "sudo modprobe parport_pc";
constexpr const char* JOIN_LP = "sudo usermod -aG lp $USER, then log in again";
// Read and write for both owner and group. open_fix tests the bits as a mask, so 0660 and 0666
// pass, while 0640 does not because the group cannot write.
constexpr uint32_t LP_GROUP_MODE = 0660;

std::string port_named(const KnownPort& port) {
    const std::string name = "parport" + std::to_string(port.number);
    return port.base != 0 ? name + " at " + port_address_text(port.base) : name;
}

bool lacks_node(const KnownPort& port) {
    return !port.node.exists;
}

bool in_group(const std::vector<uint32_t>& groups, uint32_t gid) {
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

std::string usb_printers_text(const PortInventory& inventory) {
    std::string text;
    for (const UsbPrinter& printer : inventory.usb_printers) {
        // Each adapter brings its own leading semicolon, so the result can be put straight after a
        // finished phrase and adds nothing when there are no adapters.
        text += "; " + printer.path;
        if (!printer.product.empty()) {
            text += " (" + printer.product + ")";
        }
        text += " is a USB printer adapter, which cannot drive a ladder";
    }
    return text;
}

}  // namespace

std::string port_setting_for(const KnownPort& port, PortAccess access) {
    // A port without a known base cannot be named by address, so a request for direct I/O gets its
    // device path instead. Callers that promise direct I/O must check the base themselves.
    if (access == PortAccess::direct_io && port.base != 0) {
        return "LPTGEN_PORT=io:" + port_address_text(port.base);
    }
    return "LPTGEN_PORT=" + parport_device_path(port);
}

std::string ports_the_pc_has(const PortInventory& inventory, PortAccess access) {
    std::string text;
    for (const KnownPort& port : inventory.ports) {
        // The empty text marks the first port, which gets the opening words; later ones get a
        // comma. Ports 0 at 0x3bc and 1 with no base give "the PC has parport0 at 0x3bc:
        // LPTGEN_PORT=/dev/parport0, parport1: LPTGEN_PORT=/dev/parport1".
        text += (text.empty() ? "the PC has " : ", ") + port_named(port) + ": " +
                port_setting_for(port, access);
    }
    const bool needs_ppdev =
        std::any_of(inventory.ports.begin(), inventory.ports.end(), lacks_node);
    // One port without a node is enough to add the load command. Direct I/O does not go through
    // the node, so the hint is left out there.
    if (!text.empty() && access == PortAccess::ppdev && needs_ppdev) {
        text += std::string(", once ppdev is loaded: ") + LOAD_PPDEV;
    }
    return text;
}

std::string no_known_port_text(const PortInventory& inventory) {
    const std::string why = inventory.parport_loaded ? "no port driver for it, or no port"
                                                     : "no port driver, or no port";
    return "the kernel knows no parallel port (" + why + ": " + LOAD_PORT_DRIVER + ")" +
           usb_printers_text(inventory);
}

std::string without_port_text(bool sound_device) {
    const std::string program = program_name_as_typed();
    const std::string record = "LPTGEN_PORT=wav:signal.wav " + program;
    if (sound_device) {
        return "play it on the sound card: LPTGEN_PORT=audio " + program +
               ", or record it: " + record;
    }
    return "record the signal: " + record;
}

std::string no_port_at_line(const PortInventory& inventory, uint16_t address, bool sound_device) {
    const std::string head = "no parallel port at " + port_address_text(address);
    if (!inventory.ports.empty()) {
        return head + "; " + ports_the_pc_has(inventory, PortAccess::ppdev);
    }
    return head + ": " + no_known_port_text(inventory) + "; without a port, " +
           without_port_text(sound_device);
}

namespace {

// Empty where the kernel lists a port at the address; else "the kernel knows no
// parallel port at ADDR" and what follows, then the ports there are.
std::string no_io_port_line(const PortInventory& inventory, uint16_t address, const char* what) {
    if (kernel_lists_port_at(inventory, address)) {
        return "";
    }
    const std::string head =
        "the kernel knows no parallel port at " + port_address_text(address) + what;
    if (!inventory.ports.empty()) {
        return head + "; " + ports_the_pc_has(inventory, PortAccess::direct_io);
    }
    return head + "; " + no_known_port_text(inventory);
}

}  // namespace

std::string unknown_io_port_line(const PortInventory& inventory, uint16_t address) {
    return no_io_port_line(inventory, address, ": the writes went there by direct I/O unchecked");
}

std::string io_address_refusal(const PortInventory& inventory, uint16_t address) {
    return no_io_port_line(inventory, address,
                           ", and a write to an address that is no port's can hit anything");
}

std::string missing_device_text(const PortInventory& inventory, const std::string& path) {
    // A path that is not /dev/parportN gives -1, which matches no port and falls through to the
    // general answers. A port that is found is reported as lacking ppdev without a look at its
    // node, so this is to be called only once the node is known to be absent.
    const KnownPort* port = port_numbered(inventory, parport_number_of(path));
    if (port != nullptr) {
        return "not there: the kernel has " + port_named(*port) +
               ", but ppdev is not loaded: " + LOAD_PPDEV;
    }
    if (!inventory.ports.empty()) {
        return "no such parallel port; " + ports_the_pc_has(inventory, PortAccess::ppdev);
    }
    return "no such parallel port: " + no_known_port_text(inventory);
}

std::string open_fix(const KnownPort& port, const UserIdentity& user) {
    const DeviceNode& node = port.node;
    const std::string path = parport_device_path(port);
    // Joining the group helps only if the node already belongs to lp with group read and write.
    // Otherwise the node's group and mode have to change as well, which is the longer advice at
    // the end.
    if (node.group == "lp" && (node.mode & LP_GROUP_MODE) == LP_GROUP_MODE) {
        // The group database already lists the user, so another usermod would change nothing: a
        // login takes its groups when it starts, and a new one is needed.
        if (in_group(user.listed_groups, node.gid)) {
            return "you are in the lp group, but this login is not yet: log out and in again";
        }
        return std::string("join the lp group: ") + JOIN_LP;
    }
    return "the device is " + node.owner + ":" + node.group + " " + mode_text(node.mode) +
           ", so give it to the lp group: sudo chgrp lp " + path + " && sudo chmod 660 " + path +
           ", and join the lp group: " + JOIN_LP;
}

std::string permission_text(const PortInventory& inventory, const std::string& path) {
    const KnownPort* port = port_numbered(inventory, parport_number_of(path));
    // Without a node there is no owner or mode to judge by, so the usual remedy is given instead
    // of one made from default values.
    if (port == nullptr || !port->node.exists) {
        return std::string("permission denied (join the lp group: ") + JOIN_LP + ")";
    }
    return "permission denied (" + open_fix(*port, inventory.user) + ")";
}

std::string mode_text(uint32_t mode) {
    // Permission bits up to 07777 take four octal digits, so the buffer has room to spare;
    // snprintf would cut a longer value short instead of overrunning it.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

PortHolder port_holder(const KnownPort& port) {
    // The first device that is not ppdev's decides, so a driver outranks a program: with ppdev0
    // and plip0 registered, the holder is the driver plip, worded "plip (device plip0)". Only when
    // every entry is ppdev's is the holder another program, and an empty list means nobody.
    for (const std::string& device : port.devices) {
        const std::string module = module_of_device(device);
        if (module != "ppdev") {
            return {HolderKind::driver, module,
                    device == module ? module : module + " (device " + device + ")"};
        }
    }
    return {port.devices.empty() ? HolderKind::nobody : HolderKind::another_program, "", ""};
}

// ppdev refuses the claim (ENXIO) when another device is registered on the port:
// a driver such as the printer driver lp, or another program's ppdev device.
std::string held_port_text(const PortInventory& inventory, const std::string& path) {
    const KnownPort* port = port_numbered(inventory, parport_number_of(path));
    // An unknown port is treated like one with nothing registered. Both reach the last message,
    // which can only suggest a likely holder, since the claim was refused but the inventory names
    // no one.
    const PortHolder holder =
        port != nullptr ? port_holder(*port) : PortHolder{HolderKind::nobody, "", ""};
    if (holder.kind == HolderKind::another_program) {
        return "the port is in use by another program; end that program first";
    }
    if (holder.kind == HolderKind::driver) {
        return "the port is held by another driver, " + holder.words +
               "; free it with: sudo rmmod " + holder.module;
    }
    return "the port is held by another driver or program (the printer driver lp? free it with:"
           " sudo rmmod lp)";
}
