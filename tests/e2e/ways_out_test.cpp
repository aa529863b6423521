// The program in a real terminal: every way out gives the terminal back as found.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "e2e/e2e_session.h"
#include "e2e/wav_file.h"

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

// Ctrl-S is the terminal's XOFF only outside the program: inside it is a key like
// any other, so the screen goes on updating and the quits after it work at once.
// The deadline is generous for a loaded machine; without the fix they never end.
constexpr auto QUIT_DEADLINE = std::chrono::seconds(3);

struct AfterCtrlS {
    const char* name;
    Way way;
    int status;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const AfterCtrlS& value, std::ostream* out) {
    *out << value.name;
}

const AfterCtrlS after_ctrl_s[] = {
    {"AltX", Way::KEYS, 0},
    {"SigTerm", Way::SIGNAL, 128 + SIGTERM},
};

class QuitAfterCtrlS : public testing::TestWithParam<AfterCtrlS> {};

TEST_P(QuitAfterCtrlS, EndsAtOnceWithTheTerminalAsFound) {
    TmuxDriver tmux(test_name());
    open_main_screen(tmux, "tmux-256color");
    tmux.send_keys("Space");
    tmux.send_keys("C-s");
    tmux.send_keys("F3");
    EXPECT_TRUE(tmux.wait_for_text(" x10Hz ", DEADLINE))
        << "the screen stopped: " << tmux.capture();
    if (GetParam().way == Way::KEYS) {
        tmux.send_keys("M-x");
    } else {
        tmux.signal_program(SIGTERM);
    }
    EXPECT_EQ(tmux.exit_status(QUIT_DEADLINE), GetParam().status);
    tmux.send_keys("C-q");  // lets the pane go on if the program left XOFF in force
    EXPECT_EQ(tmux.exit_status(DEADLINE), GetParam().status);
    EXPECT_EQ(tmux.modes_after(), tmux.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Program, QuitAfterCtrlS, testing::ValuesIn(after_ctrl_s),
                         [](const testing::TestParamInfo<AfterCtrlS>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Standard output is a pipe whose reader has gone: the title's write fails
// quietly (no SIGPIPE), and the program runs and ends as usual.
struct ClosedOutput {
    const char* name;
    const char* reader;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const ClosedOutput& value, std::ostream* out) {
    *out << value.name;
}

const ClosedOutput closed_outputs[] = {
    {"True", "true"},
    {"HeadC10", "head -c 10 >/dev/null"},
};

class StandardOutputClosed : public testing::TestWithParam<ClosedOutput> {};

TEST_P(StandardOutputClosed, NeverLeavesTheTerminalRaw) {
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("p.wav");
    const std::string script = tmux.file("piped.sh");  // the program's own status, not the pipe's
    std::ofstream(script) << LPTGEN_BINARY << "\necho $? > '" << tmux.file("program_status")
                          << "'\n";
    ASSERT_TRUE(tmux.start(
        "sh '" + script + "' | " + GetParam().reader,
        {{"LPTGEN_PORT", "wav:" + path}, {"LPTGEN_REALTIME", "0"}, {"LANG", "C.UTF-8"}}));
    // The title text goes to the pipe: the program's screen shows once it waits for a key.
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] { return tmux.output_of("display-message -p -t 0 '#{alternate_on}'") == "1\n"; },
        DEADLINE))
        << tmux.capture();
    tmux.send_keys("a");
    ASSERT_TRUE(tmux.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux.capture();
    tmux.send_keys("F2");
    ASSERT_TRUE(tmux.wait_for_text("Stop", DEADLINE)) << tmux.capture();
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0);
    EXPECT_EQ(read_text(tmux.file("program_status")), "0\n");
    EXPECT_EQ(tmux.modes_after(), tmux.modes_before());
    EXPECT_TRUE(wav_matches_file(path));
}

INSTANTIATE_TEST_SUITE_P(Program, StandardOutputClosed, testing::ValuesIn(closed_outputs),
                         [](const testing::TestParamInfo<ClosedOutput>& param_info) {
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
