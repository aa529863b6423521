#include "devices/device_opening.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/process_environment.h"
#include "pc/platform_env.h"
#include "ports/port_device.h"
#include "settings/environment.h"
#include "sound/fake_sound_library.h"

namespace {

class DeviceOpening : public PlatformEnv {
  protected:
    // The device LPTGEN_PORT chooses for the command line's 0x378.
    OpenedDevice open_setting(const char* setting) {
        if (setting != nullptr) {
            setenv("LPTGEN_PORT", setting, 1);
        }
        read_process_environment();
        error_.clear();
        EXPECT_TRUE(read_environment_settings(error_)) << error_;
        return open_chosen_device(0x378, IGNORE_PORT_FAILURES, error_);
    }
    // What the check before the screen says of LPTGEN_PORT=setting.
    bool check_setting(const char* setting) {
        setenv("LPTGEN_PORT", setting, 1);
        read_process_environment();
        error_.clear();
        EXPECT_TRUE(read_environment_settings(error_)) << error_;
        return check_chosen_device(error_);
    }
};

// A port elsewhere: auto names it and the setting that reaches it; io:0xADDR
// at its address passes the check (the device is not opened here: direct I/O
// on the test's machine could hit anything).
TEST_F(DeviceOpening, APortElsewhereIsNamedAndDirectIoMayGoThere) {
    std::filesystem::create_directories(dir_ / "proc/sys/dev/parport/parport0");
    std::filesystem::create_directories(dir_ / "dev");
    std::ofstream(dir_ / "proc/sys/dev/parport/parport0/base-addr") << "956\t1980\n";
    std::ofstream(dir_ / "dev/parport0").flush();
    const OpenedDevice opened = open_setting(nullptr);
    EXPECT_EQ(error_, "");
    EXPECT_EQ(opened.device, nullptr);
    EXPECT_EQ(opened_device_title(opened), "lptgen: no port at 0x378, nothing is output");
    EXPECT_EQ(opened.no_port_line,
              "no parallel port at 0x378; the PC has parport0 at 0x3bc: "
              "LPTGEN_PORT=/dev/parport0");
    EXPECT_TRUE(check_setting("io:0x3BC")) << error_;
    EXPECT_FALSE(check_setting("io:0x378"));
    EXPECT_EQ(error_,
              "LPTGEN_PORT=\"io:0x378\": the kernel knows no parallel port at 0x378, and a write "
              "to an address that is no port's can hit anything; the PC has parport0 at 0x3bc: "
              "LPTGEN_PORT=io:0x3bc");
}

// A card whose ECP registers lie lower, listed first in /proc/ioports: io: takes
// its data register, the first field of base-addr, and refuses the ECP address.
TEST_F(DeviceOpening, DirectIoRefusesACardsEcpRegisters) {
    std::filesystem::create_directories(dir_ / "proc/sys/dev/parport/parport1");
    std::ofstream(dir_ / "proc/sys/dev/parport/parport1/base-addr") << "53264\t53248\n";
    std::ofstream(dir_ / "proc/ioports") << "  d000-d007 : parport1\n  d010-d017 : parport1\n";
    EXPECT_TRUE(check_setting("io:0xd010")) << error_;
    EXPECT_FALSE(check_setting("io:0xd000"));
    EXPECT_EQ(error_,
              "LPTGEN_PORT=\"io:0xd000\": the kernel knows no parallel port at 0xd000, and a write "
              "to an address that is no port's can hit anything; the PC has parport1 at 0xd010: "
              "LPTGEN_PORT=io:0xd010");
}

// The window title names where the output goes, for each way of choosing it.
TEST_F(DeviceOpening, TitleNamesWhereTheOutputGoes) {
    const std::string wav = "wav:" + (dir_ / "signal.wav").string();
    const struct {
        const char* setting;
        std::string title;
    } cases[] = {
        {nullptr, "lptgen: no port at 0x378, nothing is output"},
        {"none", "lptgen: output off (LPTGEN_PORT=none)"},
        {wav.c_str(), "lptgen: 0x378 recording to " + (dir_ / "signal.wav").string()},
    };
    for (const auto& each : cases) {
        unsetenv("LPTGEN_PORT");
        const OpenedDevice opened = open_setting(each.setting);
        EXPECT_EQ(error_, "");
        EXPECT_EQ(opened_device_title(opened), each.title);
        if (opened.device != nullptr) {
            opened.device->close();
        }
    }
}

// The device's own words follow the setting that chose it.
// A sound device through the file plugin is refused in one line, at the check
// before the screen and at the opening alike, without being opened.
TEST_F(DeviceOpening, ASoundDeviceThroughTheFilePluginIsRefusedUnopened) {
    const sound_test::InstalledFakeLibrary installed({{}, {{"capture", "file"}}, 0, "", 0});
    const std::string line =
        "LPTGEN_PORT=\"audio:capture\": the sound device \"capture\" goes through ALSA's file "
        "plugin, which writes a file or runs a command: lptgen does not open it (a file of the "
        "signal is wav:PATH)";
    EXPECT_FALSE(check_setting("audio:capture"));
    EXPECT_EQ(error_, line);
    EXPECT_EQ(open_setting("audio:capture").device, nullptr);
    EXPECT_EQ(error_, line);
    EXPECT_EQ(sound_test::library.opens, 0);
}

TEST_F(DeviceOpening, AFailureNamesTheSetting) {
    const OpenedDevice opened = open_setting("wav:/nonexistent/dir/a.wav");
    EXPECT_EQ(opened.device, nullptr);
    EXPECT_EQ(error_,
              "LPTGEN_PORT=\"wav:/nonexistent/dir/a.wav\": cannot create the file: No such file "
              "or directory (wav:PATH names a file to create or overwrite)");
}

}  // namespace
