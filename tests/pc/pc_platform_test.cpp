/*
 * Runs the PC platform through its whole life, from reading LPTGEN_ settings to the lines printed
 * at exit, on the empty port tree that PlatformEnv builds. Each test using the platform sets
 * environment variables, calls open_with, acts through port reads and writes, then closes and
 * compares text or state. The timer bit of the interrupt mask register stands for a run here:
 * setting it begins one, and writing the old mask back ends it. The environment, the settings and
 * the signal report outlive a single case, so the tests clear or restore what they change.
 */
#include "pc/pc_platform.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <thread>

#include "output/pc_ops.h"
#include "output/sample_timing.h"
#include "output/signal_report.h"
#include "pc/autogroup_nice.h"
#include "pc/locked_memory.h"
#include "pc/platform_env.h"
#include "pc/run_guard.h"
#include "settings/environment.h"
#include "settings/settings.h"
#include "sound/fake_sound_library.h"

namespace {

using PcPlatform = PlatformEnv;

// One environment variable, the value it is given and the complete error text expected. The text
// is compared whole, so rewording a message means changing its row too.
struct RefusedCase {
    const char* name;
    const char* value;
    const char* line;
};

// The /dev/parport97 and io:0x80 rows rely on the fixture's empty /proc tree: with no port known
// to the kernel, both must be refused when the platform opens, before any byte is written.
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
    {"LPTGEN_INSTRUMENT", "yes", "LPTGEN_INSTRUMENT=\"yes\": must be 0 or 1"},
};

TEST_F(PcPlatform, RefusesEachBadSettingWithItsLine) {
    for (const RefusedCase& c : refused_cases) {
        // The fixture runs SetUp once per test, not once per row, so it is called again here to
        // give each row fresh program state and an empty port tree.
        SetUp();
        setenv(c.name, c.value, 1);
        EXPECT_FALSE(open_with(nullptr)) << c.value;
        EXPECT_EQ(error_, c.line);
        // SetUp does not touch the environment, so a variable left set would be read again in the
        // next row and could be refused in place of that row's own.
        unsetenv(c.name);
    }
}

TEST_F(PcPlatform, AutoWithoutAPortSaysSoAtExitAndWritesNothing) {
    const sound_test::InstalledFakeLibrary installed(sound_test::pipewire_desktop());
    ASSERT_TRUE(open_with(nullptr)) << error_;
    // The open succeeds although there is no port, and this write has nowhere to go. The reason is
    // told only by the report, which must still have it after the close.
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

TEST_F(PcPlatform, NoneIsQuiet) {
    ASSERT_TRUE(open_with("none")) << error_;
    write_port_byte(0x378, 28);
    close_pc_platform();
    // A second close must do no harm: TearDown closes once more after tests that have already
    // closed the platform themselves.
    close_pc_platform();
    testing::internal::CaptureStderr();
    EXPECT_EQ(report_pc_platform(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PcPlatform, TheMaskRegisterHoldsTheTick) {
    ASSERT_TRUE(open_with("none")) << error_;
    // The mask is kept so that only the timer's bit changes and the exact old value can be written
    // back, which lets the tick run again.
    const uint8_t mask = read_port_byte(PIC_MASK_PORT);
    write_port_byte(PIC_MASK_PORT, static_cast<uint8_t>(mask | TIMER_IRQ_BIT));
    const uint8_t held = bios_tick_byte();
    usleep(150000);  // more than two tick periods: a running tick would have moved
    EXPECT_EQ(bios_tick_byte(), held);
    write_port_byte(PIC_MASK_PORT, mask);
    EXPECT_EQ(read_port_byte(PIC_MASK_PORT), mask);
}

// Counts the CPUs the calling thread may run on (pid 0 means the caller), so a pinned thread gives
// 1.
int pinned_cpus() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    return CPU_COUNT(&cpus);
}

void write_nothing(const PortDevice&, uint8_t) {}

// The run guard (pinning, locked memory) is for a device written in real time;
// one on signal time (none here) runs as an ordinary thread. Either way a thread
// started during the run gets its stack, whatever the user's lock limit. The
// memory stays locked from run to run until output stops.
TEST_F(PcPlatform, OnlyARealPortsRunIsGuarded) {
    // The first path does not exist, so autogroup counts as off and the guard leaves alone the
    // nice of the session running the tests.
    static const AutogroupFiles autogroup_off = {"/nonexistent", "/proc/self/autogroup"};
    set_run_guard_autogroup_files(&autogroup_off);
    const PortDevice real_port = {"real", write_nothing, nullptr};
    const int cpus = pinned_cpus();
    for (const bool real : {false, true}) {
        ASSERT_TRUE(open_with("none")) << error_;
        if (real) {
            // Installed after the open, this takes the place of the device that "none" gave, so
            // the guard sees a real-time device without any hardware.
            install_port_device(&real_port);
        }
        const uint8_t mask = read_port_byte(PIC_MASK_PORT);
        write_port_byte(PIC_MASK_PORT, static_cast<uint8_t>(mask | TIMER_IRQ_BIT));
        const int cpus_during = pinned_cpus();
        const long locked_during = locked_kilobytes();
        // If the stack could not be had, the std::thread constructor would throw and fail the
        // test.
        std::thread([] {}).join();
        write_port_byte(PIC_MASK_PORT, mask);
        const long locked_between = locked_kilobytes();
        // Ending the run undoes the pinning but keeps the memory locked; this call is what brings
        // the locked count back to 0.
        note_output_stopped();
        EXPECT_EQ(cpus_during, real ? 1 : cpus) << (real ? "real" : "virtual");
        EXPECT_EQ(locked_during > 0, real && LOCKING_IS_COUNTED) << locked_during << " kB locked";
        EXPECT_EQ(pinned_cpus(), cpus);
        EXPECT_EQ(locked_between, locked_during);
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
        // Starts from the opposite of the expected timing, so a row passes only if opening really
        // sets it, the unset variable included.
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

// The instrument's bursts need exact timing's grid: with classic timing the
// pair is refused in one line, whichever way exact timing is reached.
TEST_F(PcPlatform, TheInstrumentIsReadOnceAndRefusedWithClassicTiming) {
    const struct {
        const char* instrument;
        const char* timing;
        bool opens;
        bool instrument_on;
    } cases[] = {
        {nullptr, nullptr, true, false}, {"0", "classic", true, false},  {"1", nullptr, true, true},
        {"1", "exact", true, true},      {"1", "classic", false, false},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.instrument != nullptr) {
            setenv("LPTGEN_INSTRUMENT", c.instrument, 1);
        }
        if (c.timing != nullptr) {
            setenv("LPTGEN_TIMING", c.timing, 1);
        }
        EXPECT_EQ(open_with("none"), c.opens) << error_;
        if (c.opens) {
            EXPECT_EQ(environment_settings.instrument, c.instrument_on);
            // Only a row that opened is closed here; a refused one has just its error line to
            // check.
            close_pc_platform();
        } else {
            EXPECT_EQ(error_,
                      "LPTGEN_INSTRUMENT=\"1\": not with LPTGEN_TIMING=\"classic\", whose "
                      "busy-wait has no time grid to place a burst on (use LPTGEN_TIMING=exact, "
                      "or leave it unset)");
        }
        unsetenv("LPTGEN_INSTRUMENT");
        unsetenv("LPTGEN_TIMING");
    }
    environment_settings = environment_defaults;
}

TEST_F(PcPlatform, TheSignalReportGoesToStandardErrorLineByLine) {
    clear_signal_report();
    testing::internal::CaptureStderr();
    report_signal_timing();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing when nothing was off";
    // 40320 samples at 32 a period are 1260 periods in one second, hence 1.26 kHz against the 1.00
    // kHz set.
    OutputRun run{.timing = TIMING_CLASSIC,
                  .frequency = {10, RANGE_X1KHZ, 0},
                  .sample_count = 32,
                  .samples = 40320,
                  .duration_ns = 1000000000};
    note_output_run(run);
    run.stops = 3;
    run.stopped_ns = 20500000000;
    // A run's duration includes its stops: 1 s of signal and 20.5 s stopped make 21.5 s. With the
    // stops taken off, this run also gives 1.26 kHz, so one timing line serves both.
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

// A device whose clock stood still with the process (the sound card) counts
// the stops the loop could not see: said in the one line with the loop's own.
TEST_F(PcPlatform, ADevicesStopsAreSaidWithTheLoops) {
    clear_signal_report();
    start_exit_report("");
    // The device brings one stop of 1 s and the run below one of 0.5 s, together 2 stops and 1.5
    // s. The average comes from the run alone: 32000 samples are 1000 periods, and over its 1.5 s
    // that is 667 Hz.
    keep_device_report({.stops = {1, 1000000000}});
    OutputRun run{.timing = TIMING_EXACT,
                  .frequency = {10, RANGE_X1KHZ, 0},
                  .sample_count = 32,
                  .samples = 32000,
                  .duration_ns = 1500000000,
                  .stops = 1,
                  .stopped_ns = 500000000};
    note_output_run(run);
    testing::internal::CaptureStderr();
    report_signal_timing();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "lptgen: the signal stopped 2 times for 1.5 s in all: on average 667 Hz (the "
              "process was stopped or not scheduled)\n");
    // Noted runs add up until cleared, so these would otherwise show in a later test's report.
    clear_signal_report();
    start_exit_report("");
}

}  // namespace
