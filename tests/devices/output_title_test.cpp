/*
 * Checks the window title's wording as a plain function of the choice, the port's address and the
 * device path found, so no device is needed.
 */
#include "devices/output_title.h"

#include <gtest/gtest.h>

namespace {

// The title names the port's real address, not the one the command line chose.
TEST(OutputTitle, NamesThePortsRealAddress) {
    const struct {
        PortChoice choice;
        uint16_t address;
        const char* device;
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
    };
    // An empty path turns the automatic title into "no port at 0x278", while wav ignores it and
    // names its own file. Address 0 with /dev/parport3 gives "via" alone, without a number.
    for (const auto& c : cases) {
        EXPECT_EQ(output_title(c.choice, c.address, c.device), c.title);
    }
}

}  // namespace
