// Shared set-up for the input tests: an empty keyboard and the initial records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "app/program.h"
#include "app/program_state.h"
#include "console/keyboard.h"
#include "input/key_reader.h"
#include "input/menus.h"
#include "settings/settings.h"

// A raw key as the keyboard stores it: a character with its scan code, or 0
// and the scan code of a key with no character.
struct RawKey {
    uint8_t character;
    uint8_t scan_code;
};

inline constexpr RawKey KEY_ESC = {27, 0x01};
inline constexpr RawKey KEY_ALT_X = {0, 45};
inline constexpr RawKey KEY_CURSOR_UP = {0, 72};

inline constexpr RawKey function_key(int number) {
    return RawKey{0, static_cast<uint8_t>(58 + number)};
}

inline void store_keys(std::initializer_list<RawKey> keys) {
    for (const RawKey& key : keys) {
        ASSERT_TRUE(store_key(key.character, key.scan_code));
    }
}

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_program_state(); }
    void TearDown() override { reset_program_state(); }
};
