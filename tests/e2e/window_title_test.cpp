// The window title names where the output goes for the whole run, and the
// shell's own title is back afterwards, whichever way the program ended.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "e2e/e2e_menus.h"
#include "ports/parport_inventory.h"

namespace {

using namespace e2e;

constexpr const char* SHELL_TITLE = "shell title";

std::string pane_title(TmuxDriver& tmux) {
    std::string title = tmux.output_of("display-message -p -t 0 '#{pane_title}'");
    while (!title.empty() && title.back() == '\n') {
        title.pop_back();
    }
    return title;
}

bool wait_for_title(TmuxDriver& tmux, const std::string& title) {
    return TmuxDriver::wait_until([&] { return pane_title(tmux) == title; }, DEADLINE);
}

// The program started, in the test's own directory, from a shell that has set
// a title of its own.
void start_titled(TmuxDriver& tmux, const TmuxDriver::Environment& environment) {
    const std::string script = tmux.file("titled.sh");
    std::ofstream(script) << "cd '" << tmux.file("") << "'\nprintf '\\033]2;" << SHELL_TITLE
                          << "\\007'\nexec " << LPTGEN_BINARY << "\n";
    ASSERT_TRUE(tmux.start("sh '" + script + "'", environment));
    ASSERT_TRUE(tmux.wait_for_text(TITLE_LINE, DEADLINE)) << tmux.capture();
}

TmuxDriver::Environment with_port(const std::string& setting) {
    TmuxDriver::Environment environment = quiet_environment();
    environment[0].second = setting;
    return environment;
}

struct TitleCase {
    const char* name;
    const char* port;  // LPTGEN_PORT; "auto" as unset
    const char* title;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const TitleCase& value, std::ostream* out) {
    *out << value.name;
}

const TitleCase title_cases[] = {
    {"None", "none", "lptgen: output off (LPTGEN_PORT=none)"},
    {"Recording", "wav:signal.wav", "lptgen: 0x378 recording to signal.wav"},
    {"AutoWithoutAPort", "auto", "lptgen: no port at 0x378, nothing is output"},
};

class OutputInTheTitle : public testing::TestWithParam<TitleCase> {};

// From the title screen to the end, F2 included; the title screen itself is untouched.
TEST_P(OutputInTheTitle, NamesTheOutputForTheWholeRun) {
    if (std::string(GetParam().port) == "auto" &&
        port_at_address(read_system_port_inventory(), 0x378) != nullptr) {
        GTEST_SKIP() << "this machine has a parallel port at 0x378";
    }
    TmuxDriver tmux(test_name());
    ASSERT_NO_FATAL_FAILURE(start_titled(tmux, with_port(GetParam().port)));
    EXPECT_TRUE(wait_for_title(tmux, GetParam().title)) << pane_title(tmux);
    tmux.send_keys("a");
    ASSERT_TRUE(tmux.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux.capture();
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
    EXPECT_EQ(pane_title(tmux), GetParam().title);
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, false)) << tmux.capture();
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0);
    EXPECT_TRUE(wait_for_title(tmux, SHELL_TITLE)) << pane_title(tmux);
}

INSTANTIATE_TEST_SUITE_P(Program, OutputInTheTitle, testing::ValuesIn(title_cases),
                         [](const testing::TestParamInfo<TitleCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

struct WayOut {
    const char* name;
    const char* keys;   // tmux key names, or none for a signal
    int signal_number;  // sent to the program when there are no keys
    int status;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const WayOut& value, std::ostream* out) {
    *out << value.name;
}

const WayOut ways_out[] = {
    {"AltX", "M-x", 0, 0},
    {"CtrlC", "C-c", 0, 128 + SIGINT},
    {"CrashSigSegv", nullptr, SIGSEGV, 128 + SIGSEGV},
};

class TitleWaysOut : public testing::TestWithParam<WayOut> {};

TEST_P(TitleWaysOut, GiveTheShellsTitleBack) {
    TmuxDriver tmux(test_name());
    ASSERT_NO_FATAL_FAILURE(start_titled(tmux, quiet_environment()));
    tmux.send_keys("a");
    ASSERT_TRUE(tmux.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux.capture();
    ASSERT_TRUE(wait_for_title(tmux, "lptgen: output off (LPTGEN_PORT=none)"));
    if (GetParam().keys != nullptr) {
        tmux.send_keys(GetParam().keys);
    } else {
        tmux.signal_program(GetParam().signal_number);
    }
    EXPECT_EQ(tmux.exit_status(DEADLINE), GetParam().status);
    EXPECT_TRUE(wait_for_title(tmux, SHELL_TITLE)) << pane_title(tmux);
}

INSTANTIATE_TEST_SUITE_P(Program, TitleWaysOut, testing::ValuesIn(ways_out),
                         [](const testing::TestParamInfo<WayOut>& param_info) {
                             return std::string(param_info.param.name);
                         });

// On a PC without any port the exit line says what to do about it.
TEST(NoPortHint, TheExitLineSaysHowToGetAPortOrARecording) {
    if (!read_system_port_inventory().ports.empty()) {
        GTEST_SKIP() << "this machine has a parallel port";
    }
    TmuxDriver tmux(test_name());
    ASSERT_NO_FATAL_FAILURE(start_titled(tmux, with_port("auto")));
    tmux.send_keys("a");
    ASSERT_TRUE(tmux.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux.capture();
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0);
    EXPECT_NE(tmux.output_of("capture-pane -p -J -t 0")
                  .find("lptgen: no parallel port at 0x378: the kernel knows no parallel port "
                        "(no port driver"),
              std::string::npos)
        << tmux.capture();
}

}  // namespace
