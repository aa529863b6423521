// The parameters every command of a kind reads alike: an on-or-off command's
// boolean, a time to the millisecond, and a number query's MIN and MAX.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scpi/scpi_fixture.h"
#include "settings/sweep_setting.h"

namespace {

class CommonParameters : public ScpiCommands {};

TEST_F(CommonParameters, EveryOnOrOffCommandReadsTheSameBoolean) {
    environment_settings.instrument = true;
    struct Case {
        const char* parameter;
        const char* state;  // what the query answers after it
        int error;
    };
    const Case cases[] = {
        {"ON", "1", 0},       {"off", "0", 0},    {"1", "1", 0},     {"0", "0", 0},
        {"1.0", "1", 0},      {"+1E0", "1", 0},   {"2", "1", 0},     {"-1", "1", 0},
        {"0.5", "1", 0},      {"0.4", "0", 0},    {"-0.4", "0", 0},  {"0.0", "0", 0},
        {"MAYBE", "0", -224}, {"ONN", "0", -224}, {"1V", "0", -224}, {"'ON'", "0", -224},
        {"", "0", -109},      {"1,0", "0", -108},
    };
    for (const char* command : {"OUTP", "BURS:STAT", "SWE:STAT"}) {
        for (const Case& c : cases) {
            const std::string line = std::string(command) + " " + c.parameter;
            SCOPED_TRACE(line);
            // From the other state, so that the case shows what it set.
            run(std::string(command) + (c.error == 0 && c.state[0] == '0' ? " ON" : " OFF"));
            run(line);
            EXPECT_EQ(errors(), c.error == 0 ? std::vector<int>{} : std::vector<int>{c.error});
            EXPECT_EQ(run(std::string(command) + "?"), c.state);
        }
    }
}

// Half a millisecond rounds up for every time command, whatever the unit it
// was typed in, where the product of a unit's scale slips under the half.
TEST_F(CommonParameters, TimesRoundHalfAMillisecondUpAlike) {
    environment_settings.instrument = true;
    struct Case {
        const char* time;
        int32_t ms;
    };
    const Case cases[] = {
        {"10.5MS", 11},     {"0.0105", 11},    {"0.0105S", 11},    {"10500US", 11},
        {"12.5E-3", 13},    {"10.4999MS", 10}, {"0.0104999", 10},  {"500.5MS", 501},
        {"2003.5MS", 2004}, {"1.0005", 1001},  {"1000.5MS", 1001}, {"999.9995", 1000000},
        {"1000", 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        run(std::string("SWE:TIME ") + c.time + ";BURS:INT:PER " + c.time);
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(sweep_setting.time_ms, c.ms);
        EXPECT_EQ(timed_setting_ms(generator_settings.repeat), c.ms);
    }
}

// MIN and MAX mean one value to a number command and to its query.
TEST_F(CommonParameters, ANumberQuerysLimitsAreThoseItsCommandSets) {
    environment_settings.instrument = true;
    for (const char* command : {"FREQ", "FREQ:STAR", "FREQ:STOP", "VOLT", "FUNC:RAMP:SYMM",
                                "BURS:NCYC", "BURS:INT:PER", "SWE:TIME"}) {
        for (const char* limit : {"MIN", "MAX"}) {
            const std::string set = std::string(command) + " " + limit;
            SCOPED_TRACE(set);
            const std::string asked = run(std::string(command) + "? " + limit);
            run(set);
            EXPECT_EQ(run(std::string(command) + "?"), asked);
            EXPECT_TRUE(errors().empty());
        }
    }
}

}  // namespace
