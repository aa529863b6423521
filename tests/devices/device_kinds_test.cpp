/*
 * Checks the table of device kinds from both ends: a setting built from each row's word must lead
 * back to that row, and the title a chosen kind gives must match the port as opened. No device is
 * opened here; the second test fills in an OpenedDevice by hand and hands it to the title call.
 */
#include "devices/device_kinds.h"

#include <gtest/gtest.h>

#include "devices/device_words.h"

namespace {

// Every row opens and titles its device, and its own word chooses it.
TEST(DeviceKinds, EveryRowIsChosenByItsWord) {
    for (const DeviceKind* row : device_kinds()) {
        EXPECT_NE(row->open, nullptr) << row->word;
        EXPECT_NE(row->title, nullptr) << row->word;
        const std::string word = row->word;
        // Builds the shortest setting the row should accept: a word W becomes W:x when an argument
        // is required, W0 when a number follows directly, and W alone otherwise.
        const std::string value = row->argument == DeviceArgument::required ? word + ":x"
                                  : row->argument == DeviceArgument::number ? word + "0"
                                                                            : word;
        EXPECT_EQ(choose_device(true, value).kind, row) << value;
    }
}

// The title names the port's real address, not the one the command line chose.
TEST(DeviceKinds, TitleNamesThePortsRealAddress) {
    const struct {
        const char* setting;  // nullptr: unset
        // With address 0 the /dev/parport3 title leaves the address out.
        uint16_t address;
        const char* device;
        const char* title;
    } cases[] = {
        {"/dev/parport0", 0x3bc, "/dev/parport0", "lptgen: 0x3bc via /dev/parport0"},
        {nullptr, 0x378, "/dev/parport1", "lptgen: 0x378 via /dev/parport1"},
        {"auto", 0x278, "", "lptgen: no port at 0x278, nothing is output"},
        {"io:0xd010", 0xd010, "", "lptgen: 0xd010 by direct I/O"},
        {"/dev/parport3", 0, "/dev/parport3", "lptgen: via /dev/parport3"},
        {"wav:a.wav", 0x278, "", "lptgen: 0x278 recording to a.wav"},
        {"audio:hw:1", 0x378, "", "lptgen: 0x378 playing on sound device hw:1"},
        {"none", 0, "", "lptgen: output off (LPTGEN_PORT=none)"},
    };
    for (const auto& c : cases) {
        const DeviceChoice choice = choose_device(c.setting != nullptr, c.setting ? c.setting : "");
        // Must stop here on null, since the title is called through this pointer.
        ASSERT_NE(choice.kind, nullptr) << c.title;
        OpenedDevice opened;
        opened.address = c.address;
        opened.found_path = c.device;
        EXPECT_EQ(choice.kind->title(choice, opened), c.title);
    }
}

}  // namespace
