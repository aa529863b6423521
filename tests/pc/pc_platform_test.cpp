#include "pc/pc_platform.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ladder/fake_sound_library.h"
#include "output/pc_ops.h"
#include "output/sample_timing.h"
#include "output/signal_report.h"
#include "pc/autogroup_nice.h"
#include "pc/locked_memory.h"
#include "pc/platform_env.h"
#include "pc/run_guard.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

using PcPlatform = PlatformEnv;

struct RefusedCase {
    const char* name;
    const char* value;
    const char* line;
};

const RefusedCase refused_cases[] = {
    {"LPTGEN_PORT", "lpt1",
     "LPTGEN_PORT=\"lpt1\": not a port device (use auto, /dev/parportN, io, io:0xADDR, wav:PATH, "
     "audio, "
     "audio:NAME or none)"},
    {"LPTGEN_PORT", "/dev/parport97",
     "LPTGEN_PORT=\"/dev/parport97\": no such parallel port: the kernel knows no parallel port "
     "(no port driver for it, or no port: sudo modprobe parport_pc)"},
    {"LPTGEN_PORT", "io:0x80",
     "LPTGEN_PORT=\"io:0x80\": the kernel knows no parallel port at 0x80, and a write to an "
     "address that is no port's can hit anything; the kernel knows no parallel port (no port "
     "driver for it, or no port: sudo modprobe parport_pc)"},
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
    const sound_test::InstalledFakeLibrary installed(sound_test::pipewire_desktop());
    ASSERT_TRUE(open_with(nullptr)) << error_;
    write_port_byte(0x378, 28);
    close_pc_platform();
    testing::internal::CaptureStderr();
    EXPECT_EQ(report_pc_platform(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "lptgen: no parallel port at 0x378: the kernel knows no parallel port (no port "
              "driver for it, or no port: sudo modprobe parport_pc); without a port, play it on "
              "the sound card: LPTGEN_PORT=audio lptgen, or record it: LPTGEN_PORT=wav:signal.wav "
              "lptgen\n");
}

// A port elsewhere: auto names it and the setting that reaches it; io:0xADDR
// at its address passes the check (the device is not opened here: direct I/O
// on the test's machine could hit anything).
TEST_F(PcPlatform, APortElsewhereIsNamedAndDirectIoMayGoThere) {
    std::filesystem::create_directories(dir_ / "proc/sys/dev/parport/parport0");
    std::filesystem::create_directories(dir_ / "dev");
    std::ofstream(dir_ / "proc/sys/dev/parport/parport0/base-addr") << "956\t1980\n";
    std::ofstream(dir_ / "dev/parport0").flush();
    ASSERT_TRUE(open_with(nullptr)) << error_;
    EXPECT_STREQ(pc_platform_title(), "lptgen: no port at 0x378, nothing is output");
    close_pc_platform();
    testing::internal::CaptureStderr();
    EXPECT_EQ(report_pc_platform(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "lptgen: no parallel port at 0x378; the PC has parport0 at 0x3bc: "
              "LPTGEN_PORT=/dev/parport0\n");
    setenv("LPTGEN_PORT", "io:0x3BC", 1);
    EXPECT_TRUE(check_pc_settings(error_)) << error_;
    EXPECT_EQ(environment_settings.port.io_address, 0x3bc);
    setenv("LPTGEN_PORT", "io:0x378", 1);
    EXPECT_FALSE(check_pc_settings(error_));
    EXPECT_EQ(error_,
              "LPTGEN_PORT=\"io:0x378\": the kernel knows no parallel port at 0x378, and a write "
              "to an address that is no port's can hit anything; the PC has parport0 at 0x3bc: "
              "LPTGEN_PORT=io:0x3bc");
}

// A card whose ECP registers lie lower, listed first in /proc/ioports: io: takes
// its data register, the first field of base-addr, and refuses the ECP address.
TEST_F(PcPlatform, DirectIoRefusesACardsEcpRegisters) {
    std::filesystem::create_directories(dir_ / "proc/sys/dev/parport/parport1");
    std::ofstream(dir_ / "proc/sys/dev/parport/parport1/base-addr") << "53264\t53248\n";
    std::ofstream(dir_ / "proc/ioports") << "  d000-d007 : parport1\n  d010-d017 : parport1\n";
    setenv("LPTGEN_PORT", "io:0xd010", 1);
    EXPECT_TRUE(check_pc_settings(error_)) << error_;
    setenv("LPTGEN_PORT", "io:0xd000", 1);
    EXPECT_FALSE(check_pc_settings(error_));
    EXPECT_EQ(error_,
              "LPTGEN_PORT=\"io:0xd000\": the kernel knows no parallel port at 0xd000, and a write "
              "to an address that is no port's can hit anything; the PC has parport1 at 0xd010: "
              "LPTGEN_PORT=io:0xd010");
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

int pinned_cpus() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    return CPU_COUNT(&cpus);
}

void write_nothing(uint8_t) {}

// The run guard (pinning, locked memory) is for a device written in real time;
// one on signal time (none here) runs as an ordinary thread. Either way a thread
// started during the run gets its stack, whatever the user's lock limit.
TEST_F(PcPlatform, OnlyARealPortsRunIsGuarded) {
    static const AutogroupFiles autogroup_off = {"/nonexistent", "/proc/self/autogroup"};
    set_run_guard_autogroup_files(&autogroup_off);
    const PortDevice real_port = {"real", write_nothing, nullptr};
    const int cpus = pinned_cpus();
    for (const bool real : {false, true}) {
        ASSERT_TRUE(open_with("none")) << error_;
        if (real) {
            install_port_device(&real_port);
        }
        const uint8_t mask = read_port_byte(PIC_MASK_PORT);
        write_port_byte(PIC_MASK_PORT, static_cast<uint8_t>(mask | TIMER_IRQ_BIT));
        const int cpus_during = pinned_cpus();
        const long locked_during = locked_kilobytes();
        std::thread([] {}).join();
        write_port_byte(PIC_MASK_PORT, mask);
        EXPECT_EQ(cpus_during, real ? 1 : cpus) << (real ? "real" : "virtual");
        EXPECT_EQ(locked_during > 0, real && LOCKING_IS_COUNTED) << locked_during << " kB locked";
        EXPECT_EQ(pinned_cpus(), cpus);
        EXPECT_EQ(locked_kilobytes(), 0);
        close_pc_platform();
    }
    set_run_guard_autogroup_files(nullptr);
}

TEST_F(PcPlatform, TimingIsExactUnlessClassicIsAskedFor) {
    const struct {
        const char* value;
        SampleTiming timing;
    } cases[] = {{nullptr, TIMING_EXACT}, {"exact", TIMING_EXACT}, {"classic", TIMING_CLASSIC}};
    for (const auto& c : cases) {
        environment_settings.timing = c.timing == TIMING_EXACT ? TIMING_CLASSIC : TIMING_EXACT;
        if (c.value != nullptr) {
            setenv("LPTGEN_TIMING", c.value, 1);
        }
        ASSERT_TRUE(open_with("none")) << error_;
        EXPECT_EQ(environment_settings.timing, c.timing) << (c.value ? c.value : "unset");
        close_pc_platform();
        unsetenv("LPTGEN_TIMING");
    }
    environment_settings.timing = TIMING_EXACT;
}

TEST_F(PcPlatform, TheSignalReportGoesToStandardErrorLineByLine) {
    clear_signal_report();
    testing::internal::CaptureStderr();
    report_signal_timing();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing when nothing was off";
    OutputRun run{.timing = TIMING_CLASSIC,
                  .freq_value = 10,
                  .freq_range = RANGE_X1KHZ,
                  .sample_count = 32,
                  .samples = 40320,
                  .duration_ns = 1000000000};
    note_output_run(run);
    run.stops = 3;
    run.stopped_ns = 20500000000;
    run.duration_ns += run.stopped_ns;
    note_output_run(run);
    testing::internal::CaptureStderr();
    report_signal_timing();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "lptgen: classic timing: at 1.00 kHz the signal ran at 1.26 kHz\n"
              "lptgen: the signal stopped 3 times for 20.5 s in all (the process was stopped or "
              "not scheduled)\n");
    clear_signal_report();
}

}  // namespace
