#include "input/menus.h"

#include "console/keyboard.h"
#include "input/key_reader.h"
#include "input/run_end.h"

MenuState menu_state = INITIAL_MENU_STATE;

void toggle_output() {
    generator_settings.output_on = generator_settings.output_on == 1 ? 0 : 1;
}

void request_quit() {
    quit_requested = 1;
}

void no_action() {}

namespace {

constexpr char BLANK_LABEL[] = "       ";
constexpr char HELP_LABEL[] = " Help  ";

// F2's label is never drawn: the Start/Stop indicator takes its place.
constexpr MenuEntry OUTPUT_KEY = {BLANK_LABEL, toggle_output};
constexpr MenuEntry UNUSED_KEY = {BLANK_LABEL, no_action};

}  // namespace

// clang-format off
const MenuEntry menu_table[MENU_COUNT][MENU_KEY_COUNT] = {
    {   // MENU_MAIN
        {HELP_LABEL, show_help<MENU_MAIN>},
        OUTPUT_KEY,
        {" Freq. ", open_menu<MENU_FREQUENCY>},
        {" Wave. ", open_menu<MENU_WAVEFORM>},
        {" Level ", open_menu<MENU_LEVEL>},
        {" Mode  ", open_menu<MENU_MODE>},
        UNUSED_KEY,
        UNUSED_KEY,
        UNUSED_KEY,
        {" Quit ", request_quit},
    },
    {   // MENU_FREQUENCY
        {HELP_LABEL, show_help<MENU_FREQUENCY>},
        OUTPUT_KEY,
        {"  Up   ", post_command<CAT_FREQUENCY, CODE_UP>},
        {" Down  ", post_command<CAT_FREQUENCY, CODE_DOWN>},
        {" x10Hz ", post_command<CAT_FREQUENCY, RANGE_X10HZ>},
        {" x100  ", post_command<CAT_FREQUENCY, RANGE_X100>},
        {" x1kHz ", post_command<CAT_FREQUENCY, RANGE_X1KHZ>},
        {" x10k  ", post_command<CAT_FREQUENCY, RANGE_X10K>},
        UNUSED_KEY,
        {" Exit ", open_menu<MENU_MAIN>},
    },
    {   // MENU_WAVEFORM
        {HELP_LABEL, show_help<MENU_WAVEFORM>},
        OUTPUT_KEY,
        {waveforms[WAVE_SINE].menu_label, post_command<CAT_WAVEFORM, WAVE_SINE>},
        {waveforms[WAVE_SQUARE].menu_label, post_command<CAT_WAVEFORM, WAVE_SQUARE>},
        {waveforms[WAVE_TRIANGLE].menu_label, post_command<CAT_WAVEFORM, WAVE_TRIANGLE>},
        {waveforms[WAVE_SAW_UP].menu_label, post_command<CAT_WAVEFORM, WAVE_SAW_UP>},
        {waveforms[WAVE_SAW_DOWN].menu_label, post_command<CAT_WAVEFORM, WAVE_SAW_DOWN>},
        UNUSED_KEY,
        UNUSED_KEY,
        {" Exit ", open_menu<MENU_MAIN>},
    },
    {   // MENU_LEVEL: F6 has no function here, as help page 3 says
        {HELP_LABEL, show_help<MENU_LEVEL>},
        OUTPUT_KEY,
        {" 0dBm  ", post_command<CAT_LEVEL, LEVEL_0DBM>},
        {" -10dB ", post_command<CAT_LEVEL, LEVEL_MINUS10>},
        {" -20dB ", post_command<CAT_LEVEL, LEVEL_MINUS20>},
        UNUSED_KEY,
        UNUSED_KEY,
        UNUSED_KEY,
        UNUSED_KEY,
        {" Exit ", open_menu<MENU_MAIN>},
    },
    {   // MENU_MODE
        {HELP_LABEL, show_help<MENU_MODE>},
        OUTPUT_KEY,
        {" Cont. ", post_command<CAT_MODE, MODE_CONTINUOUS>},
        {"  One  ", post_command<CAT_MODE, MODE_ONE_BURST>},
        {" Rept. ", post_command<CAT_MODE, MODE_REPEATED>},
        {" Set B ", open_menu<MENU_BURST_TIME>},
        {" Set R ", open_menu<MENU_REPEAT_TIME>},
        UNUSED_KEY,
        UNUSED_KEY,
        {" Exit ", open_menu<MENU_MAIN>},
    },
    {   // MENU_BURST_TIME: Exit goes back to the mode menu
        {HELP_LABEL, show_help<MENU_BURST_TIME>},
        OUTPUT_KEY,
        {"  Up   ", post_command<CAT_BURST_TIME, CODE_UP>},
        {" Down  ", post_command<CAT_BURST_TIME, CODE_DOWN>},
        {" x0.1s ", post_command<CAT_BURST_TIME, TRANGE_X0_1S>},
        {"  x1s  ", post_command<CAT_BURST_TIME, TRANGE_X1S>},
        {" x10s  ", post_command<CAT_BURST_TIME, TRANGE_X10S>},
        UNUSED_KEY,
        UNUSED_KEY,
        {" Exit ", open_menu<MENU_MODE>},
    },
    {   // MENU_REPEAT_TIME: Exit goes back to the mode menu
        {HELP_LABEL, show_help<MENU_REPEAT_TIME>},
        OUTPUT_KEY,
        {"  Up   ", post_command<CAT_REPEAT_TIME, CODE_UP>},
        {" Down  ", post_command<CAT_REPEAT_TIME, CODE_DOWN>},
        {" x0.1s ", post_command<CAT_REPEAT_TIME, TRANGE_X0_1S>},
        {"  x1s  ", post_command<CAT_REPEAT_TIME, TRANGE_X1S>},
        {" x10s  ", post_command<CAT_REPEAT_TIME, TRANGE_X10S>},
        UNUSED_KEY,
        UNUSED_KEY,
        {" Exit ", open_menu<MENU_MODE>},
    },
};
// clang-format on

void dispatch_key(uint8_t key) {
    if (key < KEY_F1 || key > KEY_F10) {
        return;
    }
    const int key_index = key - KEY_F1;
    menu_table[menu_state.current_menu][key_index].action();
}

// A pass whose run ended for a reason of the program's own finds no key: it
// acts on the reason. With a key, the reason waits for the pass after, which
// comes at once (the reason ends that run too), so a key and a reason never
// share a pass.
void read_and_dispatch() {
    const uint8_t key = read_key();
    if (key == KEY_NONE) {
        act_on_run_end(take_run_end_reasons());
    }
    dispatch_key(key);
}
