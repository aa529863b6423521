// The ring between two threads, as the program uses it: the keyboard thread
// stores, the logic's thread takes and watches the tail. Run under
// ThreadSanitizer too, where a missing ordering shows as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "console/keyboard.h"

namespace {

constexpr int KEY_COUNT = 20000;

class KeyboardThread : public testing::Test {
  protected:
    void SetUp() override {
        set_key_wait(nullptr);
        clear_keyboard();
    }
    void TearDown() override { clear_keyboard(); }
};

// Key i is 'a' + i % 26, every seventh an extended key with scan code i % 100 + 1.
void store_all_keys() {
    for (int i = 0; i < KEY_COUNT; ++i) {
        const bool extended = i % 7 == 0;
        const auto character = static_cast<uint8_t>(extended ? 0 : 'a' + i % 26);
        const auto scan_code = static_cast<uint8_t>(i % 100 + 1);
        while (!store_key(character, scan_code)) {
            std::this_thread::yield();  // full: the logic has not caught up yet
        }
    }
}

TEST_F(KeyboardThread, EveryKeyArrivesWholeAndInOrder) {
    std::thread keyboard(store_all_keys);
    int wrong = 0;
    for (int i = 0; i < KEY_COUNT; ++i) {
        if (i % 7 == 0) {
            wrong += read_raw_key() != 0;
            wrong += read_raw_key() != i % 100 + 1;
        } else {
            wrong += read_raw_key() != 'a' + i % 26;
        }
    }
    keyboard.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(key_available());
}

// The output loop's test: one load of the tail sees a key stored on the other thread.
TEST_F(KeyboardThread, TheTailMovesForAKeyFromTheOtherThread) {
    const uint8_t start_tail = keyboard_tail_byte();
    std::thread keyboard([] { store_key('k', 37); });
    while (keyboard_tail_byte() == start_tail) {
    }
    keyboard.join();
    EXPECT_EQ(read_raw_key(), 'k');
}

}  // namespace
