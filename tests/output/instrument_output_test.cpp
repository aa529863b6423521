// The instrument through the passes of the main loop, on a virtual device's
// signal time: what each setting makes of the writes and their stamps. The
// stamps are the writes' due times, so the grid shows exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/program_state.h"
#include "console/keyboard.h"
#include "input/menus.h"
#include "output/output_fixture.h"
#include "output/sample_output.h"
#include "output/signal_grid.h"
#include "output/wave_tables.h"
#include "scpi/scpi_commands.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

struct Write {
    int64_t due;
    uint8_t code;
};

std::vector<Write> writes;
size_t key_at_write = 0;  // 0: no key

void stamp_write_at(const PortDevice&, uint8_t code, int64_t due_ns) {
    writes.push_back({due_ns, code});
    if (writes.size() == key_at_write) {
        output_test::store_test_key();
    }
}

int64_t clock_now(const PortDevice&) {
    return monotonic_ns();
}

// What the device was told of the holds and the take-backs: their times.
std::vector<int64_t> holds;
std::vector<int64_t> take_backs;

int64_t note_take_back(const PortDevice&, int64_t time_ns) {
    take_backs.push_back(time_ns);
    return NOTHING_TAKEN_BACK;
}

void note_hold(const PortDevice&, int64_t until_ns) {
    holds.push_back(until_ns);
}

const SignalTimeCalls stamping = {stamp_write_at, clock_now, note_take_back, note_hold};
const PortDevice stamping_device = {"stamping", [](const PortDevice&, uint8_t) {}, nullptr,
                                    &stamping};

constexpr int64_t MS = 1000000;
constexpr int64_t SAMPLE_32K_NS = 31250;  // a 1.00 kHz sample

const WaveTable& sine_32() {
    return wave_tables[WAVE_SINE][size_index_for_range(RANGE_X1KHZ)];
}

class InstrumentOutput : public testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        environment_settings.instrument = true;
        install_port_device(&stamping_device);
        generator_settings.output_on = 1;
        writes.clear();
        writes.reserve(200000);
        holds.clear();
        take_backs.clear();
        key_at_write = 0;
    }
    void TearDown() override { reset_program_state(); }

    // A pass as the main loop runs it after the run: the key or the reason
    // the run ended for, acted on.
    static void pass() {
        read_and_dispatch();
        apply_pending_command();
    }
};

// Without the setting the level and the mode are shown only: a continuous
// wave at full swing, whatever they say.
TEST_F(InstrumentOutput, WithoutTheSettingTheLevelAndTheModeAreShownOnly) {
    environment_settings.instrument = false;
    generator_settings.level = LEVEL_MINUS20;
    generator_settings.burst = {1, TRANGE_X0_1S, 1};  // one burst of 0.1 s
    key_at_write = 3200 + 32 * 4;
    run_output();
    ASSERT_EQ(writes.size(), key_at_write);
    for (size_t k = 0; k < writes.size(); ++k) {
        ASSERT_EQ(writes[k].code, sine_32().samples[k % 32]) << k;
        ASSERT_EQ(writes[k].due - writes[0].due, static_cast<int64_t>(k) * SAMPLE_32K_NS) << k;
    }
}

// One burst of 10 ms at 1.00 kHz: 10 periods from sample 0, then the hold
// (sample 0's code) at its end; the run ends for the burst once it has
// sounded, and the pass stops the output.
TEST_F(InstrumentOutput, ASingleBurstPlaysItsPeriodsThenTheOutputStops) {
    generator_settings.burst = {0, 0, 1, 10, 0};  // 10 ms, given to the millisecond
    run_output();
    ASSERT_EQ(writes.size(), 10u * 32 + 1);
    for (size_t k = 0; k < writes.size(); ++k) {
        ASSERT_EQ(writes[k].code, sine_32().samples[k % 32]) << k;
    }
    EXPECT_EQ(writes.back().due - writes.front().due, 10 * MS);
    EXPECT_GE(monotonic_ns(), writes.back().due) << "the run ended before the burst sounded";
    EXPECT_FALSE(key_available());
    pass();
    EXPECT_EQ(generator_settings.output_on, 0);
}

// Repeated: bursts of 3 periods every 10 ms, each from sample 0 at k x 10 ms
// after the first; a level of -20 dBm acts on every code.
TEST_F(InstrumentOutput, RepeatedBurstsStartOnTheirGridAtTheLevel) {
    generator_settings.burst = {0, 0, 1, 3, 0};
    generator_settings.repeat = {0, 0, 1, 10, 0};
    generator_settings.level = LEVEL_MINUS20;
    key_at_write = 4 * (3 * 32 + 1) + 1;  // the fifth burst's first write
    run_output();
    ASSERT_EQ(writes.size(), key_at_write);
    for (size_t burst = 0; burst < 4; ++burst) {
        const size_t first = burst * (3 * 32 + 1);
        EXPECT_EQ(writes[first].due - writes[0].due, static_cast<int64_t>(burst) * 10 * MS);
        EXPECT_EQ(writes[first].code, 118) << "sample 0 at -20 dBm";
        for (size_t k = first; k < first + 3 * 32 + 1; ++k) {
            ASSERT_GE(writes[k].code, 118) << k;
            ASSERT_LE(writes[k].code, 137) << k;
        }
        EXPECT_EQ(writes[first + 3 * 32].code, 118) << "the hold";
    }
    pass();
    EXPECT_EQ(generator_settings.output_on, 1) << "a key, not the end of a single burst";
}

// A gap is the burst's last write, sample 0's code, held: nothing is written
// in it, and the device is told that the hold lasts to the next start (a
// sound card would take a level held without a write for output stopped).
// F2 in a gap takes back from the clock's now, which cuts the hold there.
TEST_F(InstrumentOutput, AGapIsTheHoldWrittenOnceAndToldToTheDevice) {
    generator_settings.burst = {0, 0, 1, 2, 0};  // 2 periods of 1.00 kHz
    generator_settings.repeat = {0, 0, 1, 70, 0};
    const size_t burst = 2 * 32 + 1;
    key_at_write = 2 * burst + 1;  // the third burst's first write
    run_output();
    ASSERT_EQ(writes.size(), key_at_write);
    const int64_t t0 = writes[0].due;
    for (size_t next : {burst, 2 * burst}) {
        EXPECT_EQ(writes[next - 1].code, sine_32().samples[0]) << "the hold, " << next;
        EXPECT_EQ(writes[next - 1].due - writes[next - burst].due, 2 * MS) << next;
        EXPECT_EQ(writes[next].due - t0, static_cast<int64_t>(next / burst) * 70 * MS) << next;
    }
    EXPECT_EQ(holds, (std::vector<int64_t>{t0 + 70 * MS, t0 + 140 * MS}));
    EXPECT_EQ(take_backs, std::vector<int64_t>{});
    ASSERT_TRUE(output_test::take_test_key());
    key_at_write = writes.size() + burst - 1;  // on the third burst's hold: the run ends in its gap
    run_output();
    ASSERT_EQ(holds.size(), 3u);
    EXPECT_EQ(holds.back(), t0 + 210 * MS);
    generator_settings.output_on = 0;  // F2: the key waiting is the one that stops it
    const int64_t before = monotonic_ns();
    run_output();
    ASSERT_EQ(take_backs.size(), 1u);
    EXPECT_GE(take_backs[0], before);
    EXPECT_LE(take_backs[0], monotonic_ns());
}

// A frequency change during a burst takes effect at the next burst: the burst
// goes on with its own table to its end, the next starts from sample 0 at its
// place with the new one.
TEST_F(InstrumentOutput, AChangeDuringABurstTakesEffectAtTheNext) {
    generator_settings.burst = {0, 0, 1, 20, 0};  // 20 periods of 1.00 kHz
    generator_settings.repeat = {0, 0, 1, 40, 0};
    key_at_write = 100;
    run_output();
    ASSERT_TRUE(output_test::take_test_key());
    generator_settings.freq_value = 15;  // 1.50 kHz: 30 periods in 20 ms
    key_at_write = 20 * 32 + 1 + 10;     // ten writes into the next burst
    run_output();
    ASSERT_EQ(writes.size(), key_at_write);
    for (size_t k = 0; k <= 20 * 32; ++k) {
        ASSERT_EQ(writes[k].code, sine_32().samples[k % 32]) << k;
        ASSERT_EQ(writes[k].due - writes[0].due, static_cast<int64_t>(k) * SAMPLE_32K_NS) << k;
    }
    const size_t next = 20 * 32 + 1;
    EXPECT_EQ(writes[next].due - writes[0].due, 40 * MS);
    for (size_t k = next; k < writes.size(); ++k) {
        EXPECT_EQ(writes[k].code, sine_32().samples[k - next]) << k;
        EXPECT_EQ(writes[k].due - writes[next].due,
                  static_cast<int64_t>(k - next) * NANOSECONDS_PER_SECOND / 48000)
            << k;
    }
}

// A continuous wave's new frequency goes on from the next sample time at the
// phase the port held; F2 stop and start begins again at sample 0.
TEST_F(InstrumentOutput, ANewFrequencyKeepsThePhaseAndAStartBeginsAtSampleZero) {
    key_at_write = 45;  // sample 12 of the second period is the last written
    run_output();
    ASSERT_TRUE(output_test::take_test_key());
    generator_settings.freq_value = 15;
    key_at_write = 50;
    run_output();
    ASSERT_EQ(writes.size(), 50u);
    EXPECT_EQ(writes[44].code, sine_32().samples[12]);
    EXPECT_EQ(writes[45].due - writes[44].due, SAMPLE_32K_NS) << "the next sample time";
    EXPECT_EQ(writes[45].code, sine_32().samples[13]) << "the same table at the same phase";
    generator_settings.output_on = 0;  // F2: the key waiting is the one that stops it
    run_output();
    ASSERT_TRUE(output_test::take_test_key());
    generator_settings.output_on = 1;
    key_at_write = 52;
    run_output();
    EXPECT_EQ(writes[50].code, sine_32().samples[0]);
    EXPECT_EQ(writes[51].code, sine_32().samples[1]);
}

// A remote line, run on the loop's thread as a pass runs it.
void send_line(const char* line) {
    char answer[SCPI_ANSWER_BYTES];
    run_scpi_line(line, std::strlen(line), nullptr, answer, sizeof answer);
}

// The main loop's output step with output off: a key waits, so its wait ends.
void step_with_output_off() {
    output_test::store_test_key();
    generator_pass_steps.run_output();
    ASSERT_TRUE(output_test::take_test_key());
}

// Armed for a bus trigger, the port goes to sample 0's code at the level set,
// once, where the continuous wave before it was taken back, and holds it with
// no end of its own; each triggered burst starts from it and ends on it, the
// pass after a burst writing nothing; OUTP 0 takes the hold back as a stop.
TEST_F(InstrumentOutput, ArmedForABusTriggerThePortHoldsTheFirstCodeOfEveryBurst) {
    key_at_write = 45;
    run_output();
    ASSERT_TRUE(output_test::take_test_key());
    send_line("VOLT -10;BURS:NCYC 2;TRIG:SOUR BUS;BURS:STAT ON");  // the output on: armed
    ASSERT_EQ(generator_settings.output_on, 0);
    step_with_output_off();
    ASSERT_EQ(writes.size(), 46u) << "one write";
    const uint8_t held = writes[45].code;
    EXPECT_GE(writes[45].due, writes[44].due + SAMPLE_32K_NS) << "after the wave's last write";
    EXPECT_EQ(take_backs.size(), 1u) << "the wave's writes ahead";
    EXPECT_EQ(holds, std::vector<int64_t>{INT64_MAX});
    step_with_output_off();
    EXPECT_EQ(writes.size(), 46u) << "held, not written again";
    const size_t burst = 2 * 32 + 1;
    for (int trigger = 0; trigger < 2; ++trigger) {
        SCOPED_TRACE(trigger);
        const size_t first = writes.size();
        const int64_t triggered = monotonic_ns();
        send_line("*TRG");
        generator_pass_steps.run_output();  // the burst; its end ends the run
        ASSERT_EQ(writes.size(), first + burst);
        EXPECT_EQ(writes[first].code, held) << "the burst starts from the held code";
        EXPECT_EQ(writes.back().code, held) << "and ends on it";
        ASSERT_GE(holds.size(), 2u);
        EXPECT_GE(holds.end()[-1], triggered) << "the hold handed over to the burst";
        EXPECT_LE(holds.end()[-1], writes[first].due);
        pass();
        ASSERT_EQ(generator_settings.output_on, 0);
        step_with_output_off();
        EXPECT_EQ(writes.size(), first + burst) << "the burst's own hold is the code";
        EXPECT_EQ(holds.back(), INT64_MAX);
    }
    EXPECT_NE(writes[44].code, held) << "the wave stopped elsewhere: the test shows the hold";
    const size_t take_backs_armed = take_backs.size();
    const int64_t before = monotonic_ns();
    send_line("OUTP 0");
    step_with_output_off();
    ASSERT_EQ(take_backs.size(), take_backs_armed + 1);
    EXPECT_GE(take_backs.back(), before) << "taken back from now";
    EXPECT_EQ(writes.size(), 46u + 2 * burst);
}

// On a real port from a fresh start (the port at 0): the arming is one write
// of sample 0's code at -20 dBm, and the trigger's burst starts from it.
TEST_F(InstrumentOutput, ArmedOnARealPortFromAFreshStartTheFirstCodeIsOneWrite) {
    install_port_device(&output_test::recording_device);
    output_test::recording = {};
    generator_settings.output_on = 0;
    send_line("VOLT -20;BURS:NCYC 2;TRIG:SOUR BUS;BURS:STAT ON;OUTP ON");
    step_with_output_off();
    step_with_output_off();
    ASSERT_EQ(output_test::recording.count, 1);
    EXPECT_EQ(output_test::recording.codes[0], 118) << "sample 0 at -20 dBm";
    send_line("*TRG");
    generator_pass_steps.run_output();
    ASSERT_EQ(output_test::recording.count, 1 + 2 * 32 + 1);
    EXPECT_EQ(output_test::recording.codes[1], 118);
}

}  // namespace
