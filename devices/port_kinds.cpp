// The real ports' kinds and nothing: auto, /dev/parportN, io, none. What the
// kernel knows of the ports is read under a root that tests point at a fake tree.
#include "devices/port_kinds.h"

#include "ports/direct_io_port.h"
#include "ports/parport_inventory.h"
#include "ports/port_device.h"
#include "ports/port_messages.h"
#include "ports/ppdev_port.h"
#include "sound/sound_list.h"

namespace {

std::string inventory_root = "/";
// The driver's calls, with the tree in use for naming who holds a port.
PpdevCalls ppdev_calls = linux_ppdev_calls;

PortInventory port_inventory() {
    return read_port_inventory(inventory_root, this_process_identity());
}

const PortDevice* open_ppdev(const std::string& path, const PortFailureCalls& failure,
                             OpenedDevice& opened, std::string& error) {
    ppdev_calls = linux_ppdev_calls;
    ppdev_calls.system_root = inventory_root.c_str();
    const PortInventory inventory = port_inventory();
    const KnownPort* known = port_numbered(inventory, parport_number_of(path));
    opened.found_path = path;
    opened.address = known != nullptr ? known->base : 0;
    return open_ppdev_port(path, ppdev_calls, failure, error);
}

void open_automatic(const EnvironmentSettings&, uint16_t port, const PortFailureCalls& failure,
                    OpenedDevice& opened, std::string& error) {
    const PortInventory inventory = port_inventory();
    const KnownPort* known = port_at_address(inventory, port);
    if (known == nullptr) {
        opened.address = port;
        opened.no_port_line =
            no_port_at_line(inventory, port, sound_device_offered(sound_library().playback_pcms()));
        return;
    }
    opened.device = open_ppdev(parport_device_path(*known), failure, opened, error);
}

void open_named_ppdev(const EnvironmentSettings& settings, uint16_t,
                      const PortFailureCalls& failure, OpenedDevice& opened, std::string& error) {
    opened.device = open_ppdev(settings.port.path, failure, opened, error);
}

// Plain io writes at the command line's address even where the kernel knows no
// port (one without a driver is still a port), and says so at exit.
void open_direct_io(const EnvironmentSettings& settings, uint16_t port, const PortFailureCalls&,
                    OpenedDevice& opened, std::string& error) {
    const PortChoice& choice = settings.port;
    opened.address = choice.io_address != 0 ? choice.io_address : port;
    opened.no_port_line = unknown_io_port_line(port_inventory(), opened.address);
    opened.device = open_direct_io_port(opened.address, linux_direct_io_calls, error);
}

// io:0xADDR only at an address where the kernel lists a port.
std::string direct_io_refusal(const PortChoice& choice) {
    return choice.io_address == 0 ? "" : io_address_refusal(port_inventory(), choice.io_address);
}

void open_nothing(const EnvironmentSettings&, uint16_t, const PortFailureCalls&, OpenedDevice&,
                  std::string&) {}

std::string ppdev_title(const PortChoice&, const OpenedDevice& opened) {
    if (opened.address == 0) {
        return "lptgen: via " + opened.found_path;
    }
    return "lptgen: " + port_address_text(opened.address) + " via " + opened.found_path;
}

std::string automatic_title(const PortChoice& choice, const OpenedDevice& opened) {
    if (opened.found_path.empty()) {
        return "lptgen: no port at " + port_address_text(opened.address) + ", nothing is output";
    }
    return ppdev_title(choice, opened);
}

std::string direct_io_title(const PortChoice&, const OpenedDevice& opened) {
    return "lptgen: " + port_address_text(opened.address) + " by direct I/O";
}

std::string nothing_title(const PortChoice&, const OpenedDevice&) {
    return "lptgen: output off (LPTGEN_PORT=none)";
}

}  // namespace

const DeviceKind automatic_kind = {PortKind::automatic, nullptr, open_automatic, automatic_title,
                                   nullptr};
const DeviceKind ppdev_kind = {PortKind::ppdev, nullptr, open_named_ppdev, ppdev_title, nullptr};
const DeviceKind direct_io_kind = {PortKind::direct_io, direct_io_refusal, open_direct_io,
                                   direct_io_title, nullptr};
const DeviceKind nothing_kind = {PortKind::none, nullptr, open_nothing, nothing_title, nullptr};

void set_port_inventory_root(const char* root) {
    inventory_root = root;
}
