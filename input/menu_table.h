// The menus, one row each: its id, its ten keys and its help page. The count
// is the table's; a menu id without its row, or a row out of its place, does
// not build.
#pragma once

#include <iterator>

#include "common/table_rows.h"
#include "input/key_reader.h"
#include "input/menu_actions.h"
#include "settings/waveforms.h"

namespace menu_keys {

inline constexpr char BLANK_LABEL[] = "       ";
inline constexpr char HELP_LABEL[] = " Help  ";

// F2's label is never drawn: the Start/Stop indicator takes its place.
inline constexpr MenuEntry OUTPUT_KEY = {BLANK_LABEL, toggle_output};
inline constexpr MenuEntry UNUSED_KEY = {BLANK_LABEL, no_action};

}  // namespace menu_keys

// clang-format off
inline constexpr Menu menus[] = {
    {MENU_MAIN,
     {
        {menu_keys::HELP_LABEL, show_help<MENU_MAIN>},
        menu_keys::OUTPUT_KEY,
        {" Freq. ", open_menu<MENU_FREQUENCY>},
        {" Wave. ", open_menu<MENU_WAVEFORM>},
        {" Level ", open_menu<MENU_LEVEL>},
        {" Mode  ", open_menu<MENU_MODE>},
        menu_keys::UNUSED_KEY,
        menu_keys::UNUSED_KEY,
        menu_keys::UNUSED_KEY,
        {" Quit ", request_quit},
     },
     "        Help  - display this help            Level - set output level          \r\n"
     "        Start - start or stop output         Mode  - set output mode           \r\n"
     "        Freq. - set output frequency                                           \r\n"
     "        Wave. - set output waveform          Quit  - exit program              \r\n"},
    {MENU_FREQUENCY,
     {
        {menu_keys::HELP_LABEL, show_help<MENU_FREQUENCY>},
        menu_keys::OUTPUT_KEY,
        {"  Up   ", post_command<CAT_FREQUENCY, CODE_UP>},
        {" Down  ", post_command<CAT_FREQUENCY, CODE_DOWN>},
        {" x10Hz ", post_command<CAT_FREQUENCY, RANGE_X10HZ>},
        {" x100  ", post_command<CAT_FREQUENCY, RANGE_X100>},
        {" x1kHz ", post_command<CAT_FREQUENCY, RANGE_X1KHZ>},
        {" x10k  ", post_command<CAT_FREQUENCY, RANGE_X10K>},
        menu_keys::UNUSED_KEY,
        {" Exit ", open_menu<MENU_MAIN>},
     },
     "        Help  - display this help            x10Hz                             \r\n"
     "        Start - start or stop output           |   - set frequency range       \r\n"
     "        Up    - increase frequency           x10k                              \r\n"
     "        Down  - decrease frequency           Exit  - return to Main Menu       \r\n"},
    {MENU_WAVEFORM,
     {
        {menu_keys::HELP_LABEL, show_help<MENU_WAVEFORM>},
        menu_keys::OUTPUT_KEY,
        {waveforms[WAVE_SINE].menu_label, post_command<CAT_WAVEFORM, WAVE_SINE>},
        {waveforms[WAVE_SQUARE].menu_label, post_command<CAT_WAVEFORM, WAVE_SQUARE>},
        {waveforms[WAVE_TRIANGLE].menu_label, post_command<CAT_WAVEFORM, WAVE_TRIANGLE>},
        {waveforms[WAVE_SAW_UP].menu_label, post_command<CAT_WAVEFORM, WAVE_SAW_UP>},
        {waveforms[WAVE_SAW_DOWN].menu_label, post_command<CAT_WAVEFORM, WAVE_SAW_DOWN>},
        menu_keys::UNUSED_KEY,
        menu_keys::UNUSED_KEY,
        {" Exit ", open_menu<MENU_MAIN>},
     },
     "        Help  - display this help            Trian - set triangle wave         \r\n"
     "        Start - start or stop output         SawUp - set upward sawtooth       \r\n"
     "        Sine  - set sinusoidal wave          SawDn - set downward sawtooth     \r\n"
     "        Sqare - set square wave              Exit  - return to Main Menu       \r\n"},
    {MENU_LEVEL,  // F6 has no function here, as help page 3 says
     {
        {menu_keys::HELP_LABEL, show_help<MENU_LEVEL>},
        menu_keys::OUTPUT_KEY,
        {" 0dBm  ", post_command<CAT_LEVEL, LEVEL_0DBM>},
        {" -10dB ", post_command<CAT_LEVEL, LEVEL_MINUS10>},
        {" -20dB ", post_command<CAT_LEVEL, LEVEL_MINUS20>},
        menu_keys::UNUSED_KEY,
        menu_keys::UNUSED_KEY,
        menu_keys::UNUSED_KEY,
        menu_keys::UNUSED_KEY,
        {" Exit ", open_menu<MENU_MAIN>},
     },
     "        Help  - display this help            -20dB - set -20dBm level          \r\n"
     "        Start - start or stop output                                           \r\n"
     "         0dBm - set 0dBm level                                                 \r\n"
     "        -10dB - set -10 dBm level            Exit  - return to Main Menu       \r\n"},
    {MENU_MODE,
     {
        {menu_keys::HELP_LABEL, show_help<MENU_MODE>},
        menu_keys::OUTPUT_KEY,
        {" Cont. ", post_command<CAT_MODE, MODE_CONTINUOUS>},
        {"  One  ", post_command<CAT_MODE, MODE_ONE_BURST>},
        {" Rept. ", post_command<CAT_MODE, MODE_REPEATED>},
        {" Set B ", open_menu<MENU_BURST_TIME>},
        {" Set R ", open_menu<MENU_REPEAT_TIME>},
        menu_keys::UNUSED_KEY,
        menu_keys::UNUSED_KEY,
        {" Exit ", open_menu<MENU_MAIN>},
     },
     "        Help  - display this help            Rept. - repeated bursts           \r\n"
     "        Start - start or stop output         Set B - set burst time            \r\n"
     "        Cont. - continuous wave              Set R - set repeat time           \r\n"
     "        One   - single burst                 Exit  - return to Main Menu       \r\n"},
    {MENU_BURST_TIME,  // Exit goes back to the mode menu
     {
        {menu_keys::HELP_LABEL, show_help<MENU_BURST_TIME>},
        menu_keys::OUTPUT_KEY,
        {"  Up   ", post_command<CAT_BURST_TIME, CODE_UP>},
        {" Down  ", post_command<CAT_BURST_TIME, CODE_DOWN>},
        {" x0.1s ", post_command<CAT_BURST_TIME, TRANGE_X0_1S>},
        {"  x1s  ", post_command<CAT_BURST_TIME, TRANGE_X1S>},
        {" x10s  ", post_command<CAT_BURST_TIME, TRANGE_X10S>},
        menu_keys::UNUSED_KEY,
        menu_keys::UNUSED_KEY,
        {" Exit ", open_menu<MENU_MODE>},
     },
     "        Help  - display this help            x0.1s                             \r\n"
     "        Start - start or stop output           |   - set time range            \r\n"
     "        Up    - increase burst time          x10s                              \r\n"
     "        Down  - decrease burst time          Exit  - return to Main Menu       \r\n"},
    {MENU_REPEAT_TIME,  // Exit goes back to the mode menu
     {
        {menu_keys::HELP_LABEL, show_help<MENU_REPEAT_TIME>},
        menu_keys::OUTPUT_KEY,
        {"  Up   ", post_command<CAT_REPEAT_TIME, CODE_UP>},
        {" Down  ", post_command<CAT_REPEAT_TIME, CODE_DOWN>},
        {" x0.1s ", post_command<CAT_REPEAT_TIME, TRANGE_X0_1S>},
        {"  x1s  ", post_command<CAT_REPEAT_TIME, TRANGE_X1S>},
        {" x10s  ", post_command<CAT_REPEAT_TIME, TRANGE_X10S>},
        menu_keys::UNUSED_KEY,
        menu_keys::UNUSED_KEY,
        {" Exit ", open_menu<MENU_MODE>},
     },
     "        Help  - display this help            x0.1s                             \r\n"
     "        Start - start or stop output           |   - set time range            \r\n"
     "        Up    - increase repeat time         x10s                              \r\n"
     "        Down  - decrease repeat time         Exit  - return to Main Menu       \r\n"},
};
// clang-format on

// Extended keys that act alike in every menu, ahead of the menu's own,
// matched by the pair the keyboard gives: Alt-X is (0, 45), and 45 alone is "-".
struct KeyInEveryMenu {
    uint8_t prefix;  // EXTENDED_KEY_PREFIX
    uint8_t code;    // the scan code after it
    MenuAction action;
};

inline constexpr KeyInEveryMenu keys_in_every_menu[] = {
    {EXTENDED_KEY_PREFIX, ALT_X_SCAN_CODE, request_quit},
};

inline constexpr int MENU_COUNT = static_cast<int>(std::size(menus));
static_assert(MENU_COUNT == MENU_ID_COUNT, "every menu id has its row in menus");

static_assert(ids_are_indices(menus), "a menu's row stands at its id");
// The help page is the row's last field, the one a new row most easily lacks;
// a key left out would be a null action that dispatch calls.
static_assert(every_row_gives(menus, &Menu::help_page), "every menu row has its help page");

inline constexpr bool every_menu_key_is_filled() {
    for (const Menu& menu : menus) {
        for (const MenuEntry& key : menu.keys) {
            if (!key.action.given) {
                return false;
            }
        }
    }
    return true;
}
static_assert(every_menu_key_is_filled(), "every menu row has its ten keys, each with its action");

// The help panel is four rows of the screen, so a page is four lines of 79
// characters, each ending in CR LF; a longer line or a fifth would write over
// the rows below it.
inline constexpr int HELP_LINES = 4;
inline constexpr int HELP_LINE_WIDTH = 79;

inline constexpr bool is_help_page(const char* page) {
    int at = 0;
    for (int line = 0; line < HELP_LINES; ++line) {
        for (int column = 0; column < HELP_LINE_WIDTH; ++column, ++at) {
            if (page[at] == '\0' || page[at] == '\r' || page[at] == '\n') {
                return false;
            }
        }
        if (page[at] != '\r' || page[at + 1] != '\n') {
            return false;
        }
        at += 2;
    }
    return page[at] == '\0';
}

inline constexpr bool every_help_page_is_four_lines() {
    for (const Menu& menu : menus) {
        if (menu.help_page.given && !is_help_page(menu.help_page.value)) {
            return false;
        }
    }
    return true;
}
static_assert(every_help_page_is_four_lines(),
              "every help page is four lines of 79 characters, each ending in CR LF");
