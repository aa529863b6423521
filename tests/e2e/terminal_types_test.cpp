// The program on terminals whose descriptions carry padding, and the PC's
// cursor style given back to the terminal on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/e2e_menus.h"

namespace {

using namespace e2e;

constexpr const char* PC_CURSOR = "\033[3 q";        // Ss with the blinking underline
constexpr const char* OWN_CURSOR_BACK = "\033[2 q";  // the descriptions' Se

// The text rows of a golden screen (rows between bars; the attribute rows follow).
std::vector<std::string> golden_text(const std::string& name) {
    std::ifstream in(std::string(LPTGEN_SOURCE_DIR) + "/tests/screen/golden/" + name);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line) && rows.size() < 25;) {
        if (line.size() >= 2 && line.front() == '|' && line.back() == '|') {
            rows.push_back(trimmed(line.substr(1, line.size() - 2)));
        }
    }
    return rows;
}

class PaddedTerminal : public testing::TestWithParam<const char*> {};

// vt100 and its kin pad nearly every string ($<5> and the like): none may show.
TEST_P(PaddedTerminal, MainScreenReadsAsTheGoldenScreen) {
    TmuxDriver tmux(test_name());
    open_main_screen(tmux, GetParam());
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    const std::vector<std::string> expected = golden_text("main_screen.txt");
    ASSERT_EQ(expected.size(), 25u);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(trimmed(tmux.row(row)), expected[static_cast<size_t>(row - 1)]) << "row " << row;
    }
    EXPECT_EQ(tmux.capture().find("$<"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Program, PaddedTerminal, testing::Values("vt100", "vt102", "vt220"),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                             return std::string(param_info.param);
                         });

// Everything the pane's program writes, from now on, into a file.
void record_pane_output(TmuxDriver& tmux) {
    tmux.tmux("pipe-pane -t 0 -O 'cat >> " + tmux.file("sent") + "'");
}

// The PC's cursor was set and, after it, the terminal's own given back.
::testing::AssertionResult own_cursor_restored(TmuxDriver& tmux) {
    const std::string sent = read_text(tmux.file("sent"));
    const size_t set = sent.rfind(PC_CURSOR);
    const size_t restored = sent.rfind(OWN_CURSOR_BACK);
    if (set == std::string::npos) {
        return ::testing::AssertionFailure() << "the PC's cursor was never set";
    }
    if (restored == std::string::npos || restored < set) {
        return ::testing::AssertionFailure() << "the terminal's cursor was not given back";
    }
    return ::testing::AssertionSuccess();
}

struct CursorWayOut {
    const char* name;
    const char* keys;   // tmux key names, or none: the signal
    int signal_number;  // sent to the program
    int status;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const CursorWayOut& value, std::ostream* out) {
    *out << value.name;
}

const CursorWayOut cursor_ways_out[] = {
    {"AltX", "M-x", 0, 0},
    {"F10", "F10", 0, 0},
    {"CtrlC", "C-c", 0, 128 + SIGINT},
    {"SigTerm", nullptr, SIGTERM, 128 + SIGTERM},
    {"CrashSigSegv", nullptr, SIGSEGV, 128 + SIGSEGV},
    {"CrashSigAbrt", nullptr, SIGABRT, 128 + SIGABRT},
};

class CursorStyle : public testing::TestWithParam<CursorWayOut> {};

TEST_P(CursorStyle, GivenBackOnTheWayOut) {
    TmuxDriver tmux(test_name());
    ASSERT_TRUE(tmux.start(LPTGEN_BINARY, quiet_environment(), "xterm-256color"));
    ASSERT_TRUE(tmux.wait_for_text(TITLE_LINE, DEADLINE)) << tmux.capture();
    record_pane_output(tmux);
    tmux.send_keys("a");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    tmux.send_keys("F2");  // output running: the way out interrupts the sample loop
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
    const CursorWayOut& way = GetParam();
    if (way.keys != nullptr) {
        tmux.send_keys(way.keys);
    } else {
        tmux.signal_program(way.signal_number);
    }
    EXPECT_EQ(tmux.exit_status(DEADLINE), way.status);
    EXPECT_TRUE(own_cursor_restored(tmux));
}

INSTANTIATE_TEST_SUITE_P(Program, CursorStyle, testing::ValuesIn(cursor_ways_out),
                         [](const testing::TestParamInfo<CursorWayOut>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Ctrl-Z hands the shell its own cursor; fg brings the PC's back.
TEST(CursorStyleSuspend, CtrlZGivesTheCursorBackAndFgSetsItAgain) {
    TmuxDriver tmux("cursor-suspend");
    ASSERT_TRUE(tmux.start("bash --norc -i", {{"PS1", "prompt$ "}}, "xterm-256color"));
    ASSERT_TRUE(tmux.wait_for_text("prompt$", DEADLINE)) << tmux.capture();
    record_pane_output(tmux);
    tmux.send_keys("'LPTGEN_PORT=none LPTGEN_REALTIME=0 " + std::string(LPTGEN_BINARY) + "' Enter");
    ASSERT_TRUE(tmux.wait_for_text(TITLE_LINE, DEADLINE)) << tmux.capture();
    tmux.send_keys("a");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    tmux.send_keys("C-z");
    ASSERT_TRUE(tmux.wait_for_text("Stopped", DEADLINE)) << tmux.capture();
    EXPECT_TRUE(own_cursor_restored(tmux));
    tmux.send_keys("fg Enter");
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] {
            const std::string sent = read_text(tmux.file("sent"));
            return sent.rfind(PC_CURSOR) > sent.rfind(OWN_CURSOR_BACK) &&
                   sent.rfind(PC_CURSOR) != std::string::npos;
        },
        DEADLINE))
        << "the PC's cursor was not set again";
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    tmux.send_keys("M-x");
    ASSERT_TRUE(tmux.wait_for_text("prompt$ ", DEADLINE));
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return own_cursor_restored(tmux); }, DEADLINE));
}

// A description whose parameter string asks for a string parameter (a crafted
// entry): the program uses the ANSI form, or none, and shows its screen.
struct CraftedEntry {
    const char* name;
    const char* capability;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const CraftedEntry& value, std::ostream* out) {
    *out << value.name;
}

const CraftedEntry crafted_entries[] = {
    {"SetafTakesAString", "setaf"},
    {"SetabTakesAString", "setab"},
    {"CupTakesAString", "cup"},
    {"SsTakesAString", "Ss"},
};

class CraftedTerminfo : public testing::TestWithParam<CraftedEntry> {};

TEST_P(CraftedTerminfo, ShowsTheScreenWithoutACrash) {
    TmuxDriver tmux(test_name());
    const std::string directory = tmux.file("terminfo");
    const std::string capability = GetParam().capability;
    ASSERT_EQ(std::system(("infocmp -x -1 tmux-256color | sed 's/^\t" + capability + "=.*,$/\t" +
                           capability + "=%p1%s,/' > '" + tmux.file("entry") + "' && grep -q '^\t" +
                           capability + "=%p1%s,$' '" + tmux.file("entry") + "' && tic -x -o '" +
                           directory + "' '" + tmux.file("entry") + "'")
                              .c_str()),
              0);
    TmuxDriver::Environment environment = quiet_environment();
    environment.emplace_back("TERMINFO", directory);
    open_main_screen(tmux, "tmux-256color", environment);
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    const std::vector<std::string> expected = golden_text("main_screen.txt");
    ASSERT_EQ(expected.size(), 25u);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(trimmed(tmux.row(row)), expected[static_cast<size_t>(row - 1)]) << "row " << row;
    }
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0);
    EXPECT_EQ(tmux.modes_after(), tmux.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Program, CraftedTerminfo, testing::ValuesIn(crafted_entries),
                         [](const testing::TestParamInfo<CraftedEntry>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
