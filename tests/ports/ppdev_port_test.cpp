/*
 * Drives the ppdev port through a scripted table of driver calls, so that opening, writing,
 * failing and closing can be checked without a parallel port. The scripted calls note what was
 * asked of them in file-wide vectors and fail where failing_call names them, while a folder under
 * the temporary directory plays the system root from which the error texts learn who holds the
 * port. A test opens the port, installs it as the device for port writes where it needs to, and
 * then compares the recorded calls, the codes or the message. The fixture clears this shared state
 * before a test and removes the folder after it.
 */
#include "ports/ppdev_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/program_state.h"
#include "console/keyboard.h"
#include "output/pc_ops.h"
#include "pc/exit_report.h"
#include "pc/pc_platform.h"
#include "ports/port_device.h"

namespace {

namespace fs = std::filesystem;

// The ppdev driver's calls, scripted: each records its name, and a chosen one fails.
// Their parport tree lists the devices registered on a port; it is empty unless a
// test makes it.
// The system root whose inventory names the ports in the messages.
const std::string fake_root =
    (fs::temp_directory_path() / ("lptgen_ppdev_" + std::to_string(getpid()))).string();
// Built from fake_root, so it must stay below it: objects in one source file are initialised in
// the order they are defined.
const fs::path fake_proc = fs::path(fake_root) / "proc/sys/dev/parport";
std::vector<std::string> calls_made;
std::vector<int> codes_written;
std::string failing_call;
int failing_errno = 0;

// Failure is reported as a negative errno, the form in which open_ppdev_port expects it from the
// table. The name is recorded before the outcome is chosen, so a failed call shows up in
// calls_made too.
int scripted(const char* name, int success) {
    calls_made.push_back(name);
    return failing_call == name ? -failing_errno : success;
}

// The last entry points into fake_root's own characters, so that string must be built before this
// table and must not change afterwards.
const PpdevCalls fake_calls = {
    [](const char*) { return scripted("open", 7); },
    [](int) { return scripted("exclusive", 0); },
    [](int) { return scripted("claim", 0); },
    [](int, uint8_t code) {
        // Writes go to their own list and not to calls_made, which keeps the order of opening and
        // closing calls easy to compare. The code is noted even when the write fails, so the list
        // counts attempts.
        codes_written.push_back(code);
        return failing_call == "write" ? -failing_errno : 0;
    },
    [](int) { return scripted("release", 0); },
    [](int) { calls_made.push_back("close"); },
    fake_root.c_str(),
};

class PpdevPort : public ::testing::Test {
  protected:
    void SetUp() override {
        calls_made.clear();
        codes_written.clear();
        failing_call.clear();
        reset_program_state();
    }
    void TearDown() override {
        reset_program_state();
        fs::remove_all(fake_root);
    }
    // A device the kernel has registered on parport0, as its devices folder shows it.
    static void register_device(const std::string& name) {
        fs::create_directories(fake_proc / "parport0" / "devices" / name);
        std::ofstream(fake_proc / "parport0" / "devices" / "active") << "none\n";
    }
    // The failure stays set after this returns, and calls_made and error_ are not cleared here; a
    // test that loops over cases clears what it compares.
    OwnedPortDevice open_failing(const char* call, int error_number) {
        failing_call = call;
        failing_errno = error_number;
        return open_ppdev_port("/dev/parport0", fake_calls, pc_port_failure_calls, error_);
    }
    std::string error_;
};

TEST_F(PpdevPort, ClaimsExclusivelyWritesByIoctlAndReleasesOnce) {
    const OwnedPortDevice device =
        open_ppdev_port("/dev/parport0", fake_calls, pc_port_failure_calls, error_);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(calls_made, (std::vector<std::string>{"open", "exclusive", "claim"}));
    // write_port_byte reaches the scripted driver through the installed device, so without this
    // step nothing would be recorded.
    install_port_device(device.get());
    write_port_byte(LPT1_DATA_PORT, 28);
    write_port_byte(LPT1_DATA_PORT, 30);
    write_port_byte(LPT2_DATA_PORT, 99);  // another address: not this port
    EXPECT_EQ(codes_written, (std::vector<int>{28, 30}));
    device->close();
    // The second close must do nothing: the list below still has one release and one close, in
    // that order.
    device->close();
    EXPECT_EQ(calls_made,
              (std::vector<std::string>{"open", "exclusive", "claim", "release", "close"}));
}

struct OpenFailure {
    const char* call;
    int error_number;
    const char* line;
};

const OpenFailure open_failures[] = {
    {"open", EACCES,
     "permission denied (join the lp group: sudo usermod -aG lp $USER, then log "
     "in again)"},
    {"open", ENOENT,
     "no such parallel port: the kernel knows no parallel port (no port driver, "
     "or no port: sudo modprobe parport_pc)"},
    {"open", ENXIO,
     "no such parallel port: the kernel knows no parallel port (no port driver, "
     "or no port: sudo modprobe parport_pc)"},
    {"open", EIO, "cannot open: Input/output error"},
    {"exclusive", ENOTTY, "not a ppdev parallel port"},
    // ENXIO, as the driver refuses a port another device is registered on; here
    // the kernel shows none of them.
    {"claim", ENXIO,
     "the port is held by another driver or program (the printer driver lp? free "
     "it with: sudo rmmod lp)"},
    {"claim", EIO, "cannot claim the port: Input/output error"},
};

TEST_F(PpdevPort, EachOpeningFailureHasItsLineAndLeavesNothingOpen) {
    for (const OpenFailure& f : open_failures) {
        calls_made.clear();
        error_.clear();
        EXPECT_EQ(open_failing(f.call, f.error_number), nullptr) << f.call;
        EXPECT_EQ(error_, f.line) << f.call;
        // When open itself fails there is no descriptor to close, so "open" is the last call.
        // After a later failure the descriptor exists, and "close" has to come last.
        const bool opened = std::string(f.call) != "open";
        EXPECT_EQ(calls_made.back(), opened ? "close" : "open") << f.call;
    }
}

struct HeldPort {
    std::vector<std::string> registered;
    const char* line;
};

// The printer driver registers as lp, a program's ppdev device as ppdev0, ppdev1, ...
const HeldPort held_ports[] = {
    {{"lp"}, "the port is held by another driver, lp; free it with: sudo rmmod lp"},
    {{"ppdev0"}, "the port is in use by another program; end that program first"},
    {{"ppdev1", "lp"}, "the port is held by another driver, lp; free it with: sudo rmmod lp"},
    {{"plip0"},
     "the port is held by another driver, plip (device plip0); free it with: sudo "
     "rmmod plip"},
};

TEST_F(PpdevPort, RefusedClaimNamesWhoHoldsThePortAndHowToFreeIt) {
    for (const HeldPort& held : held_ports) {
        // Clears the devices of the case before; otherwise lp from the first case would still be
        // registered when ppdev0 is tried, and the driver would be named instead of the program.
        fs::remove_all(fake_root);
        for (const std::string& name : held.registered) {
            register_device(name);
        }
        error_.clear();
        EXPECT_EQ(open_failing("claim", ENXIO), nullptr);
        EXPECT_EQ(error_, held.line) << held.registered.front();
        EXPECT_EQ(calls_made.back(), "close");
    }
}

TEST_F(PpdevPort, FailedWriteEndsTheRunAndTheProgramWithStatusOne) {
    const OwnedPortDevice device =
        open_ppdev_port("/dev/parport0", fake_calls, pc_port_failure_calls, error_);
    ASSERT_NE(device, nullptr);
    install_port_device(device.get());
    failing_call = "write";
    failing_errno = EIO;
    // Taken before the failing write, so that the change of the watch word can be seen. Its low
    // byte matches the keyboard's tail at that moment, and the later check on the tail shows that
    // the run ended without a key being put in the buffer.
    const uint16_t start = run_start_watch();
    write_port_byte(LPT1_DATA_PORT, 28);
    write_port_byte(LPT1_DATA_PORT, 30);  // no second attempt once failed
    EXPECT_EQ(codes_written.size(), 1u);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_NE(run_watch_word(), start);  // the run ends, for its reason: no key made up
    EXPECT_EQ(keyboard_tail_byte(), static_cast<uint8_t>(start));
    EXPECT_EQ(take_run_end_reasons(), RUN_END_WRITE_FAILED);
    // The failure outlives the device: the report made after closing still gives the path and the
    // error, and returns 1 as the exit status.
    device->close();
    testing::internal::CaptureStderr();
    EXPECT_EQ(report_pc_platform(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "lptgen: /dev/parport0: writing the data register failed: Input/output error\n");
    clear_keyboard();
}

}  // namespace
