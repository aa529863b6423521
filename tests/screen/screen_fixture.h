// Shared set-up for the screen tests: the console as found at start, an empty
// keyboard, the initial settings and menus.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "app/program.h"
#include "console/keyboard.h"
#include "console/text_console.h"
#include "input/input_fixture.h"
#include "input/menus.h"
#include "screen/menu_bar.h"
#include "screen/settings_display.h"
#include "screen/title_screen.h"
#include "settings/settings.h"

inline void reset_generator_state() {
    reset_program_state();
    set_standard_output_on_console(true);
}

// One pass of the main loop up to the output stage, which a test never runs.
inline void run_pass() {
    read_and_dispatch();
    update_menu_area();
    apply_pending_command();
    draw_settings();
}

// Extended keys come as 0 and then the scan code.
inline void press_function_key(int number) {
    store_key(0, static_cast<uint8_t>(58 + number));
}

// A pass for each key, as when the operator types them one at a time.
inline void press_function_keys_in_passes(std::initializer_list<int> numbers) {
    for (int number : numbers) {
        press_function_key(number);
        run_pass();
    }
}

// Title screen dismissed with a space, then the first pass: the finished main screen.
inline void pass_the_title_screen() {
    store_key(' ', 0x39);
    show_title_screen();
    run_pass();
}

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_generator_state(); }
    void TearDown() override { reset_generator_state(); }
};
