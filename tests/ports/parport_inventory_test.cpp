/*
 * Checks what the port inventory makes of a system root: parallel ports with their addresses and
 * holders, I/O ranges, USB printer adapters and who may open a node. Most tests build a temporary
 * tree, read it once with read_tree and then query the result by address or number. The inventory
 * is a snapshot, so a test that changes the tree has to read it again. The last two tests need no
 * tree and call the helpers for permissions and paths directly.
 */
#include "ports/parport_inventory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_port_tree.h"

namespace {

// User 0 in group 0, then the groups of this login and the groups in the database, both empty.
const UserIdentity ROOT = {0, 0, {}, {}};

PortInventory read_tree(const FakePortTree& tree, const UserIdentity& user = ROOT) {
    return read_port_inventory(tree.root().string(), user);
}

TEST(PortInventory, TwoPortsNumberedInReverseAreFoundByAddress) {
    FakePortTree tree("inventory_reverse");
    tree.add_port(0, 0x278);
    tree.add_port(1, 0x378, "PCSPP,TRISTATE,EPP");
    tree.add_node(0);
    tree.add_node(1);
    const PortInventory inventory = read_tree(tree);
    EXPECT_TRUE(inventory.parport_loaded);
    ASSERT_EQ(inventory.ports.size(), 2u);
    const KnownPort* first = port_at_address(inventory, 0x378);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->number, 1);
    // add_port writes the second address as base + 0x400: 0x378 + 0x400 = 0x778.
    EXPECT_EQ(first->base_hi, 0x778);
    EXPECT_EQ(first->modes, "PCSPP,TRISTATE,EPP");
    EXPECT_TRUE(first->node.exists);
    // Permission bits only, without the file type; add_node sets them with chmod, so the umask
    // cannot alter them.
    EXPECT_EQ(first->node.mode, 0660u);
    EXPECT_EQ(port_at_address(inventory, 0x278)->number, 0);
    EXPECT_EQ(port_at_address(inventory, 0x3bc), nullptr);
    // Built from the number, so the path names the real /dev and not the temporary root.
    EXPECT_EQ(parport_device_path(*first), "/dev/parport1");
}

TEST(PortInventory, LowestNumberWinsAndOddEntriesAreIgnored) {
    FakePortTree tree("inventory_odd");
    // Added as 10 before 2, and "parport10" also sorts before "parport2" as text, so only an order
    // by number puts 2 first.
    tree.add_port(10, 0x378);
    tree.add_port(2, 0x378);
    // A good address (888 is 0x378) under a name without a number: the entry is dropped, while 3
    // and 4 stay listed with base 0.
    tree.write("proc/sys/dev/parport/parportx/base-addr", "888\n");
    tree.write("proc/sys/dev/parport/parport3/base-addr", "garbage\n");
    // Above 65535; cut to 16 bits it would pass for port 4464.
    tree.write("proc/sys/dev/parport/parport4/base-addr", "70000\t0\n");
    const PortInventory inventory = read_tree(tree);
    ASSERT_EQ(inventory.ports.size(), 4u) << "parport2, 3, 4 and 10, in order";
    EXPECT_EQ(inventory.ports.front().number, 2);
    EXPECT_EQ(inventory.ports.back().number, 10);
    EXPECT_EQ(port_at_address(inventory, 0x378)->number, 2);
    EXPECT_EQ(port_numbered(inventory, 3)->base, 0) << "an unreadable address is none";
    EXPECT_EQ(port_numbered(inventory, 4)->base, 0) << "outside the I/O space";
    EXPECT_FALSE(port_numbered(inventory, 2)->node.exists) << "no ppdev: no /dev/parport2";
}

TEST(PortInventory, NoDriverNoPortsNoAdapters) {
    FakePortTree tree("inventory_empty");
    PortInventory inventory = read_tree(tree);
    EXPECT_FALSE(inventory.parport_loaded);
    EXPECT_TRUE(inventory.ports.empty());
    EXPECT_TRUE(inventory.usb_printers.empty());
    // Creates only the "default" folder, so the driver counts as loaded even with no port.
    tree.load_parport();
    inventory = read_tree(tree);
    EXPECT_TRUE(inventory.parport_loaded);
    EXPECT_TRUE(inventory.ports.empty());
}

TEST(PortInventory, RegisteredDevicesShowWhoHoldsThePort) {
    FakePortTree tree("inventory_held");
    tree.add_port(0, 0x378);
    tree.register_device(0, "ppdev0");
    tree.register_device(0, "lp");
    tree.register_device(0, "x\033]2;y\007");  // a driver's name is outside text
    // Sorted by name, not by order of registration; the escape and bell bytes each become "?", and
    // the "active" file that add_port makes is not a device.
    EXPECT_EQ(read_tree(tree).ports[0].devices,
              (std::vector<std::string>{"lp", "ppdev0", "x?]2;y?"}));
    // The instance number is cut off to get the module; a name without one stays as it is.
    EXPECT_EQ(module_of_device("ppdev0"), "ppdev");
    EXPECT_EQ(module_of_device("lp"), "lp");
}

// Only a port's data register may be written by direct I/O: a port's base, or
// the one range of a parallel port that has no base-addr, never its ECP registers.
TEST(PortInventory, OnlyAPortsBaseCountsAsAPortAddress) {
    FakePortTree tree("inventory_ioports");
    tree.add_port(0, 0x378);
    tree.write("proc/ioports",
               "0000-0cf7 : PCI Bus 0000:00\n"
               "  0080-008f : dma page reg\n"
               "  0378-037a : parport0\n"
               "  0778-077a : parport0\n"
               "d000-dfff : PCI Bus 0000:03\n"
               "  d010-d017 : parport1\n"
               "  d018-d01f : 0000:03:00.0\n");
    const PortInventory inventory = read_tree(tree);
    // 0x378 comes from base-addr and 0xd010 from parport1's single range. 0x379 lies inside a
    // parport range but is not its start, and 0xd018 starts a range of another device.
    const struct {
        uint16_t address;
        bool listed;
    } cases[] = {{0x378, true}, {0xd010, true},  {0x778, false},
                 {0x80, false}, {0xd018, false}, {0x379, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(kernel_lists_port_at(inventory, c.address), c.listed) << std::hex << c.address;
    }
}

// A PCI card whose ECP registers lie below its base: /proc/ioports lists them
// first. Only the data register, the first field of base-addr, is a port's
// address; a port with two ranges and no base-addr gives none.
TEST(PortInventory, EcpRegistersListedFirstAreNoPortAddress) {
    FakePortTree tree("inventory_ecp_first");
    tree.write("proc/sys/dev/parport/parport1/base-addr", "53264\t53248\n");  // d010, d000
    tree.write("proc/ioports",
               "d000-dfff : PCI Bus 0000:03\n"
               "  d000-d007 : parport1\n"
               "  d010-d017 : parport1\n"
               "e000-efff : PCI Bus 0000:04\n"
               "  e000-e007 : parport2\n"
               "  e010-e017 : parport2\n");
    const PortInventory inventory = read_tree(tree);
    // base-addr settles parport1 on d010 although d000 is listed first. For parport2 nothing tells
    // which range holds the data register, so both are refused.
    const struct {
        uint16_t address;
        bool listed;
    } cases[] = {{0xd010, true}, {0xd000, false}, {0xe000, false}, {0xe010, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(kernel_lists_port_at(inventory, c.address), c.listed) << std::hex << c.address;
    }
}

// A user who is not root reads /proc/ioports with every address 0.
TEST(PortInventory, HiddenIoportsAddressesSayNothing) {
    FakePortTree tree("inventory_hidden");
    tree.write("proc/ioports", "0000-0000 : PCI Bus 0000:00\n  0000-0000 : parport0\n");
    const PortInventory inventory = read_tree(tree);
    // If kept, the range 0000-0000 would make address 0 a port, though a base of 0 stands for no
    // address.
    EXPECT_TRUE(inventory.io_ranges.empty());
    EXPECT_FALSE(kernel_lists_port_at(inventory, 0));
}

TEST(PortInventory, UsbPrinterAdaptersAreNamed) {
    FakePortTree tree("inventory_usb");
    tree.add_usb_printer(0, "IEEE-1284 Controller");
    // Shares the folder with lp0 but is no printer, so the count below stays at one.
    tree.write("dev/usb/hiddev0", "");
    const PortInventory inventory = read_tree(tree);
    ASSERT_EQ(inventory.usb_printers.size(), 1u);
    EXPECT_EQ(inventory.usb_printers[0].path, "/dev/usb/lp0");
    // The text lies in the parent of the interface folder that the "device" link points to, and
    // comes back without its line end.
    EXPECT_EQ(inventory.usb_printers[0].product, "IEEE-1284 Controller");
}

TEST(PortInventory, WhoMayOpenANodeByItsBits) {
    // Owner 0, group 7: the 7 is what the users' group lists below are matched against.
    const DeviceNode lp_node{true, 0, 7, 0660, "root", "lp"};
    const DeviceNode root_only{true, 0, 0, 0600, "root", "root"};
    // With mode 0660, group 7 opens the node as the user's own group or as a group of this login.
    // Present only in the last list, the database's, it does not count, because a process keeps
    // the groups it got at login.
    const struct {
        const char* who;
        DeviceNode node;
        UserIdentity user;
        bool may;
    } cases[] = {
        {"root, whatever the bits", root_only, ROOT, true},
        {"a user in lp", lp_node, {1000, 1000, {7}, {7}}, true},
        {"a user whose own group is lp", lp_node, {1000, 7, {}, {}}, true},
        {"a user outside lp", lp_node, {1000, 1000, {24}, {24}}, false},
        {"in lp in the database, not in this login", lp_node, {1000, 1000, {}, {7}}, false},
        {"the owner, with owner bits",
         {true, 1000, 0, 0600, "user", "root"},
         {1000, 1000, {}, {}},
         true},
        {"others, with others' bits", {true, 0, 7, 0666, "root", "lp"}, {1000, 1000, {}, {}}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(may_open_node(c.node, c.user), c.may) << c.who;
    }
}

// -1 means no parport number: the digits are missing, are not digits, or the path is another
// device's.
TEST(PortInventory, DevicePathsAreParportNumbers) {
    EXPECT_EQ(parport_number_of("/dev/parport0"), 0);
    EXPECT_EQ(parport_number_of("/dev/parport12"), 12);
    EXPECT_EQ(parport_number_of("/dev/parport"), -1);
    EXPECT_EQ(parport_number_of("/dev/parportx"), -1);
    EXPECT_EQ(parport_number_of("/dev/usb/lp0"), -1);
}

}  // namespace
