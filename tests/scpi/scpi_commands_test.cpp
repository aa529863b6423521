/*
 * Sends SCPI command lines to the generator and checks the answers, the error queue and the
 * settings they leave. The fixture's run() gives back a line's answers joined by semicolons, and
 * errors() hands over the queued error numbers and empties the queue, so a check made after each
 * line sees that line's errors alone. Much depends on environment_settings.instrument: while it is
 * off, levels, bursts, sweeps and finer frequencies are refused with -221, and tests that need
 * them switch it on first. Further tests cover the sorting of lines for the loop, answers from a
 * copied view, and a full answer buffer.
 */
#include "scpi/scpi_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/menu_actions.h"
#include "scpi/scpi_fixture.h"
#include "settings/sweep_setting.h"

namespace {

TEST_F(ScpiCommands, QueriesAnswerInTheFormsOfABenchGenerator) {
    struct Case {
        const char* line;
        const char* answer;
    };
    // Headers are taken in short or long form and in either case, with optional parts such as
    // source1 and cw. In "OUTP?;:OUTPut1:STATe?" the leading colon starts the second header from
    // the root again. Empty commands give neither an answer nor an error.
    const Case cases[] = {
        {"*IDN?", "lptgen,R-2R ladder generator,0," LPTGEN_VERSION},
        {"FREQ?", "+1.00000000000000E+03"},
        {"source1:frequency:cw?", "+1.00000000000000E+03"},
        {"FREQ? MAX", "+2.00000000000000E+04"},
        {"FUNC?", "SIN"},
        {"OUTP?;:OUTPut1:STATe?", "0;0"},
        {"VOLT:UNIT?", "DBM"},
        {"VOLT?", "+0.00000000000000E+00"},
        {"SYST:ERR?", "+0,\"No error\""},
        {"*OPC?", "1"},
        {"BURS:STAT?;BURS:MODE?;TRIG:SOUR?", "0;TRIG;IMM"},
        {"", ""},
        {";;", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.answer) << c.line;
        EXPECT_TRUE(errors().empty()) << c.line;
    }
    EXPECT_TRUE(settings_untouched());
}

// A line's commands in their order: each query sees the command before it.
TEST_F(ScpiCommands, CommandsChangeTheRecordsAsKeysDoInTheirOrder) {
    EXPECT_EQ(run("FREQ 440;FREQ?;FREQ 2KHZ;FREQ?"), "+4.40000000000000E+02;+2.00000000000000E+03");
    EXPECT_EQ(run("FUNC SQU;FUNC?"), "SQU");
    EXPECT_EQ(generator_settings.waveform, WAVE_SQUARE);
    // The symmetry picks the waveform behind RAMP: 0 is the falling saw and 50 the triangle.
    EXPECT_EQ(run("FUNC RAMP;FUNC:RAMP:SYMM 0;FUNC?;FUNC:RAMP:SYMM?"),
              "RAMP;+0.00000000000000E+00");
    EXPECT_EQ(generator_settings.waveform, WAVE_SAW_DOWN);
    // The symmetry is set before the change to SIN and must still be there when RAMP comes back,
    // so the result is the triangle and not the falling saw chosen above.
    run("FUNC:RAMP:SYMM 50;FUNC SIN;FUNC RAMP");
    EXPECT_EQ(generator_settings.waveform, WAVE_TRIANGLE);
    EXPECT_EQ(run("OUTP ON;OUTP?"), "1");
    EXPECT_EQ(generator_settings.output_on, 1);
    run("SOUR:FREQ 20000;VOLT 0;OUTP 0");  // VOLT on the path of SOUR
    EXPECT_EQ(generator_settings.freq_range, RANGE_X10K);
    EXPECT_EQ(generator_settings.output_on, 0);
    EXPECT_TRUE(errors().empty());
    run("FREQ 440;*RST");
    EXPECT_TRUE(settings_untouched());
}

// What the generator cannot do goes to the queue and changes nothing.
TEST_F(ScpiCommands, WhatItCannotDoIsAnErrorAndChangesNothing) {
    struct Case {
        const char* line;
        int error;
    };
    // The code tells what kind of refusal it is. FREQ 5 lies outside the range and gives -222,
    // while 440.5 lies inside it but has more digits than can be set here, so it gives -221. VOLT
    // -10 and BURS:NCYC 5 also give -221, and the same commands are taken in the next test with
    // the instrument setting on.
    const Case cases[] = {
        {"FREQ 440.5", -221},
        {"FREQ 1234", -221},
        {"FREQ 5", -222},
        {"FREQ 30000", -222},
        {"FREQ -1", -222},
        {"FREQ 1E999", -222},
        // 44 kHz in 70 characters: the number is refused, not read as its first 63
        {"FREQ 0.00000000000000000000000000000000000000000000000000000000000044E+63", -104},
        {"FREQ", -109},
        {"FREQ 1,2", -108},
        {"FREQ abc", -104},
        {"FREQ 440 S", -220},
        {"FREQ 'x", -102},
        {"FREQ 4,,5", -102},
        {"FREQ? 1", -224},
        {"VOLT? 5", -224},
        {"SWE:TIME? MIN,MAX", -108},
        {"FUNC PULS", -221},
        {"FUNC NOISE", -221},
        {"FUNC BOGUS", -224},
        {"FUNC:RAMP:SYMM 30", -221},
        {"FUNC:RAMP:SYMM 101", -222},
        {"VOLT 1V", -221},
        {"VOLT 0.5 VPP", -221},
        {"VOLT -5", -222},
        {"VOLT -10", -221},
        {"VOLT:UNIT VPP", -221},
        {"VOLT:UNIT WATT", -224},
        {"OUTP:LOAD 50", -221},
        {"OUTP MAYBE", -224},
        {"OUTP 1V", -224},
        {"BURS:STAT ON", -221},
        {"BURS:NCYC 5", -221},
        {"BURS:INT:PER 1", -221},
        {"BURS:MODE GAT", -221},
        {"TRIG:SOUR EXT", -221},
        {"TRIG:SOUR SOON", -224},
        {"BOGUS", -113},
        {"SOUR2:FREQ 440", -113},
        {"FREQUENC 440", -113},
        {"*RST 1", -108},
        {"FREQ\x01 440", -102},
        {"FREQ 4\x80", -102},
        {":", -102},
        {"FREQ=440", -102},
        {"A:B:C:D:E:F:G", -113},
    };
    for (const Case& c : cases) {
        run(c.line);
        EXPECT_EQ(errors(), std::vector<int>{c.error}) << c.line;
        // Checked after each line, so that a command which stores its value before refusing it is
        // caught at the line that did it.
        EXPECT_TRUE(settings_untouched()) << c.line;
    }
    // Leading zeros, however many, are the number's own.
    EXPECT_EQ(
        run("FREQ 00000000000000000000000000000000000000000000000000000000000000000440;FREQ?"),
        "+4.40000000000000E+02");
    EXPECT_TRUE(errors().empty());
    // The rest of a line goes on after a bad command.
    EXPECT_EQ(run("BOGUS;FREQ 500;FREQ?"), "+5.00000000000000E+02");
    EXPECT_EQ(errors(), std::vector<int>{-113});
    // The one load it has, what OUTP:LOAD? answers, is taken.
    EXPECT_EQ(run("OUTP:LOAD INF;OUTP:LOAD 9.9E37;OUTP:LOAD?"), "+9.90000000000000E+37");
    EXPECT_TRUE(errors().empty());
}

TEST_F(ScpiCommands, TheInstrumentSettingTakesTheLevelBurstsAndFourDigits) {
    environment_settings.instrument = true;
    EXPECT_EQ(run("FREQ 1234.4;FREQ?"), "+1.23400000000000E+03");  // held to four digits
    EXPECT_EQ(run("VOLT -10;VOLT?"), "-1.00000000000000E+01");
    EXPECT_EQ(generator_settings.level, LEVEL_MINUS10);
    EXPECT_EQ(run("BURS:NCYC 5;BURS:NCYC?"), "+5.00000000000000E+00");
    EXPECT_EQ(generator_settings.burst.cycles, 5);
    EXPECT_EQ(run("BURS:INT:PER 0.25;BURS:INT:PER?"), "+2.50000000000000E-01");
    EXPECT_EQ(timed_setting_ms(generator_settings.repeat), 250);
    // The trigger source is still IMM, so switching bursts on also enables the repeat, which plays
    // them at the 250 ms period set above. Choosing BUS then drops the repeat and keeps the burst.
    run("BURS:STAT ON");
    EXPECT_TRUE(generator_settings.burst.enabled && generator_settings.repeat.enabled);
    run("TRIG:SOUR BUS");  // one burst a trigger
    EXPECT_TRUE(generator_settings.burst.enabled && !generator_settings.repeat.enabled);
    // From here the answer to OUTP? and output_on can differ: the query tells whether the output
    // was asked for, output_on whether something is playing.
    EXPECT_EQ(run("OUTP ON;OUTP?"), "1");
    EXPECT_EQ(generator_settings.output_on, 0);  // armed: no burst before the trigger
    run("*TRG;*WAI");
    EXPECT_EQ(generator_settings.output_on, 1);
    EXPECT_TRUE(errors().empty());
    generator_settings.output_on = 0;  // the burst's end
    EXPECT_EQ(run("OUTP?"), "1");      // armed for the next trigger
    // output_on is already 0 at this point, so the toggle must act on the arming; if it looked at
    // output_on alone, it would start a burst instead of turning the output off.
    toggle_output();                   // F2 turns it off, as OUTP 0 would
    EXPECT_EQ(run("OUTP?"), "0");
    EXPECT_EQ(generator_settings.output_on, 0);
}

TEST_F(ScpiCommands, ASweepIsSetAndReadBackWithTheInstrumentOnly) {
    const char* line = "FREQ:STAR 20;FREQ:STOP 20KHZ;SWE:TIME 10;SWE:SPAC LOG;SWE:STAT ON";
    run(line);
    // One error for each of the five commands shows that a refused command does not stop the rest
    // of the line.
    EXPECT_EQ(errors(), (std::vector<int>{-221, -221, -221, -221, -221}));
    EXPECT_EQ(sweep_setting.enabled, 0);
    environment_settings.instrument = true;
    run(line);
    EXPECT_EQ(run("FREQ:STAR?;FREQ:STOP?;SWE:TIME?;SWE:SPAC?;SWE:STAT?"),
              "+2.00000000000000E+01;+2.00000000000000E+04;+1.00000000000000E+01;LOG;1");
    // Both values are below their limits, and each command queues its own -222.
    EXPECT_EQ(run("SWE:TIME 0.001;FREQ:STAR 5"), "");
    EXPECT_EQ(errors(), (std::vector<int>{-222, -222}));
    run("*RST");
    EXPECT_EQ(sweep_setting.enabled, 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(ScpiCommands, TheQueueKeepsTwentyAndSaysItOverflowed) {
    for (int k = 0; k < 25; ++k) {
        run("BOGUS");
    }
    const std::vector<int> queued = errors();
    // Of the 25 errors the queue keeps the first 19, and its twentieth place holds -350 to say
    // that later ones were lost.
    ASSERT_EQ(queued.size(), 20u);
    EXPECT_EQ(queued[18], -113);
    EXPECT_EQ(queued[19], -350);
    run("BOGUS;*CLS");
    EXPECT_TRUE(errors().empty());
}

TEST_F(ScpiCommands, OnlyALineThatChangesTheGeneratorGoesToTheLoop) {
    struct Case {
        const char* line;
        bool changes;
    };
    // The sorting goes by the command and not by whether it will succeed: FREQ 1 counts as a
    // change although its value is out of range. One changing command is enough for the whole
    // line, whatever queries stand beside it, while OUTP:LOAD does not count because the load is
    // fixed.
    const Case cases[] = {
        {"FREQ?;*IDN?", false}, {"FREQ 440", true},     {"OUTP:LOAD 50", false},
        {"SYST:ERR?", false},   {"*OPC?;FREQ 1", true}, {"BOGUS 1", false},
        {"*CLS;*WAI", false},   {"*TRG", true},         {"BURS:NCYC 2;STAT?", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scpi_line_changes(c.line, std::strlen(c.line)), c.changes) << c.line;
    }
}

// Away from the loop a line is answered from the view alone.
TEST_F(ScpiCommands, QueriesAwayFromTheLoopReadTheViewTheyAreGiven) {
    // A copy of the live state, altered so that it differs from the real settings. RAMP and 1 in
    // the answer can therefore have come from the view alone.
    InstrumentView view = live_instrument_view();
    view.settings.waveform = WAVE_SAW_UP;
    view.settings.output_on = 1;
    char answer[256];
    const std::string line = "FUNC?;OUTP?;FREQ 440";
    const size_t length = run_scpi_line(line.data(), line.size(), &view, answer, sizeof answer);
    EXPECT_EQ(std::string(answer, length), "RAMP;1");
    // FREQ 440 would change the generator, which a line run on a view may not do, so it is refused
    // with -100 and adds nothing to the answer.
    EXPECT_EQ(errors(), std::vector<int>{-100});
    EXPECT_TRUE(settings_untouched());
}

TEST_F(ScpiCommands, AnswersThatDoNotFitAreLeftOutAndSaidSo) {
    std::string line;
    // An identity answer has at least 31 characters, so 700 of them come to more than 21,000, far
    // past the buffer this test counts on. The overflow is reported once for the line, not once
    // for each answer left out.
    for (int k = 0; k < 700; ++k) {
        line += "*IDN?;";
    }
    const std::string answer = run(line);
    EXPECT_LE(answer.size(), SCPI_ANSWER_BYTES);
    EXPECT_EQ(errors(), std::vector<int>{-100});
}

}  // namespace

// Each number command reads its own units and refuses another's; the
// on-or-off commands take no unit.
TEST_F(ScpiCommands, NumbersAreScaledByTheirCommandsUnits) {
    environment_settings.instrument = true;
    // These lambdas capture nothing, so they convert to the plain function pointer in Case. That
    // conversion needs the return type to be exactly int32_t, so a getter for a field of another
    // width has to state it.
    const auto repeat_ms = [] { return timed_setting_ms(generator_settings.repeat); };
    const auto cycles = [] { return generator_settings.burst.cycles; };
    const auto sweep_ms = [] { return sweep_setting.time_ms; };
    const auto sweep_start = [] { return sweep_setting.start_centihz; };
    struct Case {
        const char* line;
        int error;
        int32_t (*held)();  // what the line sets, where it takes
        int32_t value;
    };
    // Times are held in milliseconds with halves rounded up, so 2500US becomes 3. The limit is
    // checked before rounding: 900US would round to the permitted 1 and is still refused. Sweep
    // frequencies are held in hundredths of a hertz, so 2KHZ becomes 200000. A wrong unit gives
    // -220 on a number command but -224 on an on-or-off one.
    const Case cases[] = {
        {"BURS:INT:PER 250MS", 0, repeat_ms, 250},
        {"BURS:INT:PER 2500US", 0, repeat_ms, 3},
        {"BURS:INT:PER 1000US", 0, repeat_ms, 1},
        {"BURS:INT:PER 900US", -222, nullptr, 0},
        {"BURS:INT:PER 2KHZ", -220, nullptr, 0},
        {"BURS:NCYC MAX", 0, cycles, CYCLES_MAX},
        {"BURS:NCYC 2.5", 0, cycles, 3},
        {"BURS:NCYC 2.4", 0, cycles, 2},
        {"BURS:NCYC 5MS", -220, nullptr, 0},
        {"SWE:TIME 1500MS", 0, sweep_ms, 1500},
        {"SWE:TIME 2US", -222, nullptr, 0},
        {"SWE:TIME 2KHZ", -220, nullptr, 0},
        {"FREQ:STAR 2KHZ", 0, sweep_start, 200000},
        {"FREQ:STOP 2S", -220, nullptr, 0},
        {"SWE:STAT 1S", -224, nullptr, 0},
        {"BURS:STAT 1", 0, nullptr, 0},
        {"SWE:STAT 0", 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_EQ(errors(), c.error == 0 ? std::vector<int>{} : std::vector<int>{c.error});
        // Refused lines and the on-or-off commands have no getter, so for them the error queue is
        // the whole check.
        if (c.held != nullptr) {
            EXPECT_EQ(c.held(), c.value);
        }
    }
}
