// The screens as they must look in an 80 x 25 terminal: the title text's
// lines and the main screen right after it, and the rows a terminal shows.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_menus.h"

namespace e2e {

inline const char* const intro_lines[13] = {
    "",
    "",
    "               ---------- AUDIO SIGNAL GENERATOR -------------",
    "",
    "          This program implements a software controlled audio signal",
    "          generator via an R-2R network on the parallel port.",
    "",
    "          Native DOS mode is required for correct waveform generation.",
    "",
    "                    Use F10 or Esc to exit via the menus,",
    "                         or Alt-X for a fast exit.",
    "",
    "                        Press any key now to start.",
};

inline std::string repeated(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

inline std::string spaces(int count) {
    return std::string(static_cast<size_t>(count), ' ');
}

// A row of two boxes: left, fill and right drawn at columns 16 to 36 and 45 to 65.
inline std::string boxes_row(const std::string& left, const std::string& left_fill,
                             const std::string& right_fill, const std::string& right) {
    return spaces(15) + left + left_fill + right + spaces(8) + left + right_fill + right;
}

// The main screen right after the title, rows 1 to 25, trailing blanks trimmed.
inline std::vector<std::string> start_up_main_screen() {
    const std::string line19 = repeated("─", 19);
    const std::string line78 = repeated("─", 78);
    return {
        "┌" + line78 + "┐",
        "│" + spaces(18) + MAIN_TITLE + spaces(17) + "│",
        "└" + line78 + "┘",
        "",
        boxes_row("┌", line19, line19, "┐"),
        boxes_row("│", "  1 . 0 0   k H z  ", "       0   d B m   ", "│"),
        boxes_row("└", line19, line19, "┘"),
        spaces(21) + "Frequency" + spaces(22) + "Level",
        "",
        "",
        boxes_row("┌", line19, line19, "┐"),
        boxes_row("│", "      S i n e      ", "     Continuous    ", "│"),
        boxes_row("└", line19, line19, "┘"),
        spaces(21) + "Waveform" + spaces(23) + "Mode",
        "",
        repeated("─", 80),
        "",
        "",
        "",
        "",
        "",
        "",
        "┌" + line78 + "┐",
        "│" + bar_text(MAIN, false) + "│",
        "└" + line78 + "┘",
    };
}

inline std::vector<std::string> screen_rows(TmuxDriver& tmux) {
    std::istringstream lines(tmux.capture());
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(trimmed(line));
    }
    rows.resize(25);
    return rows;
}

}  // namespace e2e
