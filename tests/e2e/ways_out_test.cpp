// The program in a real terminal: every way out gives the terminal back as found.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "e2e/e2e_session.h"

namespace {

using namespace e2e;

enum class Way { KEYS, BYTES, SIGNAL, KILL_WINDOW };

struct WayOut {
    const char* name;
    Way way;
    const char* what;  // tmux key names, or the bytes
    int signal_number;
    int status;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const WayOut& way, std::ostream* out) {
    *out << way.name;
}

const WayOut ways_out[] = {
    {"AltX", Way::KEYS, "M-x", 0, 0},
    {"EscFromMainMenu", Way::KEYS, "Escape", 0, 0},
    {"F10FromMainMenu", Way::KEYS, "F10", 0, 0},
    {"CtrlC", Way::KEYS, "C-c", 0, 128 + SIGINT},
    {"CtrlBackslash", Way::KEYS, "C-\\\\", 0, 128 + SIGQUIT},
    {"SigTerm", Way::SIGNAL, "", SIGTERM, 128 + SIGTERM},
    {"CrashSigSegv", Way::SIGNAL, "", SIGSEGV, 128 + SIGSEGV},
    {"CrashSigAbrt", Way::SIGNAL, "", SIGABRT, 128 + SIGABRT},
    {"SigHupByClosingTheWindow", Way::KILL_WINDOW, "", 0, 128 + SIGHUP},
};

class WaysOut : public testing::TestWithParam<WayOut> {};

TEST_P(WaysOut, TerminalIsGivenBackAsFound) {
    TmuxDriver tmux(test_name());
    open_main_screen(tmux, "tmux-256color");
    const WayOut& way = GetParam();
    if (way.way == Way::KEYS) {
        tmux.send_keys(way.what);
    } else if (way.way == Way::SIGNAL) {
        tmux.signal_program(way.signal_number);
    } else {
        tmux.kill_window();
    }
    EXPECT_EQ(tmux.exit_status(DEADLINE), way.status);
    EXPECT_FALSE(tmux.program_running());
    if (way.way != Way::KILL_WINDOW) {  // a closed window has no modes left to read
        EXPECT_FALSE(tmux.modes_before().empty());
        EXPECT_EQ(tmux.modes_after(), tmux.modes_before());
    }
}

INSTANTIATE_TEST_SUITE_P(Program, WaysOut, testing::ValuesIn(ways_out),
                         [](const testing::TestParamInfo<WayOut>& param_info) {
                             return std::string(param_info.param.name);
                         });

struct TerminalKeys {
    const char* name;
    const char* term;
    Way way;
    const char* what;
};

void PrintTo(const TerminalKeys& keys, std::ostream* out) {
    *out << keys.name << " (TERM=" << keys.term << ")";
}

// F10 and Alt-X quit from the main menu, whatever the terminal calls itself.
const TerminalKeys terminal_keys[] = {
    {"Xterm256F10", "xterm-256color", Way::KEYS, "F10"},
    {"Xterm256AltX", "xterm-256color", Way::KEYS, "M-x"},
    {"ScreenF10", "screen", Way::KEYS, "F10"},
    {"ScreenAltX", "screen", Way::KEYS, "M-x"},
    {"Tmux256F10", "tmux-256color", Way::KEYS, "F10"},
    {"Tmux256Esc", "tmux-256color", Way::KEYS, "Escape"},
    {"LinuxConsoleF10", "linux", Way::BYTES, "\033[21~"},
    {"RxvtF10", "rxvt-unicode", Way::BYTES, "\033[21~"},
    {"XtermEightBitMetaAltX", "xterm-256color", Way::BYTES, "\xc3\xb8"},
};

class KeysInEveryTerminal : public testing::TestWithParam<TerminalKeys> {};

TEST_P(KeysInEveryTerminal, QuitKeysWork) {
    TmuxDriver tmux(test_name());
    open_main_screen(tmux, GetParam().term);
    if (GetParam().way == Way::KEYS) {
        tmux.send_keys(GetParam().what);
    } else {
        tmux.send_bytes(GetParam().what);
    }
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
    EXPECT_EQ(tmux.modes_after(), tmux.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Program, KeysInEveryTerminal, testing::ValuesIn(terminal_keys),
                         [](const testing::TestParamInfo<TerminalKeys>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
