// The program in a real xterm under an X server without a display, driven by
// real key presses: the PC's colours read back as pixels, its cursor, the
// screen's text, and the way back to the shell.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/e2e_menus.h"
#include "e2e/x_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::DEADLINE;
using e2e::trimmed;
using x11::Colour;
using x11::Screenshot;

constexpr int TOLERANCE = 8;  // per channel
constexpr const char* ENDED_LINE = "lptgen ended";

// The colours a run must show, as the terminal's palette gives them.
struct Palette {
    Colour grey;   // the background
    Colour blue;   // the title bar
    Colour white;  // the values
    Colour red;    // the Stop cell
};

// The PC's own colours (VGA), or their nearest of the 256.
constexpr Palette VGA = {{0xAA, 0xAA, 0xAA}, {0x00, 0x00, 0xAA}, {0xFF, 0xFF, 0xFF}, {0xAA, 0, 0}};
// xterm's own entries 7, 4, 15 (bright as bold) and 1: what 8 colours give.
constexpr Palette XTERM_EIGHT = {
    {0xE5, 0xE5, 0xE5}, {0x00, 0x00, 0xEE}, {0xFF, 0xFF, 0xFF}, {0xCD, 0x00, 0x00}};

struct XtermCase {
    const char* name;
    const char* term;
    const char* colorterm;  // null: unset
    Palette palette;
    bool screenshot;  // this run may remake the README's picture
};

void PrintTo(const XtermCase& run, std::ostream* out) {
    *out << run.name;
}

const XtermCase xterm_cases[] = {
    {"Xterm256Colours", "xterm-256color", nullptr, VGA, false},
    {"XtermDirectColour", "xterm-256color", "truecolor", VGA, true},
    {"XtermEightColours", "xterm", nullptr, XTERM_EIGHT, false},
};

std::vector<std::string> golden_main_screen() {
    std::ifstream in(std::string(LPTGEN_SOURCE_DIR) + "/tests/screen/golden/main_screen.txt");
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line) && rows.size() < 25;) {
        if (line.size() >= 2 && line.front() == '|' && line.back() == '|') {
            rows.push_back(trimmed(line.substr(1, line.size() - 2)));
        }
    }
    return rows;
}

// Columns first.. of a printed row (UTF-8), as many as text has.
std::string printed_cells(const std::vector<std::string>& screen, int row, int first,
                          const std::string& text) {
    const auto index = static_cast<size_t>(row - 1);
    const std::string line = index < screen.size() ? screen[index] : "";
    return e2e::columns(line, first, static_cast<int>(e2e::characters_of(text).size()));
}

class RealXterm : public testing::TestWithParam<XtermCase> {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xterm", "xdotool", "import"}) {
            if (!x11::on_path(tool)) {
                GTEST_SKIP() << tool << " is not installed (make deps installs it)";
            }
        }
        std::string why;
        if (!display_.start(why)) {
            GTEST_SKIP() << "no X server could start: " << why;
        }
        char pattern[] = "/tmp/lptgen-x-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        xterm_ = std::make_unique<x11::Xterm>(display_.name(), directory_);
    }
    void TearDown() override {
        xterm_.reset();
        if (!directory_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory_, ignored);
        }
    }

    // The program, then its status to a file, a line, and a wait for Return.
    std::string command() const {
        return "LPTGEN_PORT=none LPTGEN_REALTIME=0 '" + std::string(LPTGEN_BINARY) +
               "'; echo $? > '" + directory_ + "/status'; echo " + ENDED_LINE + "; read line";
    }

    bool wait_for_text(int row, int column, const std::string& text) {
        return TmuxDriver::wait_until(
            [&] { return printed_cells(screen_ = xterm_->text(), row, column, text) == text; },
            DEADLINE);
    }
    template <typename Check>
    bool wait_for_pixels(Check check) {
        return TmuxDriver::wait_until(
            [&] {
                shot_ = xterm_->screenshot();
                return shot_.valid() && check(shot_);
            },
            DEADLINE);
    }
    std::string where() const {
        std::string text = "screen:\n";
        for (const std::string& line : screen_) {
            text += line + "\n";
        }
        return text;
    }

    void start_at_main_screen(const XtermCase& run);
    void open_frequency_help(const XtermCase& run);
    void quit_to_the_shell();

    x11::VirtualDisplay display_;
    std::string directory_;
    std::unique_ptr<x11::Xterm> xterm_;
    std::vector<std::string> screen_;
    Screenshot shot_;
};

// The title text, a space, and the main screen in its text and colours.
void RealXterm::start_at_main_screen(const XtermCase& run) {
    std::vector<std::string> environment;
    if (run.colorterm != nullptr) {
        environment.push_back("COLORTERM=" + std::string(run.colorterm));
    }
    ASSERT_TRUE(xterm_->start(run.term, environment, command()))
        << "xterm did not come up on " << display_.name();
    ASSERT_TRUE(wait_for_text(13, 25, "Press any key now to start.")) << where();
    xterm_->key("space");
    ASSERT_TRUE(wait_for_text(2, 20, e2e::MAIN_TITLE)) << where();
    ASSERT_TRUE(wait_for_text(24, 2, e2e::bar_text(e2e::MAIN, false))) << where();
    EXPECT_EQ(screen_, golden_main_screen());
    const Palette& palette = run.palette;
    EXPECT_TRUE(wait_for_pixels([&](const Screenshot& shot) {
        return x11::near(shot.centre(5, 9), palette.grey, TOLERANCE) &&
               x11::near(shot.centre(5, 2), palette.blue, TOLERANCE) &&
               shot.cell_shows(19, 6, palette.white, TOLERANCE);
    })) << "background "
        << shot_.centre(5, 9) << ", title bar " << shot_.centre(5, 2);
}

// F3, F3 (Up), F1: 1.50 kHz, the frequency menu's help, and the PC's cursor.
void RealXterm::open_frequency_help(const XtermCase& run) {
    xterm_->key("F3");
    ASSERT_TRUE(wait_for_text(24, 2, e2e::bar_text(e2e::FREQUENCY, false))) << where();
    xterm_->key("F3");
    ASSERT_TRUE(wait_for_text(6, 19, "1 . 5 0   k H z")) << where();
    xterm_->key("F1");
    ASSERT_TRUE(wait_for_text(18, 1, e2e::help_pages[e2e::FREQUENCY][0])) << where();
    // The PC's underline blinks after the Mode box, where the model's cursor is.
    EXPECT_TRUE(wait_for_pixels([&](const Screenshot& shot) {
        return x11::near(shot.centre(64, 12), run.palette.grey, TOLERANCE) &&
               !x11::near(shot.in_cell(64, 12, 4, x11::CELL_HEIGHT - 1), run.palette.grey, 40);
    })) << "no underline cursor at column 64, row 12";
    const char* picture = std::getenv("LPTGEN_SCREENSHOT");
    if (run.screenshot && picture != nullptr) {
        EXPECT_TRUE(xterm_->save_png(picture)) << picture;
    }
}

// Alt-X: status 0, the shell's line with the terminal's own steady block cursor
// below it, then Return closes the window.
void RealXterm::quit_to_the_shell() {
    xterm_->key("alt+x");
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] { return !e2e::read_text(directory_ + "/status").empty(); }, DEADLINE));
    EXPECT_EQ(e2e::read_text(directory_ + "/status"), "0\n");
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] {
            screen_ = xterm_->text();
            return !screen_.empty() && screen_[0] == ENDED_LINE;
        },
        DEADLINE))
        << where();
    EXPECT_TRUE(wait_for_pixels([&](const Screenshot& shot) {
        return x11::near(shot.centre(1, 2), {0, 0, 0}, TOLERANCE) &&
               x11::near(shot.in_cell(1, 2, 4, 1), {0, 0, 0}, TOLERANCE);
    })) << "the cursor is not the terminal's block: "
        << shot_.in_cell(1, 2, 4, 1);
    xterm_->key("Return");
    EXPECT_EQ(xterm_->wait_for_exit(DEADLINE), 0);
    EXPECT_FALSE(xterm_->window_present());
}

TEST_P(RealXterm, ColoursCursorAndKeys) {
    const XtermCase& run = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_at_main_screen(run));
    ASSERT_NO_FATAL_FAILURE(open_frequency_help(run));
    xterm_->key("F2");
    ASSERT_TRUE(wait_for_text(24, 10, " Stop  ")) << where();
    EXPECT_TRUE(wait_for_pixels([&](const Screenshot& shot) {
        return x11::near(shot.centre(10, 24), run.palette.red, TOLERANCE);
    })) << "Stop cell "
        << shot_.centre(10, 24);
    quit_to_the_shell();
}

INSTANTIATE_TEST_SUITE_P(Program, RealXterm, testing::ValuesIn(xterm_cases),
                         [](const testing::TestParamInfo<XtermCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
