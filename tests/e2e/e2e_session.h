// What the end-to-end tests share: starting the program at its main screen,
// reading screen cells by column (text and PC colours), and waiting for them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/colour_palette.h"
#include "e2e/pty_run.h"
#include "e2e/tmux_driver.h"

namespace e2e {

using namespace std::chrono_literals;

constexpr auto DEADLINE = 10s;
inline const char* const TITLE_LINE = "---------- AUDIO SIGNAL GENERATOR -------------";
inline const char* const MAIN_TITLE = "A U D I O   S I G N A L   G E N E R A T O R";

// PC text colours by number, as the screen is specified in them.
enum PcColour {
    BLACK = 0,
    BLUE = 1,
    GREEN = 2,
    CYAN = 3,
    RED = 4,
    GREY = 7,
    YELLOW = 14,
    WHITE = 15
};

// The whole of a file, empty if there is none.
inline std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The running test's name, usable in a tmux socket name.
inline std::string test_name() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    }
    return name;
}

// No port and no guard: the tests share the machine and need no signal.
inline TmuxDriver::Environment quiet_environment() {
    return {{"LPTGEN_PORT", "none"}, {"LPTGEN_REALTIME", "0"}, {"LANG", "C.UTF-8"}};
}

// Starts the program and passes the title screen to the main screen.
inline void open_main_screen(TmuxDriver& tmux, const std::string& term = "tmux-256color",
                             const TmuxDriver::Environment& environment = quiet_environment()) {
    ASSERT_TRUE(tmux.start(LPTGEN_BINARY, environment, term));
    ASSERT_TRUE(tmux.wait_for_text(TITLE_LINE, DEADLINE)) << tmux.capture();
    tmux.send_keys("a");
    ASSERT_TRUE(tmux.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux.capture();
    EXPECT_NE(tmux.row(2).find(MAIN_TITLE), std::string::npos) << tmux.capture();
}

// One text line split into its UTF-8 characters, one per screen column.
inline std::vector<std::string> characters_of(const std::string& line) {
    std::vector<std::string> characters;
    for (size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        characters.push_back(line.substr(i, length));
        i += length;
    }
    return characters;
}

// count columns of a captured row from first (1-based); trimmed blanks read as spaces.
inline std::string columns(const std::string& line, int first, int count) {
    const std::vector<std::string> characters = characters_of(line);
    std::string text;
    for (int column = first; column < first + count; ++column) {
        const auto index = static_cast<size_t>(column - 1);
        text += index < characters.size() ? characters[index] : " ";
    }
    return text;
}

inline std::string columns_of_row(TmuxDriver& tmux, int row, int first, int count) {
    return columns(tmux.row(row), first, count);
}

// Waits until the row shows text from column first on.
inline bool wait_for_cells(TmuxDriver& tmux, int row, int first, const std::string& text,
                           std::chrono::milliseconds deadline = DEADLINE) {
    const int count = static_cast<int>(characters_of(text).size());
    return TmuxDriver::wait_until([&] { return columns_of_row(tmux, row, first, count) == text; },
                                  deadline);
}

struct CellColour {
    int foreground;
    int background;
    bool operator==(const CellColour& other) const {
        return foreground == other.foreground && background == other.background;
    }
};

inline std::ostream& operator<<(std::ostream& out, const CellColour& colour) {
    return out << colour.foreground << " on " << colour.background;
}

// ANSI colour order (red before blue) to the PC's (blue before red).
inline int pc_colour_of_ansi(int ansi) {
    constexpr int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi < 0 ? -1 : pc_of_ansi[ansi & 7] + (ansi & 8);
}

// A colour of the 256 (16 and up) or a 24-bit one, as the renderer sends the VGA
// palette, back to the ANSI number of its PC colour; -1 if it is none of them.
inline int ansi_of_indexed(int index) {
    for (int colour = 0; colour < 16; ++colour) {
        if (index >= 16 && pc_indexed_colours()[colour] == index) {
            return pc_colour_of_ansi(colour);  // the mapping is its own inverse
        }
    }
    return index < 16 ? index : -1;
}

inline int ansi_of_rgb(Rgb rgb) {
    for (int colour = 0; colour < 16; ++colour) {
        const Rgb& vga = vga_palette[colour];
        if (vga.red == rgb.red && vga.green == rgb.green && vga.blue == rgb.blue) {
            return pc_colour_of_ansi(colour);
        }
    }
    return -1;
}

// Applies one SGR sequence's parameters ("93;46") to the colour in force.
inline void apply_sgr(const std::string& parameters, int& foreground, int& background, bool& bold) {
    std::vector<int> values;
    std::string number;
    for (char c : parameters + ";") {
        if (c == ';') {
            values.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
            number.clear();
        } else {
            number += c;
        }
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const int value = values[i];
        if (value == 0) {
            foreground = 7, background = 0, bold = false;
        } else if (value == 1) {
            bold = true;
        } else if (value == 22) {
            bold = false;
        } else if (value >= 30 && value <= 37) {
            foreground = value - 30;
        } else if (value >= 90 && value <= 97) {
            foreground = value - 90 + 8;
        } else if (value == 39) {
            foreground = 7;
        } else if (value >= 40 && value <= 47) {
            background = value - 40;
        } else if (value >= 100 && value <= 107) {
            background = value - 100 + 8;
        } else if (value == 49) {
            background = 0;
        } else if ((value == 38 || value == 48) && i + 2 < values.size() && values[i + 1] == 5) {
            (value == 38 ? foreground : background) = ansi_of_indexed(values[i + 2]);
            i += 2;
        } else if ((value == 38 || value == 48) && i + 4 < values.size() && values[i + 1] == 2) {
            (value == 38 ? foreground : background) = ansi_of_rgb(
                {static_cast<uint8_t>(values[i + 2]), static_cast<uint8_t>(values[i + 3]),
                 static_cast<uint8_t>(values[i + 4])});
            i += 4;
        }
    }
}

// The PC colours of every column of every row of a capture with colours
// (capture -e), which carries the colours in force from one row to the next;
// bold brightens an ordinary foreground, as on 8-colour terminals.
inline std::vector<std::vector<CellColour>> colours_of(const std::string& coloured_screen) {
    std::vector<std::vector<CellColour>> rows(1);
    int foreground = 7, background = 0;
    bool bold = false;
    for (size_t i = 0; i < coloured_screen.size();) {
        if (coloured_screen[i] == '\033' && i + 1 < coloured_screen.size() &&
            coloured_screen[i + 1] == '[') {
            const size_t end = coloured_screen.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
            if (end == std::string::npos) {
                break;
            }
            if (coloured_screen[end] == 'm') {
                apply_sgr(coloured_screen.substr(i + 2, end - i - 2), foreground, background, bold);
            }
            i = end + 1;
            continue;
        }
        if (coloured_screen[i] == '\n') {
            rows.emplace_back();
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(coloured_screen[i]);
        i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const int shown = bold && foreground >= 0 && foreground < 8 ? foreground + 8 : foreground;
        rows.back().push_back({pc_colour_of_ansi(shown), pc_colour_of_ansi(background)});
    }
    return rows;
}

// The colours of columns first to first + count - 1 of a row, from one capture;
// cells past the captured end of a row read as the terminal's default.
inline std::vector<CellColour> colours_of_cells(TmuxDriver& tmux, int row, int first, int count) {
    const std::vector<std::vector<CellColour>> rows =
        colours_of(tmux.output_of("capture-pane -p -e -N -t 0"));  // -N: trailing blanks too
    const auto row_index = static_cast<size_t>(row - 1);
    std::vector<CellColour> cells;
    for (int column = first; column < first + count; ++column) {
        const auto index = static_cast<size_t>(column - 1);
        const bool captured = row_index < rows.size() && index < rows[row_index].size();
        cells.push_back(captured ? rows[row_index][index] : CellColour{GREY, BLACK});
    }
    return cells;
}

// True if every one of the cells has the colour.
inline bool cells_have_colour(TmuxDriver& tmux, int row, int first, int count, CellColour colour) {
    for (const CellColour& cell : colours_of_cells(tmux, row, first, count)) {
        if (!(cell == colour)) {
            return false;
        }
    }
    return true;
}

// Starts the program on a pseudo-terminal of its own, recording to path without the
// run guard, and waits for its title text; false (with the reason) if either fails.
inline testing::AssertionResult start_recording_on_pty(PtyRun& run, const std::string& path) {
    if (!run.start({{"LPTGEN_PORT", "wav:" + path}, {"LPTGEN_REALTIME", "0"}})) {
        return testing::AssertionFailure() << run.start_error();
    }
    const bool titled = TmuxDriver::wait_until(
        [&] {
            run.wait(0ms);
            return run.standard_output().find(TITLE_LINE) != std::string::npos;
        },
        DEADLINE);
    if (!titled) {
        return testing::AssertionFailure() << "no title: " << run.standard_error();
    }
    return testing::AssertionSuccess();
}

}  // namespace e2e
