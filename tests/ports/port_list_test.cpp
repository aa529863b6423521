/*
 * Builds a fake system tree, reads it into an inventory with read_port_inventory and compares the
 * listing that port_list_text makes of it. The first test compares the whole listing for three
 * ports and an adapter; the second covers an empty tree and then a port without a device file. An
 * inventory is a snapshot, so ports added to the tree later need a new read.
 */
#include "ports/port_list.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_port_tree.h"

namespace {

// The third field is the groups this login has, the fourth the groups on record; they differ after
// a user joins a group without logging in again.
const UserIdentity A_USER = {1000, 1000, {24}, {24}};

// A board's port held by lp, a card's port this user may not open, and a USB
// adapter, read from a fake tree as the kernel lays them out.
TEST(PortList, EachPortItsHolderItsPermissionAndTheLineToRun) {
    FakePortTree tree("port_list");
    tree.add_port(0, 0x278, "PCSPP,TRISTATE,COMPAT,ECP");
    tree.add_port(1, 0x378, "PCSPP");
    tree.add_port(2, 0xd010, "PCSPP,TRISTATE,EPP");
    tree.register_device(0, "lp");
    tree.add_node(0, 0666);
    tree.add_node(1, 0666);
    // Mode 0600 admits the owner alone, so this is the port that gives the refusal and its fix.
    tree.add_node(2, 0600);
    // The escape byte must come out as a question mark, or listing the adapter would clear the
    // terminal.
    tree.add_usb_printer(0, "IEEE-1284 \x1b[2JController");
    PortInventory inventory = read_port_inventory(tree.root().string(), A_USER);
    for (KnownPort& port : inventory.ports) {
        port.node.owner = "root";  // the fake tree's files are this test's user's
        port.node.group = port.number == 2 ? "root" : "lp";
        // Without this, a run by a user with uid 1000 could make A_USER the owner of the 0600
        // device.
        port.node.uid = 0;
    }
    // The address chooses the run line, not the port number: parport0 at 0x278 gets lptgen 2,
    // 0x378 gets plain lptgen, and 0xd010 needs its device named. The ECP registers are shown at
    // the base plus 0x400, so 0x278 gives 0x678, even for a port whose modes lack ECP.
    EXPECT_EQ(port_list_text(inventory, true),
              "Parallel ports the kernel knows:\n"
              "  parport0 at 0x278 (ECP registers at 0x678), modes PCSPP,TRISTATE,COMPAT,ECP\n"
              "    device: /dev/parport0 (root:lp 0666), you may open it\n"
              "    held by: the printer driver lp (free it with: sudo rmmod lp)\n"
              "    run: lptgen 2\n"
              "    or by direct I/O, as root: LPTGEN_PORT=io:0x278 lptgen\n"
              "  parport1 at 0x378 (ECP registers at 0x778), modes PCSPP\n"
              "    device: /dev/parport1 (root:lp 0666), you may open it\n"
              "    held by: no other driver or program\n"
              "    run: lptgen\n"
              "    or by direct I/O, as root: LPTGEN_PORT=io:0x378 lptgen\n"
              "  parport2 at 0xd010 (ECP registers at 0xd410), modes PCSPP,TRISTATE,EPP\n"
              "    device: /dev/parport2 (root:root 0600), you may not open it: the device is "
              "root:root 0600, so give it to the lp group: sudo chgrp lp /dev/parport2 && sudo "
              "chmod 660 /dev/parport2, and join the lp group: sudo usermod -aG lp $USER, then "
              "log in again\n"
              "    held by: no other driver or program\n"
              "    run: LPTGEN_PORT=/dev/parport2 lptgen\n"
              "    or by direct I/O, as root: LPTGEN_PORT=io:0xd010 lptgen\n"
              "USB printer adapters (they cannot drive a ladder: the usblp driver sends print "
              "data with the printer's handshake and cannot hold a chosen code on the data "
              "lines):\n"
              "  /dev/usb/lp0 (IEEE-1284 ?[2JController)\n");
}

// Without a port the sound card comes first where ALSA offers a device.
TEST(PortList, WithoutPortsItSaysWhyAndWhatElseRuns) {
    FakePortTree tree("port_list_none");
    const PortInventory none = read_port_inventory(tree.root().string(), A_USER);
    EXPECT_EQ(port_list_text(none, true),
              "Parallel ports the kernel knows:\n"
              "  none: the kernel knows no parallel port (no port driver, or no port: sudo "
              "modprobe parport_pc)\n"
              "Without a port, play it on the sound card: LPTGEN_PORT=audio lptgen, or record "
              "it: LPTGEN_PORT=wav:signal.wav lptgen\n");
    EXPECT_NE(port_list_text(none, false)
                  .find("Without a port, record the signal: LPTGEN_PORT=wav:signal.wav lptgen\n"),
              std::string::npos);
    // No add_node follows, so the port is known but has no device file, which is reported as ppdev
    // not loaded.
    tree.add_port(0, 0x3bc);
    EXPECT_NE(
        port_list_text(read_port_inventory(tree.root().string(), A_USER), true)
            .find("    device: no /dev/parport0 (ppdev is not loaded: sudo modprobe ppdev)\n"),
        std::string::npos);
}

}  // namespace
