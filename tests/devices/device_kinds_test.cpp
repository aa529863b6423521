/*
 * Checks the table that maps each kind of output to its row of calls. One test looks up the kinds
 * and requires an open and a title call in each row; the other calls the title through the row, as
 * a caller that knows only the kind would. No device is opened: the OpenedDevice is filled in by
 * hand.
 */
#include "devices/device_kinds.h"

#include <gtest/gtest.h>

#include "settings/setting_parsers.h"

namespace {

// Every choice LPTGEN_PORT can make has its row.
TEST(DeviceKinds, EveryChoiceHasARow) {
    for (PortKind kind : {PortKind::automatic, PortKind::ppdev, PortKind::direct_io, PortKind::wav,
                          PortKind::audio, PortKind::none}) {
        const DeviceKind* row = find_device_kind(kind);
        // Stops the test here on a missing row, since the lines below read through the pointer.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->kind, kind);
        EXPECT_NE(row->open, nullptr);
        EXPECT_NE(row->title, nullptr);
    }
}

// The title names the port's real address, not the one the command line chose.
TEST(DeviceKinds, TitleNamesThePortsRealAddress) {
    const struct {
        PortChoice choice;
        uint16_t address;
        const char* device;
        // For automatic, the found path decides: with /dev/parport1 the title says "via", with an
        // empty one "no port". A ppdev address of 0 is left out of the title, and none shows no
        // address at all.
        const char* title;
    } cases[] = {
        {{PortKind::ppdev, "/dev/parport0", ""},
         0x3bc,
         "/dev/parport0",
         "lptgen: 0x3bc via /dev/parport0"},
        {{PortKind::automatic, "", ""}, 0x378, "/dev/parport1", "lptgen: 0x378 via /dev/parport1"},
        {{PortKind::automatic, "", ""}, 0x278, "", "lptgen: no port at 0x278, nothing is output"},
        {{PortKind::direct_io, "", "", 0xd010}, 0xd010, "", "lptgen: 0xd010 by direct I/O"},
        {{PortKind::ppdev, "/dev/parport3", ""}, 0, "/dev/parport3", "lptgen: via /dev/parport3"},
        {{PortKind::wav, "a.wav", ""}, 0x278, "", "lptgen: 0x278 recording to a.wav"},
        {{PortKind::audio, "hw:1", ""}, 0x378, "", "lptgen: 0x378 playing on sound device hw:1"},
        {{PortKind::none, "", ""}, 0, "", "lptgen: output off (LPTGEN_PORT=none)"},
    };
    for (const auto& c : cases) {
        OpenedDevice opened;
        opened.address = c.address;
        opened.found_path = c.device;
        EXPECT_EQ(find_device_kind(c.choice.kind)->title(c.choice, opened), c.title);
    }
}

}  // namespace
