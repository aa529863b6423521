#include "output/sweep_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "app/program_state.h"
#include "common/monotonic_clock.h"
#include "console/keyboard.h"
#include "output/sample_output.h"
#include "output/wave_tables.h"
#include "ports/port_device.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

// f(t) starts and ends where it is set, its integral's slope is f, and the
// time found for a phase gives that phase back, for both spacings.
TEST(SweepOutput, TheIdealSweepAndItsIntegralAgree) {
    const SweepSetting sweeps[] = {
        {1, 1, 2000, 2000000, 10000},  // 20 Hz to 20 kHz, log, 10 s
        {1, 0, 2000, 2000000, 10000},  // the same, linear
        {1, 0, 500000, 100000, 250},   // 5 kHz down to 1 kHz in 0.25 s
        {1, 1, 100000, 100000, 1000},  // a sweep that stands still
    };
    for (const SweepSetting& sweep : sweeps) {
        const double total = sweep.time_ms / 1000.0;
        EXPECT_NEAR(sweep_hz(sweep, 0), sweep.start_centihz / 100.0, 1e-9);
        EXPECT_NEAR(sweep_hz(sweep, total), sweep.stop_centihz / 100.0, 1e-6);
        for (double share : {0.0, 0.001, 0.25, 0.5, 0.9, 1.0}) {
            const double t = share * total;
            const double h = 1e-6 * total;
            const double slope =
                (sweep_cycles(sweep, t + h) - sweep_cycles(sweep, t - h)) / (2 * h);
            EXPECT_NEAR(slope / sweep_hz(sweep, t), 1.0, 1e-6) << share;
            EXPECT_NEAR(sweep_time_at(sweep, sweep_cycles(sweep, t)), t, 1e-9 * total + 1e-12)
                << share;
        }
    }
}

TEST(SweepOutput, ItsSettingTakesWhatItCanPlay) {
    sweep_setting = INITIAL_SWEEP_SETTING;
    apply_sweep_command(SWEEP_SET_START, 2000);
    apply_sweep_command(SWEEP_SET_STOP, 2000000);
    apply_sweep_command(SWEEP_SET_TIME, 10000);
    apply_sweep_command(SWEEP_LOG, 0);
    apply_sweep_command(SWEEP_ON, 0);
    const SweepSetting set = sweep_setting;
    EXPECT_EQ(set.enabled, 1);
    EXPECT_EQ(set.log, 1);
    EXPECT_EQ(set.start_centihz, 2000);
    EXPECT_EQ(set.stop_centihz, 2000000);
    EXPECT_EQ(set.time_ms, 10000);
    for (const auto& [code, value] : {std::pair<int16_t, int32_t>{SWEEP_SET_START, 999},
                                      {SWEEP_SET_STOP, 2000001},
                                      {SWEEP_SET_TIME, 9},
                                      {SWEEP_SET_TIME, 1000001},
                                      {99, 0}}) {
        apply_sweep_command(code, value);
    }
    EXPECT_EQ(std::memcmp(&set, &sweep_setting, sizeof set), 0);
    char text[128];
    describe_sweep(set, text, sizeof text);
    EXPECT_STREQ(text, "sweep 20 Hz to 20000 Hz, logarithmic, over 10 s");
    sweep_setting = INITIAL_SWEEP_SETTING;
}

}  // namespace

namespace {

// A real port: each write's code and the monotonic time it came at.
std::vector<std::pair<int64_t, uint8_t>> port_writes;

const PortDevice timed_port = {
    "timed",
    [](const PortDevice&, uint8_t code) { port_writes.emplace_back(monotonic_ns(), code); },
    nullptr};

// On the real-port path a sweep's run writes one table step at each of its
// times and ends by itself a quarter of a second on, to show the frequency;
// the next run goes on with the phase, not from sample 0.
TEST(SweepOutput, ARealPortRunStepsTheTableAtNTimesFAndEndsToShowIt) {
    reset_program_state();
    environment_settings.instrument = true;
    generator_settings.output_on = 1;
    install_port_device(&timed_port);
    sweep_setting = {1, 0, 100000, 200000, 100};  // 1 kHz to 2 kHz over 0.1 s: 32 samples
    port_writes.clear();
    port_writes.reserve(40000);
    run_output();
    EXPECT_EQ(take_run_end_reasons(), RUN_END_SWEEP_SHOWN);
    // 150 periods a pass (4800 steps), two passes and 62.5 periods in a quarter second.
    EXPECT_NEAR(static_cast<double>(port_writes.size()), 11600, 40);
    const WaveTable& table = wave_tables[WAVE_SINE][1];
    for (size_t k = 0; k < 4800; ++k) {
        ASSERT_EQ(port_writes[k].second, table.samples[k % 32] & 0xFF) << "write " << k;
    }
    // The first pass's length: 4800 steps in 0.1 s (a write never comes before its time;
    // one that a preemption delayed comes late).
    EXPECT_NEAR(static_cast<double>(port_writes[4800].first - port_writes[0].first) / 1e9, 0.1,
                0.005);
    const size_t first_run = port_writes.size();
    run_output();
    ASSERT_GT(port_writes.size(), first_run);
    EXPECT_NE(port_writes[first_run].second, table.samples[0] & 0xFF);  // the phase went on
    reset_program_state();
}

}  // namespace
