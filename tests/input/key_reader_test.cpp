#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_fixture.h"
#include "settings/environment.h"

namespace {

class KeyReaderTest : public InputTest {};

struct KeyCase {
    const char* name;
    std::vector<RawKey> typed;
    uint8_t code;
    uint8_t quits;  // as the pass that reads it acts on it, in any menu
};

// Whatever was typed, one call takes the first key and discards the rest.
const KeyCase key_cases[] = {
    {"nothing typed", {}, KEY_NONE, 0},
    {"Esc acts as F10", {KEY_ESC}, KEY_F10, 0},
    {"F1", {function_key(1)}, 129, 0},
    {"F2", {function_key(2)}, 130, 0},
    {"F10", {function_key(10)}, 138, 0},
    {"Alt-X", {KEY_ALT_X}, 45, 1},
    {"the character -, whose code is Alt-X's scan code", {{'-', 0x0C}}, 45, 0},
    {"character H", {{'H', 0x23}}, 72, 0},
    {"cursor Up reads as H", {KEY_CURSOR_UP}, 72, 0},
    {"scan code below F1", {{0, 58}}, 58, 0},
    {"scan code above F10", {{0, 69}}, 69, 0},
    {"Alt-9 is no function key", {{0, 128}}, 128, 0},
    {"Alt-0 acts as F1", {{0, 129}}, 129, 0},
    {"Ctrl-PgUp acts as F4", {{0, 132}}, 132, 0},
    {"character 129 acts as F1", {{129, 0}}, 129, 0},
    {"character 138 acts as F10", {{138, 0}}, 138, 0},
    {"character 255", {{255, 0}}, 255, 0},
    {"characters typed ahead", {{'a', 0x1E}, {'b', 0x30}, {'c', 0x2E}}, 'a', 0},
    {"function keys typed ahead", {function_key(3), function_key(4), KEY_ESC}, 131, 0},
    {"Alt-X typed after another key", {{'a', 0x1E}, KEY_ALT_X}, 'a', 0},
    {"Alt-X typed after F1", {function_key(1), KEY_ALT_X}, 129, 0},
    {"Alt-X typed before F1", {KEY_ALT_X, function_key(1)}, 45, 1},
};

TEST_F(KeyReaderTest, KeyCodes) {
    for (const KeyCase& c : key_cases) {
        reset_program_state();
        for (const RawKey& key : c.typed) {
            ASSERT_TRUE(store_key(key.character, key.scan_code)) << c.name;
        }
        EXPECT_EQ(read_key(), c.code) << c.name;
        EXPECT_FALSE(key_available()) << c.name << ": type-ahead must be discarded";
        for (const int16_t menu : {MENU_FREQUENCY, MENU_MODE}) {  // F10 there is Exit
            reset_program_state();
            menu_state.current_menu = menu;
            for (const RawKey& key : c.typed) {
                ASSERT_TRUE(store_key(key.character, key.scan_code)) << c.name;
            }
            read_and_dispatch();
            EXPECT_EQ(quit_requested, c.quits) << c.name << " in menu " << menu;
        }
    }
}

// The ring's limit: everything that fits is still discarded code by code.
TEST_F(KeyReaderTest, FullRingIsDiscardedBehindTheFirstKey) {
    store_keys({function_key(5)});
    for (int i = 0; i < 14; ++i) {
        store_keys({KEY_ALT_X});
    }
    EXPECT_EQ(read_key(), 133);
    EXPECT_EQ(quit_requested, 0);
    EXPECT_FALSE(key_available());
    EXPECT_EQ(read_key(), KEY_NONE);
}

// A key read leaves nothing behind: the next call finds no key.
TEST_F(KeyReaderTest, SecondCallFindsNothing) {
    store_keys({function_key(1), {'z', 0x2C}});
    EXPECT_EQ(read_key(), KEY_F1);
    EXPECT_EQ(read_key(), KEY_NONE);
}

// The title screen takes only the 0 of an extended key; its scan code is then
// read as a character of the same number.
TEST_F(KeyReaderTest, ScanCodeLeftByTheTitleReadsAsACharacter) {
    store_keys({function_key(1), {'q', 0x10}});
    ASSERT_EQ(read_raw_key(), 0);
    EXPECT_EQ(read_key(), 59);
    EXPECT_FALSE(key_available());
}

// Quitting is never undone by a later key.
TEST_F(KeyReaderTest, QuitStaysRequested) {
    store_keys({KEY_ALT_X});
    read_and_dispatch();
    store_keys({function_key(1)});
    read_and_dispatch();
    EXPECT_EQ(menu_state.help_visible, 1);  // F1 acted
    EXPECT_EQ(quit_requested, 1);
}

// A pass that found no key discards nothing: a key that comes while the
// keyboard is polled (the wait a poll finding nothing twice makes) is the next
// pass's key, with the typed entry offered or not.
TEST_F(KeyReaderTest, AKeyThatComesAfterNoneWasFoundIsKept) {
    for (const bool entry_offered : {false, true}) {
        reset_program_state();
        environment_settings.instrument = entry_offered;
        menu_state.current_menu = MENU_FREQUENCY;
        static bool typed = false;
        typed = false;
        set_key_wait([] {  // Alt-X comes, once, as the poll waits
            if (!typed) {
                typed = store_key(0, 45);
            }
        });
        read_and_dispatch();
        EXPECT_EQ(quit_requested, 0) << entry_offered;
        ASSERT_TRUE(key_available()) << entry_offered << ": the key that came was discarded";
        set_key_wait(nullptr);
        read_and_dispatch();
        EXPECT_EQ(quit_requested, 1) << entry_offered;
    }
}

}  // namespace
