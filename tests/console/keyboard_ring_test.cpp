#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "console/keyboard.h"

namespace {

class KeyboardRing : public testing::Test {
  protected:
    void SetUp() override {
        set_key_wait(nullptr);
        clear_keyboard();
    }
    void TearDown() override { clear_keyboard(); }
};

TEST_F(KeyboardRing, KeysComeInOrderExtendedAsZeroThenScanCode) {
    ASSERT_TRUE(store_key('a', 30));
    ASSERT_TRUE(store_key(0, 45));
    ASSERT_TRUE(store_key('b', 48));
    EXPECT_EQ(read_raw_key(), 'a');
    EXPECT_EQ(read_raw_key(), 0);
    EXPECT_TRUE(key_available());  // the scan code is still waiting
    EXPECT_EQ(read_raw_key(), 45);
    EXPECT_EQ(read_raw_key(), 'b');
    EXPECT_FALSE(key_available());
}

TEST_F(KeyboardRing, FifteenKeysFitTheSixteenthIsDropped) {
    // Nothing is read in this loop, so the ring fills up.
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(store_key(static_cast<uint8_t>('a' + i), 0)) << i;
    }
    const uint8_t tail = keyboard_tail_byte();
    EXPECT_FALSE(store_key('z', 0));
    EXPECT_EQ(keyboard_tail_byte(), tail);  // a dropped key changes nothing
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(read_raw_key(), 'a' + i);
    }
    EXPECT_FALSE(key_available());
}

TEST_F(KeyboardRing, TailChangesWithEveryStoredKeyAndStaysInTheBuffer) {
    // Forty stores carry the tail round the ring more than once; reading each key at once keeps it
    // from filling.
    for (int i = 0; i < 40; ++i) {
        const uint8_t before = keyboard_tail_byte();
        ASSERT_TRUE(store_key('k', 0));
        const uint8_t after = keyboard_tail_byte();
        EXPECT_NE(after, before);
        EXPECT_GE(after, KEY_RING_FIRST_OFFSET);
        EXPECT_LT(after, KEY_RING_FIRST_OFFSET + 2 * KEY_RING_SLOTS);
        read_raw_key();
    }
}

// The sample loop's sleep ends when a key comes, not when its time is up; a
// tail already moved does not sleep at all.
TEST_F(KeyboardRing, ASleepEndsWhenAKeyArrives) {
    // Taken before the thread starts: a tail read after the key was stored would show no change,
    // and the sleep would run its full minute.
    const uint8_t tail = keyboard_tail_byte();
    const auto start = std::chrono::steady_clock::now();
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        store_key('a', 0x1E);
    });
    // False means a key cut the sleep short, true that the time ran out.
    EXPECT_FALSE(sleep_unless_key(60000000000, tail));
    typist.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(sleep_unless_key(60000000000, tail));
    EXPECT_TRUE(sleep_unless_key(1000000, keyboard_tail_byte()));  // its time up, no key
}

// A reason of the program's own ends a run as a key does, from another
// thread, but makes up no key and leaves the tail to the console thread: the
// keys stored meanwhile keep their order, and the reason is taken once.
TEST_F(KeyboardRing, AReasonEndsASleepWithoutAKeyAndIsTakenOnce) {
    const uint16_t start = run_start_watch();
    std::thread other([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        end_run_for(RUN_END_WRITE_FAILED);
    });
    EXPECT_FALSE(sleep_unless_key(60000000000, start));
    other.join();
    EXPECT_TRUE(run_end_pending());
    EXPECT_FALSE(key_available());
    ASSERT_TRUE(store_key('a', 0x1E));  // the tail moves, the reason stays
    EXPECT_TRUE(run_end_pending());
    EXPECT_EQ(read_raw_key(), 'a');
    EXPECT_FALSE(key_available());
    EXPECT_EQ(take_run_end_reasons(), RUN_END_WRITE_FAILED);
    EXPECT_EQ(take_run_end_reasons(), 0);
    EXPECT_FALSE(run_end_pending());
    EXPECT_EQ(run_start_watch(), run_watch_word());  // a run started now would not end
}

}  // namespace
