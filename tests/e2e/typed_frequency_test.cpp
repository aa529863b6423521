// A frequency typed into the real program, key by key in a real terminal, as
// a person types it, and pasted in one go: with the instrument setting the
// frequency menu takes digits, "." and "k", shows the entry in rows 18 and 19,
// and Enter sets it.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_menus.h"

namespace {

using namespace e2e;

constexpr int ENTRY_ROW = 18;
constexpr int MESSAGE_ROW = 19;

TmuxDriver::Environment instrument_environment() {
    TmuxDriver::Environment environment = quiet_environment();
    environment.emplace_back("LPTGEN_INSTRUMENT", "1");
    return environment;
}

bool wait_for_row_text(TmuxDriver& tmux, int row, const std::string& text) {
    return TmuxDriver::wait_until([&] { return tmux.row(row).find(text) != std::string::npos; },
                                  DEADLINE);
}

// The program at its frequency menu, the entry invited.
void open_frequency_menu(TmuxDriver& tmux) {
    open_main_screen(tmux, "tmux-256color", instrument_environment());
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    ASSERT_TRUE(wait_for_field(tmux, FREQUENCY_FIELD, "1 . 0 0 0 k H z")) << tmux.capture();
    tmux.send_keys("F3");
    ASSERT_TRUE(wait_for_bar(tmux, FREQUENCY)) << tmux.capture();
    ASSERT_TRUE(wait_for_row_text(tmux, ENTRY_ROW, "Type a frequency")) << tmux.capture();
}

// Each key waits for the entry to show what it did before the next is sent.
TEST(TypedFrequency, KeyByKeyWithABackspaceAndEnter) {
    TmuxDriver tmux(test_name());
    ASSERT_NO_FATAL_FAILURE(open_frequency_menu(tmux));
    const char* const steps[][2] = {
        {"4", "Frequency: 4_"},       {"4", "Frequency: 44_"},  {"9", "Frequency: 449_"},
        {"BSpace", "Frequency: 44_"}, {"0", "Frequency: 440_"}, {".", "Frequency: 440._"},
        {"5", "Frequency: 440.5_"},
    };
    for (const auto& step : steps) {
        tmux.send_keys(step[0]);
        ASSERT_TRUE(wait_for_row_text(tmux, ENTRY_ROW, step[1])) << step[0] << tmux.capture();
    }
    tmux.send_keys("Enter");
    ASSERT_TRUE(wait_for_field(tmux, FREQUENCY_FIELD, "4 4 0 . 5  H z ")) << tmux.capture();
    EXPECT_TRUE(wait_for_row_text(tmux, ENTRY_ROW, "Type a frequency")) << tmux.capture();
    // From a typed value Up goes to the range's grid: 450 Hz.
    tmux.send_keys("F3");
    EXPECT_TRUE(wait_for_field(tmux, FREQUENCY_FIELD, "4 5 0 . 0  H z ")) << tmux.capture();
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
}

// A paste arrives as one write: every character of it is kept for the entry.
TEST(TypedFrequency, APasteIsTypedWhole) {
    TmuxDriver tmux(test_name());
    ASSERT_NO_FATAL_FAILURE(open_frequency_menu(tmux));
    tmux.send_bytes("19.99k\r");
    EXPECT_TRUE(wait_for_field(tmux, FREQUENCY_FIELD, "1 9 . 9 9 k H z")) << tmux.capture();
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
}

// What cannot be set says why and changes nothing; Esc drops the entry, and
// the next Esc goes back to the main menu as ever. Alt-C, whose code reads as
// ".", types nothing.
TEST(TypedFrequency, ARefusalThenEscTwice) {
    TmuxDriver tmux(test_name());
    ASSERT_NO_FATAL_FAILURE(open_frequency_menu(tmux));
    tmux.send_keys("M-c");
    tmux.send_bytes("25k\r");
    ASSERT_TRUE(wait_for_row_text(tmux, MESSAGE_ROW, "Out of range")) << tmux.capture();
    EXPECT_NE(tmux.row(ENTRY_ROW).find("Frequency: 25k_"), std::string::npos) << tmux.capture();
    EXPECT_TRUE(wait_for_field(tmux, FREQUENCY_FIELD, "1 . 0 0 0 k H z")) << tmux.capture();
    tmux.send_keys("Escape");
    ASSERT_TRUE(wait_for_row_text(tmux, ENTRY_ROW, "Type a frequency")) << tmux.capture();
    EXPECT_TRUE(wait_for_bar(tmux, FREQUENCY)) << tmux.capture();
    tmux.send_keys("Escape");
    EXPECT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    EXPECT_EQ(trimmed(tmux.row(ENTRY_ROW)), "") << tmux.capture();
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
}

// Without the setting the menu types nothing: the screen stays as it was.
TEST(TypedFrequency, NothingWithoutTheInstrument) {
    TmuxDriver tmux(test_name());
    open_main_screen(tmux);
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    tmux.send_keys("F3");
    ASSERT_TRUE(wait_for_bar(tmux, FREQUENCY)) << tmux.capture();
    tmux.send_bytes("440\r");
    tmux.send_keys("F1");
    ASSERT_TRUE(wait_for_help(tmux, FREQUENCY)) << tmux.capture();
    EXPECT_TRUE(wait_for_field(tmux, FREQUENCY_FIELD, FREQUENCY_FIELD.start_text))
        << tmux.capture();
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
}

}  // namespace
