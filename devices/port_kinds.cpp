// The real ports' kinds and nothing: auto, /dev/parportN, io, none. What the
// kernel knows of the ports is read under a root that tests point at a fake tree.
#include "devices/port_kinds.h"

#include "common/program_name.h"
#include "ports/direct_io_port.h"
#include "ports/parport_inventory.h"
#include "ports/port_device.h"
#include "ports/port_list.h"
#include "ports/port_messages.h"
#include "ports/ppdev_port.h"
#include "sound/sound_list.h"
#include "sound/sound_server.h"

namespace {

// Shared by the inventory reads and the ppdev calls, so that both look at the same tree.
std::string inventory_root = "/";

// The digit's value, 0 to 15, or -1 for any other character; io_address_of relies on the negative
// result to reject the text.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Read anew on each call, so two calls can differ if the kernel's ports change in between.
PortInventory port_inventory() {
    return read_port_inventory(inventory_root, this_process_identity());
}

OwnedPortDevice open_ppdev(const std::string& path, const PortFailureCalls& failure,
                           OpenedDevice& opened, std::string& error) {
    // The driver's calls, with the tree in use for naming who holds a port.
    PpdevCalls ppdev_calls = linux_ppdev_calls;
    // The pointer leads into inventory_root's own storage, so it holds only until
    // set_port_inventory_root assigns the string again.
    ppdev_calls.system_root = inventory_root.c_str();
    const PortInventory inventory = port_inventory();
    const KnownPort* known = port_numbered(inventory, parport_number_of(path));
    // Path and address are filled in before the open is tried, so that an error line can still
    // name the port auto found. A port the inventory lacks gets address 0, which ppdev_title
    // leaves out.
    opened.found_path = path;
    opened.address = known != nullptr ? known->base : 0;
    return open_ppdev_port(path, ppdev_calls, failure, error);
}

void open_automatic(const DeviceChoice&, const EnvironmentSettings&, uint16_t port,
                    const PortFailureCalls& failure, OpenedDevice& opened, std::string& error) {
    const PortInventory inventory = port_inventory();
    const KnownPort* known = port_at_address(inventory, port);
    // No port at the address is not an error: error stays empty and the device null. The empty
    // found_path is what automatic_title and automatic_status later go by, so it must not be set
    // here.
    if (known == nullptr) {
        opened.address = port;
        opened.no_port_line =
            no_port_at_line(inventory, port, sound_device_offered(sound_library().playback_pcms()));
        return;
    }
    opened.device = open_ppdev(parport_device_path(*known), failure, opened, error);
}

void open_named_ppdev(const DeviceChoice& choice, const EnvironmentSettings&, uint16_t,
                      const PortFailureCalls& failure, OpenedDevice& opened, std::string& error) {
    // The argument is already the full path, since a row with a number passes on the whole value.
    opened.device = open_ppdev(choice.argument, failure, opened, error);
}

// Plain io writes at the command line's address even where the kernel knows no
// port (one without a driver is still a port), and says so at exit.
void open_direct_io(const DeviceChoice& choice, const EnvironmentSettings&, uint16_t port,
                    const PortFailureCalls&, OpenedDevice& opened, std::string& error) {
    // An address of 0 stands for plain io, so "io" with port 0x378 opens 0x378, while "io:0x3bc"
    // opens 0x3bc whatever the port is.
    const uint16_t address = io_address_of(choice.argument);
    opened.address = address != 0 ? address : port;
    opened.no_port_line = unknown_io_port_line(port_inventory(), opened.address);
    opened.device = open_direct_io_port(opened.address, linux_direct_io_calls, error);
}

// io:0xADDR only at an address where the kernel lists a port.
std::string direct_io_refusal(const DeviceChoice& choice) {
    // Plain io gives 0 and passes unchecked, since it may write where the kernel lists no port.
    const uint16_t address = io_address_of(choice.argument);
    return address == 0 ? "" : io_address_refusal(port_inventory(), address);
}

std::string io_argument_error(const std::string& argument) {
    // Called only for an argument written after "io:", so 0 here means bad text, not plain io.
    // "io:" with nothing after it and "io:0x0" are refused too.
    return io_address_of(argument) != 0
               ? ""
               : std::string(
                     "not an I/O address (use io:0xADDR, the port's address in "
                     "hexadecimal, as ") +
                     program_name_as_typed() + " --ports lists it)";
}

// Leaving the device null and the error empty is how this kind opens successfully with no output.
void open_nothing(const DeviceChoice&, const EnvironmentSettings&, uint16_t,
                  const PortFailureCalls&, OpenedDevice&, std::string&) {}

std::string ppdev_title(const DeviceChoice&, const OpenedDevice& opened) {
    if (opened.address == 0) {
        return "lptgen: via " + opened.found_path;
    }
    return "lptgen: " + port_address_text(opened.address) + " via " + opened.found_path;
}

std::string automatic_title(const DeviceChoice& choice, const OpenedDevice& opened) {
    // An empty path means the search found no port; a port that was found has its path set, so the
    // ppdev title fits it.
    if (opened.found_path.empty()) {
        return "lptgen: no port at " + port_address_text(opened.address) + ", nothing is output";
    }
    return ppdev_title(choice, opened);
}

// The choice that found no port: the screen says so, and what to do.
OutputStatus automatic_status(const OpenedDevice& opened, const PortDevice*) {
    return opened.found_path.empty() ? OutputStatus::no_port : OutputStatus::normal;
}

std::string direct_io_title(const DeviceChoice&, const OpenedDevice& opened) {
    return "lptgen: " + port_address_text(opened.address) + " by direct I/O";
}

std::string nothing_title(const DeviceChoice&, const OpenedDevice&) {
    return "lptgen: output off (LPTGEN_PORT=none)";
}

// The ports the kernel knows, each with the setting that reaches it.
std::string ports_listing() {
    return port_list_text(port_inventory(), sound_device_offered(sound_library().playback_pcms()));
}

}  // namespace

const DeviceKind automatic_kind = {
    .word = "auto", .open = open_automatic, .title = automatic_title, .status = automatic_status};
// The word is a path prefix: the digits that follow it complete the device path.
const DeviceKind ppdev_kind = {.word = "/dev/parport",
                               .argument = DeviceArgument::number,
                               .argument_name = "N",
                               .open = open_named_ppdev,
                               .title = ppdev_title,
                               .listing = ports_listing};
// The argument is checked in two steps: argument_error judges its form when the row is chosen, and
// refusal then asks the inventory whether a port is at that address.
const DeviceKind direct_io_kind = {.word = "io",
                                   .argument = DeviceArgument::optional,
                                   .argument_name = "0xADDR",
                                   .argument_error = io_argument_error,
                                   .refusal = direct_io_refusal,
                                   .open = open_direct_io,
                                   .title = direct_io_title};
const DeviceKind nothing_kind = {.word = "none", .open = open_nothing, .title = nothing_title};

uint16_t io_address_of(const std::string& argument) {
    // Three to six characters leave one to four digits after "0x", so the value is at most 0xffff
    // and the cast at the end loses nothing.
    if (argument.size() < 3 || argument.size() > 6 || argument[0] != '0' ||
        (argument[1] != 'x' && argument[1] != 'X')) {
        return 0;
    }
    unsigned address = 0;
    for (size_t k = 2; k < argument.size(); ++k) {
        const int digit = hex_digit(argument[k]);
        if (digit < 0) {
            return 0;
        }
        // For "0x3bc" the address goes 3, then 3 * 16 + 11 = 59, then 59 * 16 + 12 = 956, which is
        // 0x3bc.
        address = address * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<uint16_t>(address);
}

// The text is copied, so root need not outlive the call, but it must not be null. Set it before a
// device is opened or the ports are listed, as each reads the tree in use at that moment.
void set_port_inventory_root(const char* root) {
    inventory_root = root;
}
