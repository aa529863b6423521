/*
 * Drives commands through the one pending_command slot into generator_settings and checks the
 * record they leave. A test fills the slot, apply_pending_command acts on it and empties its
 * category, and the test then reads the settings. Both are globals, so the fixture resets the
 * program state before each test. Within a test the state carries over from command to command,
 * and several tables rely on that order. Frequencies are tested both as key steps and as values
 * set in hundredths of a hertz.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/program_state.h"

namespace {

// The parameterised fixtures below derive from this one, so each of their cases also starts from a
// fresh program state.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_program_state(); }

    // Fills the slot and empties it at once, so the effect of each command can be checked before
    // the next one is posted.
    static void apply(int16_t category, int16_t code) {
        pending_command = PendingCommand{category, code};
        apply_pending_command();
    }
};

TEST_F(SettingsTest, StartsAtOneKilohertzSineWithNothingPending) {
    const GeneratorSettings& s = generator_settings;
    // The value counts tenths of the range's unit here: 10 in RANGE_X1KHZ is 1.00 kHz.
    EXPECT_EQ(s.freq_value, 10);
    EXPECT_EQ(s.freq_range, RANGE_X1KHZ);
    EXPECT_EQ(s.waveform, WAVE_SINE);
    EXPECT_EQ(s.level, LEVEL_0DBM);
    for (const TimedSetting* t : {&s.burst, &s.repeat}) {
        EXPECT_EQ(t->time_value, 0);
        EXPECT_EQ(t->time_range, 0);
        EXPECT_EQ(t->enabled, 0);
    }
    EXPECT_EQ(s.output_on, 0);
    // CAT_NONE is what marks the slot as empty; the code is -1 only until a first command is
    // posted.
    EXPECT_EQ(pending_command.category, CAT_NONE);
    EXPECT_EQ(pending_command.code, -1);
}

// A start value and range, a sequence of frequency codes, the value and range after each.
struct FrequencyCase {
    // Also becomes the test's name suffix, so it must be unique in the table and hold no blanks or
    // punctuation.
    const char* name;
    int16_t start_value;
    int16_t start_range;
    // Steps and range changes share one category, so one list can mix them.
    std::vector<int16_t> codes;
    std::vector<int16_t> values;
    int16_t final_range;
};

// Names the case in ctest and in failure messages instead of dumping its bytes.
void PrintTo(const FrequencyCase& frequency_case, std::ostream* out) {
    *out << frequency_case.name;
}

class FrequencyCommands : public SettingsTest,
                          public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(FrequencyCommands, FollowTheStepAndLimitOfTheRangeInForce) {
    const FrequencyCase& c = GetParam();
    // Written straight into the record, so a case can start at a value off the step grid, such as
    // 13.
    generator_settings.freq_value = c.start_value;
    generator_settings.freq_range = c.start_range;
    // Must stop the test: with fewer values than codes, the loop would read past the end of
    // values.
    ASSERT_EQ(c.codes.size(), c.values.size());
    for (size_t i = 0; i < c.codes.size(); ++i) {
        apply(CAT_FREQUENCY, c.codes[i]);
        EXPECT_EQ(generator_settings.freq_value, c.values[i]) << "after command " << i;
    }
    EXPECT_EQ(generator_settings.freq_range, c.final_range);
}

constexpr int16_t UP = CODE_UP;
constexpr int16_t DOWN = CODE_DOWN;

// Up and Down step by 5 in RANGE_X1KHZ and RANGE_X100 and by 1 in RANGE_X10K, where the top is 20
// instead of 95. The limit is tested on the old value, not the result: 93 is below 95, so Up gives
// 98, and 98 then stays. In the same way Down takes 13 to 8, below the floor of 10, and 8 then
// stays. Entering RANGE_X10K cuts 45 to 20 but keeps 15; leaving it keeps the value.
INSTANTIATE_TEST_SUITE_P(
    Table, FrequencyCommands,
    ::testing::Values(
        FrequencyCase{"UpFromTen", 10, RANGE_X1KHZ, {UP}, {15}, RANGE_X1KHZ},
        FrequencyCase{"UpToTheLimitAndStays", 90, RANGE_X1KHZ, {UP, UP}, {95, 95}, RANGE_X1KHZ},
        FrequencyCase{"DownAtTheFloorStays", 15, RANGE_X1KHZ, {DOWN, DOWN}, {10, 10}, RANGE_X1KHZ},
        FrequencyCase{"TenKiloClampsTo20", 45, RANGE_X1KHZ, {RANGE_X10K}, {20}, RANGE_X10K},
        FrequencyCase{"TenKiloKeeps15", 15, RANGE_X1KHZ, {RANGE_X10K}, {15}, RANGE_X10K},
        FrequencyCase{
            "TenKiloStepsByOne", 20, RANGE_X10K, {UP, DOWN, DOWN}, {20, 19, 18}, RANGE_X10K},
        FrequencyCase{"LeavingTenKiloKeepsValue",
                      17,
                      RANGE_X10K,
                      {RANGE_X10HZ, RANGE_X100},
                      {17, 17},
                      RANGE_X100},
        FrequencyCase{"StepFollowsRangeWhenApplied",
                      20,
                      RANGE_X10K,
                      {UP, RANGE_X100, UP},
                      {20, 20, 25},
                      RANGE_X100},
        FrequencyCase{
            "OffGridClimbsPastTheLimit",
            13,
            RANGE_X10K,
            {RANGE_X1KHZ, UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, UP},
            {13, 18, 23, 28, 33, 38, 43, 48, 53, 58, 63, 68, 73, 78, 83, 88, 93, 98, 98},
            RANGE_X1KHZ},
        FrequencyCase{"OffGridFallsBelowTheFloor",
                      13,
                      RANGE_X1KHZ,
                      {DOWN, DOWN, RANGE_X10K, UP},
                      {8, 8, 8, 9},
                      RANGE_X10K},
        FrequencyCase{"CodesTwoAndThreeDoNothing",
                      10,
                      RANGE_X1KHZ,
                      {2, 3, 8, -1},
                      {10, 10, 10, 10},
                      RANGE_X1KHZ}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(SettingsTest, WaveformAndLevelTakeOnlyTheirCodes) {
    struct Case {
        int16_t category;
        int16_t code;
        int16_t waveform;
        int16_t level;
    };
    // The rows run in order on one record: each expects what the rows before it left, so a code
    // that is not taken shows as an unchanged pair.
    const Case cases[] = {
        {CAT_WAVEFORM, WAVE_SAW_DOWN, WAVE_SAW_DOWN, 0},
        {CAT_WAVEFORM, WAVEFORM_COUNT, WAVE_SAW_DOWN, 0},
        {CAT_WAVEFORM, -1, WAVE_SAW_DOWN, 0},
        {CAT_LEVEL, LEVEL_MINUS20, WAVE_SAW_DOWN, 2},
        {CAT_LEVEL, 3, WAVE_SAW_DOWN, 2},
        {CAT_WAVEFORM, WAVE_SINE, WAVE_SINE, 2},
        {CAT_LEVEL, LEVEL_0DBM, WAVE_SINE, 0},
    };
    for (const Case& c : cases) {
        apply(c.category, c.code);
        EXPECT_EQ(generator_settings.waveform, c.waveform) << c.category << "/" << c.code;
        EXPECT_EQ(generator_settings.level, c.level) << c.category << "/" << c.code;
    }
}

TEST_F(SettingsTest, ModeSetsBothFlagsAndNoTimes) {
    // Times other than 0, with both flags off: the first row's flags must then come from the
    // command, and a mode that touched a time would show in the checks after the loop.
    generator_settings.burst = {42, TRANGE_X1S, 0};
    generator_settings.repeat = {17, TRANGE_X10S, 0};
    struct Case {
        int16_t code;
        uint8_t burst;
        uint8_t repeat;
    };
    // The rows with 3 and -1 expect the flags of the row before them, since these codes change
    // nothing.
    const Case cases[] = {{MODE_REPEATED, 1, 1},
                          {MODE_ONE_BURST, 1, 0},
                          {3, 1, 0},
                          {MODE_CONTINUOUS, 0, 0},
                          {-1, 0, 0}};
    for (const Case& c : cases) {
        apply(CAT_MODE, c.code);
        EXPECT_EQ(generator_settings.burst.enabled, c.burst) << c.code;
        EXPECT_EQ(generator_settings.repeat.enabled, c.repeat) << c.code;
    }
    EXPECT_EQ(generator_settings.burst.time_value, 42);
    EXPECT_EQ(generator_settings.burst.time_range, TRANGE_X1S);
    EXPECT_EQ(generator_settings.repeat.time_value, 17);
    EXPECT_EQ(generator_settings.repeat.time_range, TRANGE_X10S);
}

TEST_F(SettingsTest, TimeCommandsActOnTheirOwnSetting) {
    struct Case {
        int16_t start;
        int16_t code;
        int16_t value;
        int16_t range;
    };
    // Each row gives the start value, the code, then the value and range expected. Steps are by 1
    // up to 100. Down stops at 10, yet 0 stays 0 and Up from there gives 1. A range code changes
    // the range and keeps the value, here 37; the code one past TRANGE_X10S changes neither.
    const Case cases[] = {
        {0, CODE_DOWN, 0, 0},         {0, CODE_UP, 1, 0},       {100, CODE_UP, 100, 0},
        {99, CODE_UP, 100, 0},        {11, CODE_DOWN, 10, 0},   {10, CODE_DOWN, 10, 0},
        {37, TRANGE_X0_1S, 37, 2},    {37, TRANGE_X10S, 37, 4}, {37, 5, 37, 0},
        {37, 1 + TRANGE_X10S, 37, 0},
    };
    for (const int16_t category : {CAT_BURST_TIME, CAT_REPEAT_TIME}) {
        // A reference, not a copy: the loop sets the start through it and reads the result of the
        // command from it.
        TimedSetting& acted =
            category == CAT_BURST_TIME ? generator_settings.burst : generator_settings.repeat;
        const TimedSetting& other =
            category == CAT_BURST_TIME ? generator_settings.repeat : generator_settings.burst;
        for (const Case& c : cases) {
            // Clears both settings, so the rows do not depend on each other. It must come before
            // the start value is set, which it would otherwise wipe out.
            generator_settings.burst = generator_settings.repeat = TimedSetting{0, 0, 0};
            acted = TimedSetting{c.start, 0, 0};
            apply(category, c.code);
            EXPECT_EQ(acted.time_value, c.value) << category << ": " << c.start << "/" << c.code;
            EXPECT_EQ(acted.time_range, c.range) << category << ": " << c.start << "/" << c.code;
            EXPECT_EQ(other.time_value, 0);
            EXPECT_EQ(other.time_range, 0);
        }
    }
}

TEST_F(SettingsTest, UnknownCategoriesChangeNothingAndClearTheSlot) {
    // The literals are given their type because a braced list in a for loop needs one element
    // type, and a plain 0 is an int.
    for (const int16_t category : {int16_t{0}, int16_t{7}, int16_t{100}, CAT_NONE}) {
        for (const int16_t code : {int16_t{0}, int16_t{1}, int16_t{4}}) {
            apply(category, code);
            // The whole record is compared as bytes, so a change to a field this test does not
            // name is caught too.
            EXPECT_EQ(std::memcmp(&generator_settings, &INITIAL_GENERATOR_SETTINGS,
                                  sizeof generator_settings),
                      0)
                << category << "/" << code;
            EXPECT_EQ(pending_command.category, CAT_NONE);
            EXPECT_EQ(pending_command.code, code) << "the code is left as it was";
        }
    }
}

TEST_F(SettingsTest, AppliedCommandIsClearedAndNotAppliedTwice) {
    apply(CAT_FREQUENCY, CODE_UP);
    EXPECT_EQ(pending_command.category, CAT_NONE);
    // Called directly, because apply would fill the slot again. One step takes 10 to 15; a command
    // applied twice would give 20.
    apply_pending_command();
    EXPECT_EQ(generator_settings.freq_value, 15);
}

// A frequency set as a value, as a typed entry or a remote command posts it.
struct SetFrequencyCase {
    const char* name;
    std::vector<PendingCommand> commands;  // from 1.00 kHz
    FrequencySetting after;
    // 1 while the frequency stems from a set value, also after a range key; 0 once Up or Down has
    // moved it to the grid. A refused value leaves it as it was.
    uint8_t typed;
};

void PrintTo(const SetFrequencyCase& set_case, std::ostream* out) {
    *out << set_case.name;
}

class SetFrequencyCommands : public SettingsTest,
                             public ::testing::WithParamInterface<SetFrequencyCase> {};

TEST_P(SetFrequencyCommands, SetTheRecordOrChangeNothing) {
    const SetFrequencyCase& c = GetParam();
    for (const PendingCommand& command : c.commands) {
        pending_command = command;
        apply_pending_command();
        // A refused frequency empties the slot as well, so it is not tried again on the next pass.
        EXPECT_EQ(pending_command.category, CAT_NONE);
    }
    EXPECT_TRUE(same_frequency(frequency_setting(generator_settings), c.after))
        << generator_settings.freq_value << " " << generator_settings.freq_fine << " in "
        << generator_settings.freq_range;
    EXPECT_EQ(generator_settings.freq_typed, c.typed);
}

// Takes hundredths of a hertz: 123400 is 1234 Hz, held as 12 in RANGE_X1KHZ with 34 as the fine
// digits.
constexpr PendingCommand set_to(int32_t centihertz) {
    return {CAT_FREQUENCY, CODE_SET_FREQUENCY, centihertz};
}
constexpr PendingCommand frequency_key(int16_t code) {
    return {CAT_FREQUENCY, code, 0};
}

// 123450 is 1234.5 Hz, five digits, so the record stays at 1.00 kHz. From a set 440 Hz, Up goes to
// 45 and not 49, and the next Up steps by 5 to 50. At 955 Hz Up has no grid value left, so the
// frequency and its typed mark stay. A range key reuses the digits: 1.234 kHz becomes 12.34 kHz,
// but 2.099 kHz would become 20.99 kHz, so it is held at 20 with the fine digits dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, SetFrequencyCommands,
    ::testing::Values(
        SetFrequencyCase{"FourDigitsInTheirDecade", {set_to(123400)}, {12, RANGE_X1KHZ, 34}, 1},
        SetFrequencyCase{"TheDecadeChoosesTheRange", {set_to(1250)}, {12, RANGE_X10HZ, 50}, 1},
        SetFrequencyCase{"TooFineChangesNothing", {set_to(123450)}, {10, RANGE_X1KHZ, 0}, 0},
        SetFrequencyCase{"AboveTheTopChangesNothing", {set_to(2000100)}, {10, RANGE_X1KHZ, 0}, 0},
        SetFrequencyCase{"BelowTenHertzChangesNothing", {set_to(999)}, {10, RANGE_X1KHZ, 0}, 0},
        SetFrequencyCase{
            "UpGoesToTheGrid", {set_to(44000), frequency_key(UP)}, {45, RANGE_X100, 0}, 0},
        SetFrequencyCase{
            "DownGoesToTheGrid", {set_to(44000), frequency_key(DOWN)}, {40, RANGE_X100, 0}, 0},
        SetFrequencyCase{"OnTheGridItStepsAsTheMenusDo",
                         {set_to(44000), frequency_key(UP), frequency_key(UP)},
                         {50, RANGE_X100, 0},
                         0},
        SetFrequencyCase{
            "UpAtTheTopStaysSet", {set_to(95500), frequency_key(UP)}, {95, RANGE_X100, 50}, 1},
        SetFrequencyCase{"ARangeKeyCarriesAllFourDigits",
                         {set_to(123400), frequency_key(RANGE_X10K)},
                         {12, RANGE_X10K, 34},
                         1},
        SetFrequencyCase{"TenKiloHoldsNothingAbove20k",
                         {set_to(209900), frequency_key(RANGE_X10K)},
                         {20, RANGE_X10K, 0},
                         1},
        SetFrequencyCase{"TenKiloClampsASetValueTo20k",
                         {set_to(44000), frequency_key(RANGE_X10K)},
                         {20, RANGE_X10K, 0},
                         1}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(SettingsTest, PostedFrequencyIsTheCommandThatSetsIt) {
    // Posting only fills the slot; the record changes when the command is applied.
    post_frequency(1999000);
    EXPECT_EQ(pending_command.category, CAT_FREQUENCY);
    EXPECT_EQ(pending_command.code, CODE_SET_FREQUENCY);
    apply_pending_command();
    EXPECT_TRUE(same_frequency(frequency_setting(generator_settings), {19, RANGE_X10K, 99}));
    post_frequency(int64_t{1} << 40);  // nothing wraps round into range
    apply_pending_command();
    EXPECT_TRUE(same_frequency(frequency_setting(generator_settings), {19, RANGE_X10K, 99}));
    // Sets the record without the slot and returns the verdict. 440.55 Hz has five digits, so the
    // second call is refused and 440.5 Hz stays: 44 in RANGE_X100 with 5 as the fine digits.
    EXPECT_EQ(set_frequency(44050), FrequencyCheck::holds);
    EXPECT_EQ(set_frequency(44055), FrequencyCheck::too_many_digits);
    EXPECT_TRUE(same_frequency(frequency_setting(generator_settings), {44, RANGE_X100, 5}));
}

}  // namespace
