/*
 * Checks how opening a direct I/O port fails and where its writes go, with the kernel replaced by
 * fake calls that return a preset grant result and record each port and value. The tests share
 * these globals, so each sets what it needs before it opens.
 */
#include "ports/direct_io_port.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ports/port_device.h"

namespace {

int grant_result = 0;
std::vector<std::pair<uint16_t, uint8_t>> outs;
// The process id in the name keeps test runs going on at the same time apart.
std::string lockdown_path =
    (std::filesystem::temp_directory_path() / ("lptgen_lockdown_" + std::to_string(getpid())))
        .string();

// Keeps a raw pointer into lockdown_path, so that string must be defined above and stay
// unmodified.
const DirectIoCalls fake_calls = {[](uint16_t) { return grant_result; },
                                  [](uint16_t port, uint8_t value) {
                                      outs.push_back({port, value});
                                  },
                                  lockdown_path.c_str()};

struct GrantCase {
    int result;
    const char* lockdown;  // null: no lockdown file
    const char* line;
};

// The brackets mark the active mode: -EPERM with [integrity] blames the lockdown, while [none] or
// no file blames the missing capability.
const GrantCase grant_cases[] = {
    {-EPERM, "none [integrity] confidentiality\n",
     "direct port I/O at 0x378 is refused: the kernel is locked down (integrity)"},
    {-EPERM, "[none] integrity confidentiality\n",
     "direct port I/O at 0x378 needs CAP_SYS_RAWIO (run it as root)"},
    {-EPERM, nullptr, "direct port I/O at 0x378 needs CAP_SYS_RAWIO (run it as root)"},
    {-EOPNOTSUPP, nullptr, "direct port I/O needs an x86 PC"},
    {-ENOSYS, nullptr,
     "direct port I/O at 0x378 is not available: the kernel was built without "
     "I/O port permission support (use /dev/parportN through ppdev)"},
    {-EINVAL, nullptr, "direct port I/O at 0x378 failed: Invalid argument"},
};

TEST(DirectIoPort, RefusalsNameTheReason) {
    for (const GrantCase& c : grant_cases) {
        std::filesystem::remove(lockdown_path);
        if (c.lockdown != nullptr) {
            // The temporary stream closes at the end of this statement, so the text is in the file
            // before the open below.
            std::ofstream(lockdown_path) << c.lockdown;
        }
        grant_result = c.result;
        std::string error;
        EXPECT_EQ(open_direct_io_port(0x378, fake_calls, error), nullptr);
        EXPECT_EQ(error, c.line);
    }
    std::filesystem::remove(lockdown_path);
}

TEST(DirectIoPort, WritesGoOutAtTheGrantedAddress) {
    grant_result = 0;
    outs.clear();
    std::string error;
    const OwnedPortDevice device = open_direct_io_port(0x278, fake_calls, error);
    ASSERT_NE(device, nullptr);
    device->write_data(28);
    device->write_data(30);
    // Comparing whole vectors also catches a wrong order or an extra write during the open.
    EXPECT_EQ(outs, (std::vector<std::pair<uint16_t, uint8_t>>{{0x278, 28}, {0x278, 30}}));
}

}  // namespace
