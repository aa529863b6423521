// Bursts on a bus trigger: the output asked on is armed, and nothing plays
// until each *TRG (or TRIG) plays one burst; leaving the bus trigger, an armed
// output goes on as the new mode plays.
#include <gtest/gtest.h>

#include <cstdint>

#include "console/keyboard.h"
#include "input/run_end.h"
#include "output/burst_plan.h"
#include "scpi/instrument_commands.h"
#include "scpi/scpi_fixture.h"
#include "settings/settings.h"

namespace {

class BusTrigger : public ScpiCommands {};

TEST_F(BusTrigger, NoBurstPlaysBeforeItsTriggerAndOneAfterEach) {
    environment_settings.instrument = true;
    struct Step {
        const char* line;  // null: the burst's end reaches the device's clock
        uint8_t output_on;
        const char* output_answer;
    };
    const Step steps[] = {
        {"BURS:NCYC 5;TRIG:SOUR BUS;BURS:STAT ON", 0, "0"},
        {"*TRG", 0, "0"},  // the output off: a trigger plays nothing
        {"OUTP ON", 0, "1"},
        {"OUTP 1", 0, "1"},
        {"TRIG", 1, "1"},
        {"OUTP ON", 1, "1"},  // the burst that plays goes on
        {nullptr, 0, "1"},
        {"*TRG", 1, "1"},
        {nullptr, 0, "1"},
        {"TRIG:SOUR IMM", 1, "1"},  // repeated bursts, on their own
        {"TRIG:SOUR BUS", 0, "1"},
        {"BURS:STAT OFF", 1, "1"},  // the continuous wave
        {"BURS:STAT ON", 0, "1"},   // a driver's order: the output on first
        {"*TRG", 1, "1"},
        {"OUTP OFF", 0, "0"},
        {"*TRG", 0, "0"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line == nullptr ? "the burst's end" : step.line);
        if (step.line == nullptr) {
            note_single_burst_over();
            act_on_run_end(RUN_END_BURST);
        } else {
            run(step.line);
        }
        EXPECT_EQ(generator_settings.output_on, step.output_on);
        EXPECT_EQ(run("OUTP?"), step.output_answer);
    }
    EXPECT_TRUE(errors().empty());
}

// An output asked on under the bus trigger, its bursts off, is no longer armed
// once the trigger leaves the bus: a bus trigger chosen again later, after a
// burst of the menus' own ended the output, arms nothing nobody asked for.
TEST_F(BusTrigger, LeavingTheBusForgetsTheArming) {
    environment_settings.instrument = true;
    run("TRIG:SOUR BUS;OUTP ON");
    run("TRIG:SOUR IMM");
    apply_command(CAT_MODE, MODE_ONE_BURST, 0);  // the menus' single burst
    note_single_burst_over();
    act_on_run_end(RUN_END_BURST);
    ASSERT_EQ(generator_settings.output_on, 0);
    run("TRIG:SOUR BUS");
    EXPECT_EQ(run("OUTP?"), "0");
    EXPECT_EQ(generator_settings.output_on, 0);
    EXPECT_TRUE(errors().empty());
}

}  // namespace
