// The lines that tell the user about the ports, made from what the kernel knows,
// so that each names the ports really there and the setting that reaches one.
// Pure functions of the inventory; none has the program's name in front.
#pragma once

#include <cstdint>
#include <string>

#include "ports/parport_inventory.h"

// How the run reaches its port: the setting each line suggests is of that kind.
enum class PortAccess { ppdev, direct_io };

// "LPTGEN_PORT=/dev/parport0", or "LPTGEN_PORT=io:0x3bc" for direct I/O.
std::string port_setting_for(const KnownPort& port, PortAccess access);

// "the PC has parport0 at 0x3bc: LPTGEN_PORT=/dev/parport0, ..."; ppdev's load
// command follows where the ports have no /dev/parportN yet. Empty with no port.
std::string ports_the_pc_has(const PortInventory& inventory, PortAccess access);

// The kernel knows no port: which driver to load, and any USB printer adapter,
// which cannot drive a ladder.
std::string no_known_port_text(const PortInventory& inventory);

// What runs without a port: the sound card first where ALSA offers a device
// (sound_device), and a recording. Lower case, to follow "Without a port, ".
std::string without_port_text(bool sound_device);

// At exit, when auto found no port at address: the ports there are, or why
// none and what runs without one.
std::string no_port_at_line(const PortInventory& inventory, uint16_t address, bool sound_device);

// At exit after plain io: empty when the kernel knows a port at address.
std::string unknown_io_port_line(const PortInventory& inventory, uint16_t address);

// io:0xADDR: empty when the kernel lists a port there, else why it is refused.
std::string io_address_refusal(const PortInventory& inventory, uint16_t address);

// After "/dev/parportN: " when it cannot be opened: no such node, or not allowed.
std::string missing_device_text(const PortInventory& inventory, const std::string& path);
std::string permission_text(const PortInventory& inventory, const std::string& path);

// After "/dev/parportN: " when the claim is refused: the driver or program holding it.
std::string held_port_text(const PortInventory& inventory, const std::string& path);

// Who holds the port now besides ppdev: no one, a program through its own
// ppdev device, or a driver.
enum class HolderKind { nobody, another_program, driver };

struct PortHolder {
    HolderKind kind;
    std::string module;  // a driver's module: "lp", "plip"
    std::string words;   // a driver as named: "lp", "plip (device plip0)"
};

PortHolder port_holder(const KnownPort& port);

// A device node's permission bits as ls shows them in octal: "0660".
std::string mode_text(uint32_t mode);

// The fix for a node this user may not open: one command line.
std::string open_fix(const KnownPort& port, const UserIdentity& user);
