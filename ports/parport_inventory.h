// What the kernel knows about the PC's parallel ports, read in one place so that
// every message about a port names the ports that are really there: the parport
// entries in /proc, their /dev/parportN nodes, /proc/ioports and the USB printer
// adapters. Every path lies under a root, so that tests read a fake tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Who the process is, for whether it may open a device node.
struct UserIdentity {
    uint32_t uid;
    uint32_t gid;
    std::vector<uint32_t> groups;         // this login's supplementary groups
    std::vector<uint32_t> listed_groups;  // the user's groups in the group database
};

// /dev/parportN as it is on disk.
struct DeviceNode {
    bool exists = false;
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint32_t mode = 0;  // the permission bits
    std::string owner;  // user and group names, or their numbers
    std::string group;
};

struct KnownPort {
    int number = 0;                    // N of parportN
    uint16_t base = 0;                 // the data register
    uint16_t base_hi = 0;              // the ECP registers, 0 if none
    std::string modes;                 // the kernel's list: PCSPP,TRISTATE,EPP,...
    std::vector<std::string> devices;  // registered on the port: lp0, ppdev0, ...
    DeviceNode node;
};

struct UsbPrinter {
    std::string path;     // /dev/usb/lpN
    std::string product;  // the adapter's own name, if the kernel gives one
};

struct IoRange {
    uint16_t first;
    uint16_t last;
    std::string name;
};

struct PortInventory {
    bool parport_loaded = false;     // the parport driver's /proc folder is there
    std::vector<KnownPort> ports;    // by number
    std::vector<IoRange> io_ranges;  // the parallel ports' entries in /proc/ioports, each range
    std::vector<UsbPrinter> usb_printers;
    UserIdentity user;
};

// The running process's identity.
UserIdentity this_process_identity();

// Reads the tree under root ("/" for the system itself).
PortInventory read_port_inventory(const std::string& root, const UserIdentity& user);

// The system's ports as this process sees them.
PortInventory read_system_port_inventory();

// By the permission bits alone: root may, then owner, group, others.
bool may_open_node(const DeviceNode& node, const UserIdentity& user);

// The lowest-numbered port whose data register is at address; null if none.
const KnownPort* port_at_address(const PortInventory& inventory, uint16_t address);
// parportN; null if the kernel has no such port.
const KnownPort* port_numbered(const PortInventory& inventory, int number);
// The N of /dev/parportN, or -1 for any other path.
int parport_number_of(const std::string& path);

// A port's data register at address: a port's base (the first field of its
// base-addr), or, for a port with no base-addr, the start of its one range in
// /proc/ioports. Nothing else may be written by direct I/O: never the ECP
// registers, wherever /proc/ioports lists them.
bool kernel_lists_port_at(const PortInventory& inventory, uint16_t address);

// A driver's module is its device's name without a unit number: lp0 is lp's.
std::string module_of_device(const std::string& device);

// "/dev/parport0"
std::string parport_device_path(const KnownPort& port);
