// Reading what the kernel knows about the ports: each file is optional, as a
// kernel without the driver, or a user who may not read a file, leaves it out.
#include "ports/parport_inventory.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/printable_text.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* PARPORT_PREFIX = "parport";
constexpr uint32_t OWNER_READ_WRITE = 0600;
constexpr uint32_t GROUP_READ_WRITE = 0060;
constexpr uint32_t OTHERS_READ_WRITE = 0006;

// N of "parportN", or -1.
int number_after(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.size() > prefix.size() + 4) {
        return -1;
    }
    int number = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return -1;
        }
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// Text a device gives (a USB adapter's name) is shown on the terminal: a
// control character in it is shown as "?", so that it cannot act there.
std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return printable_text(line);
}

bool in_list(const std::vector<uint32_t>& list, uint32_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

std::string user_name(uint32_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

std::string group_name(uint32_t gid) {
    const group* entry = getgrgid(gid);
    return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

// base-addr: the data register and the ECP registers, in decimal. Out of the
// 16-bit I/O space means the file is not what it should be.
void read_base_addresses(const fs::path& file, KnownPort& port) {
    std::ifstream in(file);
    long base = -1;
    long base_hi = 0;
    if (!(in >> base) || base <= 0 || base > 0xFFFF) {
        return;
    }
    if (!(in >> base_hi) || base_hi < 0 || base_hi > 0xFFFF) {
        base_hi = 0;
    }
    port.base = static_cast<uint16_t>(base);
    port.base_hi = static_cast<uint16_t>(base_hi);
}

// A driver names itself: its name is outside text, shown by --ports.
std::vector<std::string> registered_devices(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_directory(error)) {
            names.push_back(printable_text(entry.path().filename().string()));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

DeviceNode read_node(const fs::path& path) {
    DeviceNode node;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return node;
    }
    node.exists = true;
    node.uid = status.st_uid;
    node.gid = status.st_gid;
    node.mode = status.st_mode & 07777;
    node.owner = printable_text(user_name(node.uid));
    node.group = printable_text(group_name(node.gid));
    return node;
}

KnownPort read_port(const fs::path& root, const fs::path& folder, int number) {
    KnownPort port;
    port.number = number;
    read_base_addresses(folder / "base-addr", port);
    port.modes = first_line(folder / "modes");
    port.devices = registered_devices(folder / "devices");
    port.node = read_node(root / "dev" / (PARPORT_PREFIX + std::to_string(number)));
    return port;
}

std::vector<KnownPort> read_ports(const fs::path& root, const fs::path& proc) {
    std::vector<KnownPort> ports;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(proc, error)) {
        const int number = number_after(entry.path().filename().string(), PARPORT_PREFIX);
        if (number >= 0) {
            ports.push_back(read_port(root, entry.path(), number));
        }
    }
    std::sort(ports.begin(), ports.end(),
              [](const KnownPort& a, const KnownPort& b) { return a.number < b.number; });
    return ports;
}

// "  0378-037a : parport0". A user who is not root reads every address as 0:
// those entries say nothing and are left out. Every range of a parallel port is
// kept: which one is the data register is not told by the order (a PCI card's
// ECP registers may lie below its base and come first).
std::vector<IoRange> read_io_ranges(const fs::path& file) {
    std::vector<IoRange> ranges;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        unsigned first = 0;
        unsigned last = 0;
        const size_t colon = line.find(" : ");
        if (colon == std::string::npos || std::sscanf(line.c_str(), " %x-%x", &first, &last) != 2) {
            continue;
        }
        const std::string name = line.substr(colon + 3);
        if (first != 0 && last <= 0xFFFF && first <= last &&
            name.compare(0, std::string(PARPORT_PREFIX).size(), PARPORT_PREFIX) == 0) {
            ranges.push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(last), name});
        }
    }
    return ranges;
}

// The adapter's name is on its USB device, one folder above the interface.
std::vector<UsbPrinter> read_usb_printers(const fs::path& root) {
    std::vector<UsbPrinter> printers;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root / "dev/usb", error)) {
        const std::string name = entry.path().filename().string();
        if (number_after(name, "lp") >= 0) {
            const fs::path sys = root / "sys/class/usbmisc" / name / "device/../product";
            printers.push_back({"/dev/usb/" + name, first_line(sys)});
        }
    }
    std::sort(printers.begin(), printers.end(),
              [](const UsbPrinter& a, const UsbPrinter& b) { return a.path < b.path; });
    return printers;
}

}  // namespace

UserIdentity this_process_identity() {
    UserIdentity user{static_cast<uint32_t>(geteuid()), static_cast<uint32_t>(getegid()), {}, {}};
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0 && getgroups(count, groups.data()) == count) {
        user.groups.assign(groups.begin(), groups.end());
    }
    const passwd* entry = getpwuid(user.uid);
    int listed = 64;
    std::vector<gid_t> database(static_cast<size_t>(listed));
    if (entry != nullptr &&
        getgrouplist(entry->pw_name, entry->pw_gid, database.data(), &listed) >= 0) {
        user.listed_groups.assign(database.begin(), database.begin() + listed);
    }
    return user;
}

PortInventory read_port_inventory(const std::string& root, const UserIdentity& user) {
    const fs::path base(root.empty() ? "/" : root);
    const fs::path proc = base / "proc/sys/dev/parport";
    PortInventory inventory;
    std::error_code error;
    inventory.parport_loaded = fs::is_directory(proc, error);
    inventory.ports = read_ports(base, proc);
    inventory.io_ranges = read_io_ranges(base / "proc/ioports");
    inventory.usb_printers = read_usb_printers(base);
    inventory.user = user;
    return inventory;
}

PortInventory read_system_port_inventory() {
    return read_port_inventory("/", this_process_identity());
}

bool may_open_node(const DeviceNode& node, const UserIdentity& user) {
    if (user.uid == 0) {
        return true;
    }
    if (user.uid == node.uid) {
        return (node.mode & OWNER_READ_WRITE) == OWNER_READ_WRITE;
    }
    if (user.gid == node.gid || in_list(user.groups, node.gid)) {
        return (node.mode & GROUP_READ_WRITE) == GROUP_READ_WRITE;
    }
    return (node.mode & OTHERS_READ_WRITE) == OTHERS_READ_WRITE;
}

const KnownPort* port_at_address(const PortInventory& inventory, uint16_t address) {
    for (const KnownPort& port : inventory.ports) {
        if (port.base == address) {
            return &port;
        }
    }
    return nullptr;
}

const KnownPort* port_numbered(const PortInventory& inventory, int number) {
    for (const KnownPort& port : inventory.ports) {
        if (port.number == number) {
            return &port;
        }
    }
    return nullptr;
}

int parport_number_of(const std::string& path) {
    const std::string prefix = "/dev/parport";
    return path.compare(0, prefix.size(), prefix) == 0 ? number_after(path, prefix) : -1;
}

namespace {

bool named_port_is_known(const PortInventory& inventory, const std::string& name) {
    const KnownPort* port = port_numbered(inventory, number_after(name, PARPORT_PREFIX));
    return port != nullptr && port->base != 0;
}

size_t ranges_named(const PortInventory& inventory, const std::string& name) {
    return static_cast<size_t>(
        std::count_if(inventory.io_ranges.begin(), inventory.io_ranges.end(),
                      [&name](const IoRange& range) { return range.name == name; }));
}

// The start of a port's only range, for a port the parport folder does not
// list. Where base-addr is there it alone says which register is the data
// register; with two ranges and no base-addr, nothing does.
bool sole_range_starts_at(const PortInventory& inventory, const IoRange& range, uint16_t address) {
    return range.first == address && !named_port_is_known(inventory, range.name) &&
           ranges_named(inventory, range.name) == 1;
}

}  // namespace

bool kernel_lists_port_at(const PortInventory& inventory, uint16_t address) {
    if (port_at_address(inventory, address) != nullptr) {
        return true;
    }
    return std::any_of(
        inventory.io_ranges.begin(), inventory.io_ranges.end(),
        [&](const IoRange& range) { return sole_range_starts_at(inventory, range, address); });
}

std::string module_of_device(const std::string& device) {
    const size_t end = device.find_last_not_of("0123456789");
    return end == std::string::npos ? device : device.substr(0, end + 1);
}

std::string parport_device_path(const KnownPort& port) {
    return "/dev/parport" + std::to_string(port.number);
}
