// The typed frequency's entry, pass by pass as the main loop reads keys: what
// was typed, all of it at once as a paste or quick typing stores it.
#include "input/frequency_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_fixture.h"
#include "settings/environment.h"

namespace {

// A RawKey holds a character code and a scan code. Keys built here and by typed() carry a
// character, while the Alt keys below have character 0 and only a scan code.
constexpr RawKey ENTER = {13, 0x1C};
constexpr RawKey BACKSPACE = {8, 0x0E};
constexpr RawKey DELETE_KEY = {127, 0x0E};  // Backspace as most terminals send it
// The three Alt keys have scan codes equal to the ASCII codes of entry characters: 48 is "0", 46
// is "." and 49 is "1". Code that took the scan code for a character would type them, so these
// values must stay as they are for the Alt cases to test anything.
constexpr RawKey ALT_B = {0, 48};           // reads as "0"
constexpr RawKey ALT_C = {0, 46};           // reads as "."
constexpr RawKey ALT_N = {0, 49};           // reads as "1"

// Turns a string into key presses, with "\r" as the full Enter key and other characters given scan
// code 0. A line feed is not translated, so the case that ends an entry with one adds {10, 0}
// itself.
std::vector<RawKey> typed(const char* text) {
    std::vector<RawKey> keys;
    for (const char* c = text; *c != '\0'; ++c) {
        keys.push_back(*c == '\r' ? ENTER : RawKey{static_cast<uint8_t>(*c), 0});
    }
    return keys;
}

// The left side is taken by value, so the table can chain typed text and special keys in the order
// they are pressed without changing either operand.
std::vector<RawKey> operator+(std::vector<RawKey> keys, const std::vector<RawKey>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// One row of the table: the keys, then the state expected after the last of them. The frequency is
// the one in force, not the one typed, so a refused or dropped entry still expects 1 kHz.
struct EntryCase {
    const char* name;
    std::vector<RawKey> keys;  // typed all at once, in the frequency menu
    FrequencySetting frequency;
    bool open;         // the entry, after the last key
    const char* text;  // what it holds
    FrequencyCheck refused;
    int16_t menu;
};

// Value, range and hundredths of a step: a step is a tenth of the range, so 10 steps of 100 Hz
// make 1000 Hz. Cases that set nothing expect this, so it must match the frequency the program
// state starts with.
constexpr FrequencySetting ONE_KILOHERTZ = {10, RANGE_X1KHZ, 0};
// No refusal stands. An entry still being typed has this value as well as one that is closed.
constexpr auto HOLDS = FrequencyCheck::holds;

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EntryCase. Failures then show the case's name instead of its bytes.
void PrintTo(const EntryCase& entry_case, std::ostream* out) {
    *out << entry_case.name;
}

// InputTest is already a fixture, so the parameter comes in through WithParamInterface, and the
// TEST_F tests below can use the same base.
class FrequencyEntryKeys : public InputTest, public testing::WithParamInterface<EntryCase> {};

// Each pass takes one key, and a pass's command is applied before the next.
void run_passes() {
    // The limit keeps a key that is never taken from hanging the test. The longest row has 13
    // keys, one a pass, so 40 leaves ample room.
    for (int pass = 0; pass < 40 && key_available(); ++pass) {
        read_and_dispatch();
        apply_pending_command();
    }
    ASSERT_FALSE(key_available());
}

TEST_P(FrequencyEntryKeys, FormTheFrequencyOrSayWhyNot) {
    const EntryCase& c = GetParam();
    environment_settings.instrument = true;
    menu_state.current_menu = MENU_FREQUENCY;
    // All keys are stored before the first pass, so later ones wait in the buffer while earlier
    // ones are handled, as in a paste.
    for (const RawKey& key : c.keys) {
        ASSERT_TRUE(store_key(key.character, key.scan_code));
    }
    run_passes();
    EXPECT_TRUE(same_frequency(frequency_setting(generator_settings), c.frequency))
        << generator_settings.freq_value << " " << generator_settings.freq_fine << " in "
        << generator_settings.freq_range;
    EXPECT_EQ(frequency_entry.open, c.open);
    // The std::string makes this compare characters; EXPECT_EQ on two C strings would compare
    // their addresses.
    EXPECT_EQ(std::string(frequency_entry.text), c.text);
    EXPECT_EQ(frequency_entry.refused, c.refused);
    EXPECT_EQ(menu_state.current_menu, c.menu);
}

// "1234" gives 12 steps of 100 Hz and 34 hundredths of a step, 1200 + 34 Hz; "19.99k" gives 19
// steps of 1 kHz and 99 hundredths. Up from 440 Hz goes to 45 steps of 10 Hz, Down to 40.
// Backspace can empty an entry without closing it, and Enter then refuses it as unreadable.
INSTANTIATE_TEST_SUITE_P(
    Table, FrequencyEntryKeys,
    testing::Values(
        EntryCase{
            "Pasted440", typed("440\r"), {44, RANGE_X100, 0}, false, "", HOLDS, MENU_FREQUENCY},
        EntryCase{
            "FourDigits", typed("1234\r"), {12, RANGE_X1KHZ, 34}, false, "", HOLDS, MENU_FREQUENCY},
        EntryCase{
            "Kilohertz", typed("19.99k\r"), {19, RANGE_X10K, 99}, false, "", HOLDS, MENU_FREQUENCY},
        EntryCase{"TenthsOfAHertz",
                  typed("12.5\r"),
                  {12, RANGE_X10HZ, 50},
                  false,
                  "",
                  HOLDS,
                  MENU_FREQUENCY},
        EntryCase{"ALineFeedEndsItToo",
                  typed("440") + std::vector<RawKey>{{10, 0}},
                  {44, RANGE_X100, 0},
                  false,
                  "",
                  HOLDS,
                  MENU_FREQUENCY},
        EntryCase{"TwoInARow",
                  typed("440\r1234\r"),
                  {12, RANGE_X1KHZ, 34},
                  false,
                  "",
                  HOLDS,
                  MENU_FREQUENCY},
        EntryCase{"BackspaceEdits",
                  typed("449") + std::vector<RawKey>{BACKSPACE} + typed("5\r"),
                  {44, RANGE_X100, 50},
                  false,
                  "",
                  HOLDS,
                  MENU_FREQUENCY},
        EntryCase{
            "DeleteEditsToo",
            typed("44") + std::vector<RawKey>{DELETE_KEY, DELETE_KEY, DELETE_KEY} + typed("80\r"),
            {80, RANGE_X10HZ, 0},
            false,
            "",
            HOLDS,
            MENU_FREQUENCY},
        EntryCase{"OpenWhileTyped", typed("12.3"), ONE_KILOHERTZ, true, "12.3", HOLDS,
                  MENU_FREQUENCY},
        EntryCase{"EscDropsTheEntryOnly", typed("440") + std::vector<RawKey>{KEY_ESC},
                  ONE_KILOHERTZ, false, "", HOLDS, MENU_FREQUENCY},
        EntryCase{"F10DropsTheEntryOnly", typed("440") + std::vector<RawKey>{function_key(10)},
                  ONE_KILOHERTZ, false, "", HOLDS, MENU_FREQUENCY},
        EntryCase{"OutOfRange", typed("25k\r"), ONE_KILOHERTZ, true, "25k",
                  FrequencyCheck::out_of_range, MENU_FREQUENCY},
        EntryCase{"BelowTenHertz", typed("9.5\r"), ONE_KILOHERTZ, true, "9.5",
                  FrequencyCheck::out_of_range, MENU_FREQUENCY},
        EntryCase{"TooManyDigits", typed("12345\r"), ONE_KILOHERTZ, true, "12345",
                  FrequencyCheck::too_many_digits, MENU_FREQUENCY},
        EntryCase{"Unreadable", typed("1.2.3\r"), ONE_KILOHERTZ, true, "1.2.3",
                  FrequencyCheck::unreadable, MENU_FREQUENCY},
        EntryCase{"EmptyAfterBackspace", typed("4") + std::vector<RawKey>{BACKSPACE, ENTER},
                  ONE_KILOHERTZ, true, "", FrequencyCheck::unreadable, MENU_FREQUENCY},
        EntryCase{"EditingClearsTheReason", typed("25k\r") + std::vector<RawKey>{BACKSPACE},
                  ONE_KILOHERTZ, true, "25", HOLDS, MENU_FREQUENCY},
        EntryCase{"RefusedThenMended",
                  typed("25k\r") + std::vector<RawKey>{BACKSPACE, BACKSPACE} + typed("0k\r"),
                  {20, RANGE_X10K, 0},
                  false,
                  "",
                  HOLDS,
                  MENU_FREQUENCY},
        EntryCase{"TenCharactersAtMost", typed("0000000000440"), ONE_KILOHERTZ, true, "0000000000",
                  HOLDS, MENU_FREQUENCY},
        // Alt combinations whose codes read as "0", "1" and "." are not typed.
        EntryCase{"AltKeysAreNoCharacters",
                  typed("4") + std::vector<RawKey>{ALT_B, ALT_N, ALT_C} + typed("0\r"),
                  {40, RANGE_X10HZ, 0},
                  false,
                  "",
                  HOLDS,
                  MENU_FREQUENCY},
        EntryCase{"AnAltKeyOpensNothing",
                  {ALT_C, ALT_B},
                  ONE_KILOHERTZ,
                  false,
                  "",
                  HOLDS,
                  MENU_FREQUENCY},
        // With no entry open, the keys act as they always did.
        EntryCase{"EnterAloneDoesNothing",
                  {ENTER, BACKSPACE},
                  ONE_KILOHERTZ,
                  false,
                  "",
                  HOLDS,
                  MENU_FREQUENCY},
        EntryCase{"EscAfterTheEntryGoesBack",
                  typed("440\r") + std::vector<RawKey>{KEY_ESC},
                  {44, RANGE_X100, 0},
                  false,
                  "",
                  HOLDS,
                  MENU_MAIN},
        EntryCase{"UpFromATypedValueGoesToTheGrid",
                  typed("440\r") + std::vector<RawKey>{function_key(3)},
                  {45, RANGE_X100, 0},
                  false,
                  "",
                  HOLDS,
                  MENU_FREQUENCY},
        EntryCase{"DownFromATypedValueGoesToTheGrid",
                  typed("440\r") + std::vector<RawKey>{function_key(4)},
                  {40, RANGE_X100, 0},
                  false,
                  "",
                  HOLDS,
                  MENU_FREQUENCY},
        EntryCase{"ARangeKeyWhileOpenActsAndTheEntryStays",
                  typed("44") + std::vector<RawKey>{function_key(5)} + typed("0"),
                  {10, RANGE_X10HZ, 0},
                  true,
                  "440",
                  HOLDS,
                  MENU_FREQUENCY}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Without the instrument, and in another menu with it, nothing is typed and
// keys typed ahead are discarded as ever: only the first "4" is read.
TEST_F(InputTest, NoEntryWithoutTheInstrumentOrOutsideTheFrequencyMenu) {
    struct Case {
        bool instrument;
        int16_t menu;
    };
    // Each case breaks just one of the two conditions, so neither can hide behind the other.
    for (const Case c : {Case{false, MENU_FREQUENCY}, Case{true, MENU_MAIN}}) {
        // Both cases run in one test body, so the second must not inherit state from the first.
        reset_program_state();
        environment_settings.instrument = c.instrument;
        menu_state.current_menu = c.menu;
        for (const RawKey& key : typed("440\r")) {
            ASSERT_TRUE(store_key(key.character, key.scan_code));
        }
        // One read empties the buffer of all four keys here, whereas with an entry possible each
        // pass takes one.
        read_and_dispatch();
        EXPECT_FALSE(key_available()) << c.instrument << " " << c.menu;
        // Applied so that a command wrongly made from the discarded keys would show in the checks
        // below.
        apply_pending_command();
        EXPECT_FALSE(frequency_entry.open);
        EXPECT_TRUE(same_frequency(frequency_setting(generator_settings), ONE_KILOHERTZ));
    }
}

// A key typed into the entry while a help page is up shows the entry where the
// page was, whether it opens the entry or goes on with one.
TEST_F(InputTest, TypingBlanksTheHelpPage) {
    environment_settings.instrument = true;
    menu_state.current_menu = MENU_FREQUENCY;
    // The entry goes from "4" to "44", back to "4", and is then refused by Enter: opening, adding,
    // deleting and refusing must each remove the page.
    for (const RawKey typed_key : {RawKey{'4', 0}, RawKey{'4', 0}, BACKSPACE, ENTER}) {
        store_keys({function_key(1)});
        read_and_dispatch();
        // Help must be up again before each key, or the check for 0 below would pass without
        // testing anything.
        ASSERT_EQ(menu_state.help_visible, 1);
        store_keys({typed_key});
        read_and_dispatch();
        EXPECT_EQ(menu_state.help_visible, 0) << static_cast<int>(typed_key.character);
    }
    EXPECT_TRUE(frequency_entry.open) << "4 Hz is refused and stays typed";
    // The text left is "4", and 4 Hz is under the 10 Hz minimum, like "9.5" in the table.
    EXPECT_EQ(frequency_entry.refused, FrequencyCheck::out_of_range);
}

}  // namespace
