#include "pc/pc_platform.h"

#include <gtest/gtest.h>

#include "output/pc_ops.h"
#include "pc/platform_env.h"

namespace {

using PcPlatform = PlatformEnv;

struct RefusedCase {
    const char* name;
    const char* value;
    const char* line;
};

const RefusedCase refused_cases[] = {
    {"LPTGEN_PORT", "lpt1",
     "LPTGEN_PORT=\"lpt1\": not a port device (use auto, /dev/parportN, io, wav:PATH, audio, audio:NAME or none)"},
    {"LPTGEN_PORT", "/dev/parport97",
     "LPTGEN_PORT=\"/dev/parport97\": no such parallel port (is the ppdev module loaded? modprobe "
     "ppdev)"},
    {"LPTGEN_PORT", "wav:/nonexistent/dir/a.wav",
     "LPTGEN_PORT=\"wav:/nonexistent/dir/a.wav\": cannot create the file: No such file or "
     "directory (wav:PATH names a file to create or overwrite)"},
    {"LPTGEN_WAV_RATE", "5000",
     "LPTGEN_WAV_RATE=\"5000\": out of range (8000 to 10000000 samples a second)"},
    {"LPTGEN_REALTIME", "2", "LPTGEN_REALTIME=\"2\": must be 0 or 1"},
};

TEST_F(PcPlatform, RefusesEachBadSettingWithItsLine) {
    for (const RefusedCase& c : refused_cases) {
        SetUp();
        setenv(c.name, c.value, 1);
        EXPECT_FALSE(open_with(nullptr)) << c.value;
        EXPECT_EQ(error_, c.line);
        unsetenv(c.name);
    }
}

TEST_F(PcPlatform, AutoWithoutAPortSaysSoAtExitAndWritesNothing) {
    ASSERT_TRUE(open_with(nullptr)) << error_;
    write_port_byte(0x378, 28);
    close_pc_platform();
    testing::internal::CaptureStderr();
    EXPECT_EQ(report_pc_platform(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "lptgen: no parallel port was found at 0x378; nothing was output (load ppdev: "
              "sudo modprobe ppdev; or record the signal: LPTGEN_PORT=wav:FILE)\n");
}

// The window title names where the output goes, for each way of choosing it.
TEST_F(PcPlatform, TitleNamesWhereTheOutputGoes) {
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
        ASSERT_TRUE(open_with(each.setting)) << error_;
        EXPECT_EQ(pc_platform_title(), each.title);
        close_pc_platform();
    }
}

TEST_F(PcPlatform, NoneIsQuiet) {
    ASSERT_TRUE(open_with("none")) << error_;
    write_port_byte(0x378, 28);
    close_pc_platform();
    close_pc_platform();
    testing::internal::CaptureStderr();
    EXPECT_EQ(report_pc_platform(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PcPlatform, TheMaskRegisterHoldsTheTick) {
    ASSERT_TRUE(open_with("none")) << error_;
    const uint8_t mask = read_port_byte(PIC_MASK_PORT);
    write_port_byte(PIC_MASK_PORT, static_cast<uint8_t>(mask | TIMER_IRQ_BIT));
    const uint8_t held = bios_tick_byte();
    usleep(150000);  // more than two tick periods: a running tick would have moved
    EXPECT_EQ(bios_tick_byte(), held);
    write_port_byte(PIC_MASK_PORT, mask);
    EXPECT_EQ(read_port_byte(PIC_MASK_PORT), mask);
}

}  // namespace
