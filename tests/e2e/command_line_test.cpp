// --help, --version and --ports: answered on standard output, status 0, before any setting
// is read or device opened, and with the terminal never touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_output.h"
#include "common/program_name.h"
#include "e2e/pty_run.h"

namespace {

using namespace std::chrono_literals;

struct Answer {
    const char* argument;
    const char* begins;  // what standard output must begin with
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Answer& value, std::ostream* out) {
    *out << "lptgen " << value.argument;
}

const Answer answers[] = {
    {"--help", "Usage: "},
    {"--version", "lptgen " LPTGEN_VERSION "\n"},
    {"--ports", "Parallel ports the kernel knows:\n"},
};

class CommandLineAnswers : public testing::TestWithParam<Answer> {};

TEST_P(CommandLineAnswers, PrintedWithoutTheScreenOrTheDevice) {
    PtyRun run;
    // A port that cannot be opened and a bad rate: either would be status 2 if read.
    ASSERT_TRUE(run.start({{"LPTGEN_PORT", "/dev/parport97"}, {"LPTGEN_WAV_RATE", "0"}},
                          {GetParam().argument}))
        << run.start_error();
    EXPECT_EQ(run.wait(10s), 0);
    EXPECT_EQ(run.standard_output().rfind(GetParam().begins, 0), 0u) << run.standard_output();
    EXPECT_EQ(run.standard_error(), "");
    EXPECT_EQ(run.terminal_output(), "");
    EXPECT_TRUE(run.modes_unchanged());
}

INSTANTIATE_TEST_SUITE_P(Program, CommandLineAnswers, testing::ValuesIn(answers),
                         [](const testing::TestParamInfo<Answer>& answer) {
                             return std::string(answer.param.argument).substr(2);
                         });

// The program built in its source tree names the manual page there, which man
// reads as a file; installed, it would name the installed page.
TEST(CommandLineAnswers, HelpNamesTheManualPageOfTheSourceTree) {
    PtyRun run;
    ASSERT_TRUE(run.start({}, {"--help"})) << run.start_error();
    EXPECT_EQ(run.wait(10s), 0);
    const std::string help = run.standard_output();
    const std::string page = "/lptgen.1\n";
    ASSERT_GE(help.size(), page.size());
    EXPECT_EQ(help.substr(help.size() - page.size()), page) << help;
    EXPECT_NE(help.find("\nThe manual: man "), std::string::npos) << help;
}

// The hints name the program as it was started where that can be typed: from
// the source tree by its path, installed by its name on the PATH.
TEST(CommandLineAnswers, HintsNameTheProgramAsItWasStarted) {
    const std::filesystem::path binary(LPTGEN_BINARY);
    const std::string folder = binary.parent_path().string();
    const std::string in_tree =
        "./" + std::filesystem::relative(binary, LPTGEN_SOURCE_DIR).string();
    ASSERT_LE(in_tree.size(), TYPED_NAME_MOST) << "a build folder of a longer name";
    const struct {
        std::string command;
        std::string typed;
    } starts[] = {
        {"cd '" LPTGEN_SOURCE_DIR "' && " + in_tree, in_tree},
        {"cd '" + folder + "' && ./lptgen", "./lptgen"},
        {"PATH='" + folder + "':\"$PATH\" lptgen", "lptgen"},
    };
    for (const auto& start : starts) {
        const std::string help = command_output(start.command + " --help");
        EXPECT_EQ(
            help.rfind("Usage: " + start.typed + " [OPTION]... [2]\n       " + start.typed + " --help", 0), 0u)
            << start.command << "\n"
            << help;
        const std::string ports = command_output(start.command + " --ports");
        EXPECT_NE(ports.find("LPTGEN_PORT=wav:signal.wav " + start.typed + "\n"), std::string::npos)
            << start.command << "\n"
            << ports;
    }
}

TEST(CommandLineArguments, AnyOtherWordStillChoosesAPort) {
    PtyRun run;
    ASSERT_TRUE(run.start({{"LPTGEN_PORT", "/dev/parport97"}}, {"440"})) << run.start_error();
    EXPECT_EQ(run.wait(10s), 2);  // the port was opened, so the word was taken as a port choice
    EXPECT_NE(run.standard_error().find("/dev/parport97"), std::string::npos)
        << run.standard_error();
    EXPECT_EQ(run.standard_output(), "");
}

// One line naming --help, status 2, before any setting is read or the terminal
// touched; a setting the record cannot hold names the one that would take it.
TEST(CommandLineArguments, ABadOptionOrValueIsRefusedBeforeTheScreen) {
    char name[TYPED_NAME_MOST + 1];
    const std::string help = std::string("; ") + program_name_for(LPTGEN_BINARY, name) +
                             " --help lists the options\n";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"-h"}, "lptgen: unknown option -h" + help},
        {{"--frequency", "5", "--start"}, "lptgen: --frequency 5: outside 10 Hz to 20 kHz" + help},
        {{"2", "--for"}, "lptgen: --for needs a value" + help},
        {{"--frequency=1234"}, "lptgen: --frequency 1234 Hz: two significant digits are held, "
                               "the nearest 1200 Hz or 1300 Hz; four need the instrument "
                               "setting (--instrument or LPTGEN_INSTRUMENT=1)\n"},
    };
    for (const Case& c : cases) {
        PtyRun run;
        ASSERT_TRUE(run.start({{"LPTGEN_PORT", "wav:lptgen_never_made.wav"}}, c.args))
            << run.start_error();
        EXPECT_EQ(run.wait(10s), 2) << c.line;
        EXPECT_EQ(run.standard_error(), c.line);
        EXPECT_EQ(run.terminal_output(), "");
        EXPECT_TRUE(run.modes_unchanged());
        EXPECT_FALSE(std::filesystem::exists("lptgen_never_made.wav"));
    }
}

}  // namespace
