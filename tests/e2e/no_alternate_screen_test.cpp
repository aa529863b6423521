// Terminals whose description has no alternate screen (the Linux console,
// vt100): every way out that gives the terminal back leaves it clean, with no
// cell keeping the program's text or colours; fg draws the screen again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_session.h"

namespace {

using e2e::CellColour;
using e2e::DEADLINE;
using e2e::MAIN_TITLE;
using e2e::TITLE_LINE;

// Anything of the main screen: its texts and its line glyphs (UTF-8 or the
// VT100 line-drawing set as tmux shows it).
const char* const program_marks[] = {"A U D I O", "Freq",   "k H z", "Help",
                                     "\u2500",    "\u2502", "\u250c"};

testing::AssertionResult nothing_of_the_program_left(TmuxDriver& tmux) {
    const std::string text = tmux.capture();
    for (const char* mark : program_marks) {
        if (text.find(mark) != std::string::npos) {
            return testing::AssertionFailure() << "\"" << mark << "\" is left:\n" << text;
        }
    }
    const auto rows = e2e::colours_of(tmux.output_of("capture-pane -p -e -N -t 0"));
    for (size_t row = 0; row < rows.size(); ++row) {
        for (size_t column = 0; column < rows[row].size(); ++column) {
            if (!(rows[row][column] == CellColour{e2e::GREY, e2e::BLACK})) {
                return testing::AssertionFailure() << "row " << row + 1 << ", column " << column + 1
                                                   << " is " << rows[row][column];
            }
        }
    }
    return testing::AssertionSuccess();
}

struct PlainTerminalCase {
    const char* name;
    const char* term;
    const char* keys;
    int status;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const PlainTerminalCase& value, std::ostream* out) {
    *out << value.name;
}

const PlainTerminalCase quits[] = {
    {"LinuxCtrlC", "linux", "C-c", 128 + SIGINT},
    {"LinuxCtrlBackslash", "linux", "C-\\\\", 128 + SIGQUIT},
    {"LinuxAltX", "linux", "M-x", 0},
    {"Vt100CtrlC", "vt100", "C-c", 128 + SIGINT},
    {"Vt100CtrlBackslash", "vt100", "C-\\\\", 128 + SIGQUIT},
};

class NoAlternateScreen : public testing::TestWithParam<PlainTerminalCase> {};

// tmux keeps an alternate screen whatever TERM says; without it, it is the
// Linux console: what the program leaves on the screen stays there.
void as_without_alternate_screen(TmuxDriver& tmux) {
    tmux.add_option("set-option -gw alternate-screen off");
}

TEST_P(NoAlternateScreen, QuitLeavesTheScreenClean) {
    TmuxDriver tmux(e2e::test_name());
    as_without_alternate_screen(tmux);
    e2e::open_main_screen(tmux, GetParam().term);
    tmux.send_keys(GetParam().keys);
    EXPECT_EQ(tmux.exit_status(DEADLINE), GetParam().status);
    EXPECT_EQ(tmux.modes_after(), tmux.modes_before());
    EXPECT_TRUE(nothing_of_the_program_left(tmux));
    // At the top, or below the shell's own "Quit" line.
    EXPECT_TRUE(tmux.cursor() == "0,0" || tmux.cursor() == "0,1") << tmux.capture();
}

INSTANTIATE_TEST_SUITE_P(Program, NoAlternateScreen, testing::ValuesIn(quits),
                         [](const testing::TestParamInfo<PlainTerminalCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

class NoAlternateScreenSuspend : public testing::TestWithParam<const char*> {};

// Ctrl-Z under a shell with job control: only the shell's lines, then fg
// draws the whole screen again.
TEST_P(NoAlternateScreenSuspend, CtrlZLeavesTheScreenCleanAndFgRedraws) {
    TmuxDriver tmux(e2e::test_name());
    as_without_alternate_screen(tmux);
    ASSERT_TRUE(tmux.start("bash --norc -i", {{"PS1", "prompt$ "}}, GetParam()));
    ASSERT_TRUE(tmux.wait_for_text("prompt$", DEADLINE)) << tmux.capture();
    tmux.send_keys("'LPTGEN_PORT=none LPTGEN_REALTIME=0 " + std::string(LPTGEN_BINARY) + "' Enter");
    ASSERT_TRUE(tmux.wait_for_text(TITLE_LINE, DEADLINE)) << tmux.capture();
    tmux.send_keys("a");
    ASSERT_TRUE(tmux.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux.capture();
    tmux.send_keys("C-z");
    ASSERT_TRUE(tmux.wait_for_text("Stopped", DEADLINE)) << tmux.capture();
    EXPECT_TRUE(nothing_of_the_program_left(tmux));
    EXPECT_LE(tmux.capture().find("Stopped"), 80u) << "the shell's lines start at the top:\n"
                                                   << tmux.capture();
    tmux.send_keys("fg Enter");
    ASSERT_TRUE(tmux.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux.capture();
    EXPECT_NE(tmux.capture().find("1 . 0 0   k H z"), std::string::npos) << tmux.capture();
    tmux.send_keys("M-x");
    ASSERT_TRUE(tmux.wait_for_text("prompt$", DEADLINE)) << tmux.capture();
}

INSTANTIATE_TEST_SUITE_P(Program, NoAlternateScreenSuspend, testing::Values("linux", "vt100"),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                             return std::string(param_info.param);
                         });

}  // namespace
