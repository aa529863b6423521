// The seven menus as the operator sees them: their bar labels, their help pages,
// the keys that lead to each from the main menu, and the settings boxes' texts.
#pragma once

#include <string>
#include <vector>

#include "e2e/e2e_session.h"

namespace e2e {

enum Menu { MAIN, FREQUENCY, WAVEFORM, LEVEL, MODE, BURST_TIME, REPEAT_TIME, MENU_COUNT };

inline const char* const menu_names[MENU_COUNT] = {"Main", "Frequency", "Waveform",  "Level",
                                                   "Mode", "BurstTime", "RepeatTime"};

// F1 to F10 of each menu; F2's place shows the Start/Stop indicator instead.
inline const char* const bar_labels[MENU_COUNT][10] = {
    {" Help  ", "", " Freq. ", " Wave. ", " Level ", " Mode  ", "       ", "       ", "       ",
     " Quit "},
    {" Help  ", "", "  Up   ", " Down  ", " x10Hz ", " x100  ", " x1kHz ", " x10k  ", "       ",
     " Exit "},
    {" Help  ", "", " Sine  ", "  Squ. ", "  Tri. ", " SawUp ", " SawDn ", "       ", "       ",
     " Exit "},
    {" Help  ", "", " 0dBm  ", " -10dB ", " -20dB ", "       ", "       ", "       ", "       ",
     " Exit "},
    {" Help  ", "", " Cont. ", "  One  ", " Rept. ", " Set B ", " Set R ", "       ", "       ",
     " Exit "},
    {" Help  ", "", "  Up   ", " Down  ", " x0.1s ", "  x1s  ", " x10s  ", "       ", "       ",
     " Exit "},
    {" Help  ", "", "  Up   ", " Down  ", " x0.1s ", "  x1s  ", " x10s  ", "       ", "       ",
     " Exit "},
};

inline const char* const help_pages[MENU_COUNT][4] = {
    {"        Help  - display this help            Level - set output level          ",
     "        Start - start or stop output         Mode  - set output mode           ",
     "        Freq. - set output frequency                                           ",
     "        Wave. - set output waveform          Quit  - exit program              "},
    {"        Help  - display this help            x10Hz                             ",
     "        Start - start or stop output           |   - set frequency range       ",
     "        Up    - increase frequency           x10k                              ",
     "        Down  - decrease frequency           Exit  - return to Main Menu       "},
    {"        Help  - display this help            Trian - set triangle wave         ",
     "        Start - start or stop output         SawUp - set upward sawtooth       ",
     "        Sine  - set sinusoidal wave          SawDn - set downward sawtooth     ",
     "        Sqare - set square wave              Exit  - return to Main Menu       "},
    {"        Help  - display this help            -20dB - set -20dBm level          ",
     "        Start - start or stop output                                           ",
     "         0dBm - set 0dBm level                                                 ",
     "        -10dB - set -10 dBm level            Exit  - return to Main Menu       "},
    {"        Help  - display this help            Rept. - repeated bursts           ",
     "        Start - start or stop output         Set B - set burst time            ",
     "        Cont. - continuous wave              Set R - set repeat time           ",
     "        One   - single burst                 Exit  - return to Main Menu       "},
    {"        Help  - display this help            x0.1s                             ",
     "        Start - start or stop output           |   - set time range            ",
     "        Up    - increase burst time          x10s                              ",
     "        Down  - decrease burst time          Exit  - return to Main Menu       "},
    {"        Help  - display this help            x0.1s                             ",
     "        Start - start or stop output           |   - set time range            ",
     "        Up    - increase repeat time         x10s                              ",
     "        Down  - decrease repeat time         Exit  - return to Main Menu       "},
};

constexpr int MENU_BAR_ROW = 24;
constexpr int HELP_FIRST_ROW = 18;
constexpr int INDICATOR_COLUMN = 10;
inline const char* const STOP_FACE = " Stop  ";
inline const char* const START_FACE = " Start ";

// Columns 2 to 79 of the menu bar row: cells 8 columns apart, one blank between.
inline std::string bar_text(int menu, bool output_on) {
    std::string bar;
    for (int key = 0; key < 10; ++key) {
        bar += key == 1 ? (output_on ? STOP_FACE : START_FACE) : bar_labels[menu][key];
        bar += key < 9 ? " " : "";
    }
    return bar;
}

inline bool wait_for_bar(TmuxDriver& tmux, int menu, bool output_on = false) {
    return wait_for_cells(tmux, MENU_BAR_ROW, 2, bar_text(menu, output_on));
}

// Keys from the main menu to each menu (tmux key names).
inline std::vector<std::string> path_to(int menu) {
    switch (menu) {
        case FREQUENCY:
            return {"F3"};
        case WAVEFORM:
            return {"F4"};
        case LEVEL:
            return {"F5"};
        case MODE:
            return {"F6"};
        case BURST_TIME:
            return {"F6", "F6"};
        case REPEAT_TIME:
            return {"F6", "F7"};
        default:
            return {};
    }
}

// The menu one key of the path leads to.
inline int menu_after_step(int menu, size_t step) {
    return (menu == BURST_TIME || menu == REPEAT_TIME) && step == 0 ? MODE : menu;
}

// From the main screen into menu, waiting for each bar before the next key,
// since keys typed ahead of the one taken are discarded.
inline void go_to_menu(TmuxDriver& tmux, int menu) {
    const std::vector<std::string> keys = path_to(menu);
    for (size_t step = 0; step < keys.size(); ++step) {
        tmux.send_keys(keys[step]);
        ASSERT_TRUE(wait_for_bar(tmux, menu_after_step(menu, step))) << tmux.capture();
    }
}

// The help panel's rows as captured (trailing blanks trimmed on both sides).
inline std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

inline bool help_panel_shows(TmuxDriver& tmux, int page) {
    for (int line = 0; line < 4; ++line) {
        const std::string shown = trimmed(tmux.row(HELP_FIRST_ROW + line));
        const std::string expected = page < 0 ? "" : trimmed(help_pages[page][line]);
        if (shown != expected) {
            return false;
        }
    }
    return true;
}

// page -1: the blank panel.
inline bool wait_for_help(TmuxDriver& tmux, int page) {
    return TmuxDriver::wait_until([&] { return help_panel_shows(tmux, page); }, DEADLINE);
}

// The settings boxes' fields: where each starts, and its text at start-up.
struct Field {
    int row;
    int column;
    const char* start_text;
};
inline const Field FREQUENCY_FIELD = {6, 19, "1 . 0 0   k H z"};
inline const Field WAVEFORM_FIELD = {12, 19, "    S i n e    "};
inline const Field LEVEL_FIELD = {6, 49, "    0   d B m "};
inline const Field MODE_FIELD = {12, 49, "  Continuous   "};
inline const Field all_fields[] = {FREQUENCY_FIELD, WAVEFORM_FIELD, LEVEL_FIELD, MODE_FIELD};

inline bool wait_for_field(TmuxDriver& tmux, const Field& field, const std::string& text) {
    return wait_for_cells(tmux, field.row, field.column, text);
}

}  // namespace e2e
