/*
 * Checks the exact wording of the messages that tell a user which parallel ports the PC has, why a
 * device could not be opened and who holds a port. The helpers build a PortInventory by hand, so
 * the ports, nodes and user ids in a test come from its own data and not from the PC it runs on. A
 * test hands that inventory to a message function and compares the whole returned text. The texts
 * carry shell commands and LPTGEN_PORT settings for the user to copy, so a change of wording has
 * to be made here as well.
 */
#include "ports/port_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The third member holds the groups of this login and the fourth those the user has been put in,
// as the "joined, not logged in again" case shows by giving 7 in the fourth alone. Group 24 is not
// the 7 that known() puts on its nodes, so this user is outside the device's group.
const UserIdentity A_USER = {1000, 1000, {24}, {24}};

// With node false the kernel lists the port but has no /dev entry for it, which the messages put
// down to ppdev not being loaded. The node is root's with group 7, lp, and mode 0660, so
// membership of lp is what opens it.
KnownPort known(int number, uint16_t base, bool node = true) {
    KnownPort port;
    port.number = number;
    port.base = base;
    port.node = {node, 0, 7, 0660, "root", "lp"};
    return port;
}

PortInventory with_ports(std::vector<KnownPort> ports) {
    PortInventory inventory;
    inventory.parport_loaded = true;
    inventory.ports = std::move(ports);
    inventory.user = A_USER;
    return inventory;
}

// Differs from with_ports({}) in that parport_loaded is not set, and the expected texts keep the
// two apart: "no port driver" here, "no port driver for it" there.
PortInventory nothing_at_all() {
    return PortInventory{};
}

// The adapter goes into usb_printers and leaves ports empty, so the message must still say that no
// port is known and then explain why the adapter does not help.
PortInventory only_a_usb_adapter() {
    PortInventory inventory;
    inventory.usb_printers = {{"/dev/usb/lp0", "IEEE-1284 Controller"}};
    return inventory;
}

struct LineCase {
    const char* name;
    PortInventory inventory;
    uint16_t address;
    std::string line;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LineCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

// The result becomes part of the test's name, which GoogleTest requires to be unique in the suite
// and free of spaces and punctuation; hence the run-together names of the cases.
std::string case_name(const testing::TestParamInfo<LineCase>& info) {
    return info.param.name;
}

// What auto says at exit when no port is at the chosen address.
class NoPortAt : public testing::TestWithParam<LineCase> {};

TEST_P(NoPortAt, NamesThePortsThereAndTheSettingForEach) {
    // The last argument says whether there is a sound device to play on. With true, the lines for
    // a PC without a port offer LPTGEN_PORT=audio before the recording; with false the audio part
    // goes.
    EXPECT_EQ(no_port_at_line(GetParam().inventory, GetParam().address, true), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Inventories, NoPortAt,
    testing::Values(
        LineCase{"OnePortAt3bc", with_ports({known(0, 0x3bc)}), 0x378,
                 "no parallel port at 0x378; the PC has parport0 at 0x3bc: "
                 "LPTGEN_PORT=/dev/parport0"},
        LineCase{"ACardAndTheBoardsPort", with_ports({known(0, 0x3bc), known(1, 0xd010)}), 0x278,
                 "no parallel port at 0x278; the PC has parport0 at 0x3bc: "
                 "LPTGEN_PORT=/dev/parport0, parport1 at 0xd010: LPTGEN_PORT=/dev/parport1"},
        LineCase{"PortsWithoutPpdev", with_ports({known(0, 0xd010, false)}), 0x378,
                 "no parallel port at 0x378; the PC has parport0 at 0xd010: "
                 "LPTGEN_PORT=/dev/parport0, once ppdev is loaded: sudo modprobe ppdev"},
        LineCase{"NoPortAtAll", nothing_at_all(), 0x378,
                 "no parallel port at 0x378: the kernel knows no parallel port (no port driver, "
                 "or no port: sudo modprobe parport_pc); without a port, play it on the sound "
                 "card: LPTGEN_PORT=audio lptgen, or record it: LPTGEN_PORT=wav:signal.wav "
                 "lptgen"},
        LineCase{"ParportLoadedButNoPort", with_ports({}), 0x378,
                 "no parallel port at 0x378: the kernel knows no parallel port (no port driver "
                 "for it, or no port: sudo modprobe parport_pc); without a port, play it on the "
                 "sound card: LPTGEN_PORT=audio lptgen, or record it: LPTGEN_PORT=wav:signal.wav "
                 "lptgen"},
        LineCase{"OnlyAUsbAdapter", only_a_usb_adapter(), 0x378,
                 "no parallel port at 0x378: the kernel knows no parallel port (no port driver, "
                 "or no port: sudo modprobe parport_pc); /dev/usb/lp0 (IEEE-1284 Controller) is a "
                 "USB printer adapter, which cannot drive a ladder; without a port, play it on "
                 "the sound card: LPTGEN_PORT=audio lptgen, or record it: "
                 "LPTGEN_PORT=wav:signal.wav lptgen"}),
    case_name);

// Where ALSA offers no device to play on, a recording is the way without a port.
TEST(PortMessages, WithoutASoundDeviceOnlyTheRecordingIsOffered) {
    EXPECT_EQ(no_port_at_line(nothing_at_all(), 0x378, false),
              "no parallel port at 0x378: the kernel knows no parallel port (no port driver, or no "
              "port: sudo modprobe parport_pc); without a port, record the signal: "
              "LPTGEN_PORT=wav:signal.wav lptgen");
}

// Direct I/O: a refusal of io:0xADDR where the kernel lists no port, and plain
// io's word at exit; both empty where a port is known.
TEST(PortMessages, DirectIoOnlyAtAPortTheKernelLists) {
    // The two addresses are known from different sources: 0x3bc from the port list, 0xd010 from an
    // I/O range alone. Either is enough to avoid a refusal, while 0x80 is in neither and gets the
    // text. The advice names parport0 and its io: setting, and leaves out the port known from its
    // range.
    PortInventory inventory = with_ports({known(0, 0x3bc)});
    inventory.io_ranges = {{0xd010, 0xd017, "parport1"}};
    EXPECT_EQ(io_address_refusal(inventory, 0x3bc), "");
    EXPECT_EQ(io_address_refusal(inventory, 0xd010), "") << "listed in /proc/ioports";
    EXPECT_EQ(io_address_refusal(inventory, 0x80),
              "the kernel knows no parallel port at 0x80, and a write to an address that is no "
              "port's can hit anything; the PC has parport0 at 0x3bc: LPTGEN_PORT=io:0x3bc");
    EXPECT_EQ(unknown_io_port_line(inventory, 0x3bc), "");
    EXPECT_EQ(unknown_io_port_line(inventory, 0x378),
              "the kernel knows no parallel port at 0x378: the writes went there by direct I/O "
              "unchecked; the PC has parport0 at 0x3bc: LPTGEN_PORT=io:0x3bc");
    EXPECT_EQ(unknown_io_port_line(nothing_at_all(), 0x378),
              "the kernel knows no parallel port at 0x378: the writes went there by direct I/O "
              "unchecked; the kernel knows no parallel port (no port driver, or no port: sudo "
              "modprobe parport_pc)");
}

TEST(PortMessages, AMissingDeviceNamesWhatIsThereInstead) {
    EXPECT_EQ(missing_device_text(with_ports({known(0, 0x3bc)}), "/dev/parport1"),
              "no such parallel port; the PC has parport0 at 0x3bc: LPTGEN_PORT=/dev/parport0");
    // The device asked for is in the inventory and just its node is absent, so the advice is to
    // load ppdev rather than to choose another port.
    EXPECT_EQ(missing_device_text(with_ports({known(0, 0x378, false)}), "/dev/parport0"),
              "not there: the kernel has parport0 at 0x378, but ppdev is not loaded: sudo "
              "modprobe ppdev");
    EXPECT_EQ(missing_device_text(nothing_at_all(), "/dev/parport0"),
              "no such parallel port: the kernel knows no parallel port (no port driver, or no "
              "port: sudo modprobe parport_pc)");
}

TEST(PortMessages, ThePermissionFixFitsTheNode) {
    KnownPort root_only = known(0, 0x378);
    // With mode 0600 and group root, joining lp would not help by itself, so the expected fix
    // changes the node's group and mode first and adds the membership after that.
    root_only.node = {true, 0, 0, 0600, "root", "root"};
    const struct {
        const char* name;
        KnownPort port;
        UserIdentity user;
        std::string fix;
    } cases[] = {
        {"outside lp", known(0, 0x378), A_USER,
         "join the lp group: sudo usermod -aG lp $USER, then log in again"},
        {"joined, not logged in again",
         known(0, 0x378),
         {1000, 1000, {}, {7}},
         "you are in the lp group, but this login is not yet: log out and in again"},
        {"root's alone", root_only, A_USER,
         "the device is root:root 0600, so give it to the lp group: sudo chgrp lp /dev/parport0 "
         "&& sudo chmod 660 /dev/parport0, and join the lp group: sudo usermod -aG lp $USER, "
         "then log in again"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(open_fix(c.port, c.user), c.fix) << c.name;
    }
    // permission_text is given a path instead of a port: it finds parport0 in the inventory and
    // puts the fix for it in brackets after "permission denied".
    EXPECT_EQ(permission_text(with_ports({known(0, 0x378)}), "/dev/parport0"),
              "permission denied (join the lp group: sudo usermod -aG lp $USER, then log in "
              "again)");
}

// A name starting with ppdev stands for some program's open device, so it gives another_program
// with no module to unload. Any driver beside it wins: {"lp", "ppdev1"} gives lp. The module is
// the device name without its number, so plip0 gives plip, and the words add the device name where
// the two differ.
TEST(PortMessages, TheHolderIsTheFirstDriverThatIsNotPpdev) {
    const struct {
        std::vector<std::string> devices;
        HolderKind kind;
        const char* module;
        const char* words;
    } cases[] = {
        {{}, HolderKind::nobody, "", ""},
        {{"ppdev0"}, HolderKind::another_program, "", ""},
        {{"lp", "ppdev1"}, HolderKind::driver, "lp", "lp"},
        {{"plip0"}, HolderKind::driver, "plip", "plip (device plip0)"},
    };
    for (const auto& c : cases) {
        KnownPort port = known(0, 0x378);
        port.devices = c.devices;
        const PortHolder holder = port_holder(port);
        EXPECT_EQ(holder.kind, c.kind) << c.words;
        EXPECT_EQ(holder.module, c.module);
        EXPECT_EQ(holder.words, c.words);
    }
}

}  // namespace
