// The whole operator logic fed arbitrary key codes: the key reader, dispatch,
// command application and drawing into the console model, pass after pass.
// After every pass the records stay within their ranges, the cursor on the
// screen, and the title frame where show_title_screen drew it. With the
// instrument setting (the first byte) the frequency menu's typed entry takes
// part, and a frequency set as a value is always one the record can hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>

#include "app/program.h"
#include "app/program_state.h"
#include "console/keyboard.h"
#include "console/text_console.h"
#include "fuzz/fuzz_checks.h"
#include "input/frequency_entry.h"
#include "input/menu_table.h"
#include "input/menus.h"
#include "screen/menu_bar.h"
#include "screen/settings_display.h"
#include "screen/title_screen.h"
#include "settings/environment.h"
#include "settings/settings.h"

using fuzz::check;
using fuzz::within;

namespace {

constexpr int TITLE_FRAME_ROWS = 3;
ConsoleCell title_frame[TITLE_FRAME_ROWS][SCREEN_COLUMNS];

void check_records() {
    const GeneratorSettings& s = generator_settings;
    fuzz::check_generator_ranges(s);
    check(s.freq_range != RANGE_X10K || within(s.freq_value, 6, 20));
    check(within(menu_state.current_menu, 0, MENU_COUNT - 1));
    check(within(menu_state.help_page, 0, MENU_COUNT - 1));
    check(menu_state.help_visible <= 1);
    check(pending_command.category == CAT_NONE);
    check(s.freq_typed <= 1);
    if (s.freq_fine != 0 || s.freq_typed != 0) {
        check(check_frequency(frequency_centihertz(frequency_setting(s))) == FrequencyCheck::holds);
    }
    check(within(frequency_entry.length, 0, FREQUENCY_ENTRY_CHARACTERS));
    check(frequency_entry.text[frequency_entry.length] == '\0');
    check(!frequency_entry.open || menu_state.current_menu == MENU_FREQUENCY);
}

void check_screen() {
    check(within(text_console.cursor_column, 1, SCREEN_COLUMNS));
    check(within(text_console.cursor_row, 1, SCREEN_ROWS));
    check(std::memcmp(title_frame, text_console.cells, sizeof title_frame) == 0);
}

// Everything as at start, then the title screen passed with one key.
void start_program() {
    reset_program_state();
    set_standard_output_on_console(true);
    store_key(' ', 57);
    show_title_screen();
    std::memcpy(title_frame, text_console.cells, sizeof title_frame);
}

// One pass of the main loop as generator_pass_steps runs it, without the output
// run: with no keyboard thread behind it, a run would never see a key.
void run_pass() {
    quit_requested = 0;
    read_and_dispatch();
    update_menu_area();
    apply_pending_command();
    draw_settings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    start_program();
    environment_settings.instrument = input.ConsumeBool();
    while (input.remaining_bytes() > 0) {
        // Several keys may be typed ahead of a pass; the ring drops what does not fit.
        const int typed = input.ConsumeIntegralInRange<int>(0, 3) == 3
                              ? input.ConsumeIntegralInRange<int>(0, KEY_RING_SLOTS + 2)
                              : 1;
        for (int i = 0; i < typed; ++i) {
            const auto character = input.ConsumeIntegral<uint8_t>();
            store_key(character, input.ConsumeIntegral<uint8_t>());
        }
        run_pass();
        check_records();
        check_screen();
    }
    quit_requested = 0;
    return 0;
}
