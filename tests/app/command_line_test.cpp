/*
 * Checks how the program's command line is answered: which request the first argument makes, the
 * version and usage texts, the manual command named for a given program path and working
 * directory, and the result when the answer can't be written. The tests call these functions
 * directly and compare what they return. Only the manual test builds files, in a temporary tree
 * that it removes before its last check.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/source_settings.h"
#include "settings/start_options.h"

namespace {

TEST(CommandLine, OnlyAnExactFirstArgumentAsksForHelpOrVersion) {
    struct Case {
        std::vector<const char*> args;
        CommandLineRequest request;
    };
    const Case cases[] = {
        {{"lptgen"}, CommandLineRequest::run_generator},
        {{"lptgen", "--help"}, CommandLineRequest::show_help},
        {{"lptgen", "--version"}, CommandLineRequest::show_version},
        {{"lptgen", "--ports"}, CommandLineRequest::show_ports},
        {{"lptgen", "--port"}, CommandLineRequest::run_generator},
        {{"lptgen", "--help", "2"}, CommandLineRequest::show_help},
        {{"lptgen", "2", "--help"}, CommandLineRequest::run_generator},
        {{"lptgen", "--HELP"}, CommandLineRequest::run_generator},
        {{"lptgen", "--versions"}, CommandLineRequest::run_generator},
        {{"lptgen", "-h"}, CommandLineRequest::run_generator},
        {{"lptgen", ""}, CommandLineRequest::run_generator},
    };
    for (const Case& c : cases) {
        // The vector has no null after its last argument, so argc must be its exact size, and
        // args[1] is read only when argc is above 1.
        const int argc = static_cast<int>(c.args.size());
        EXPECT_EQ(command_line_request(argc, c.args.data()), c.request)
            << (argc > 1 ? c.args[1] : "(none)");
        // An empty argument has '\0' as its first character, so it expects LPT1, while "2"
        // followed by "--help" expects LPT2.
        if (c.request == CommandLineRequest::run_generator) {
            // The port rule is untouched: these still choose by their first character.
            EXPECT_EQ(port_for_arguments(argc, c.args.data()),
                      argc > 1 && c.args[1][0] == '2' ? LPT2_DATA_PORT : LPT1_DATA_PORT);
        }
    }
}

TEST(CommandLine, VersionIsTheNameAndTheProjectsVersion) {
    // LPTGEN_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    EXPECT_STREQ(version_text(), "lptgen " LPTGEN_VERSION "\n");
}

TEST(CommandLine, UsageNamesTheArgumentEverySettingAndTheManual) {
    const std::string usage = usage_text("/usr/bin/lptgen", "/home/user");
    // Searching backwards from position 0 can match only there, so this is a starts-with test.
    EXPECT_EQ(usage.rfind("Usage: lptgen [OPTION]... [2]\n", 0), 0u);
    for (int k = 0; k < start_option_count(); ++k) {
        // The spaces on both sides keep a name from being found inside a longer one.
        EXPECT_NE(usage.find(std::string("  ") + start_option_name(k) + " "), std::string::npos)
            << start_option_name(k);
    }
    for (const std::string& name : settings_read_by_the_program()) {
        EXPECT_NE(usage.find("  " + name + " "), std::string::npos) << name;
    }
    EXPECT_NE(usage.find("man lptgen"), std::string::npos);
    EXPECT_NE(usage.find("  --ports "), std::string::npos);
    EXPECT_NE(usage.find("io:0xADDR"), std::string::npos);
    for (size_t start = 0, end = 0; start < usage.size(); start = end + 1) {
        end = usage.find('\n', start);
        // The newline isn't counted: 79 bytes pass, 80 fail.
        EXPECT_LE(end - start, 79u)
            << "too wide for a terminal: " << usage.substr(start, end - start);
    }
}

// The manual as it can be read from where the program is: its page in the
// source tree the program was built in, else the installed one.
TEST(CommandLine, TheManualIsNamedAsItCanBeReadFromWhereTheProgramIs) {
    // The process id keeps concurrent runs apart, and the space in the name is what makes the
    // quoting check below meaningful.
    const std::filesystem::path tree =
        std::filesystem::temp_directory_path() / ("lptgen_manual " + std::to_string(getpid()));
    std::filesystem::create_directories(tree / "build");
    const std::string program = (tree / "build/lptgen").string();
    EXPECT_EQ(manual_command(program, tree.string()), "man lptgen") << "no page in the tree";
    std::ofstream(tree / "lptgen.1") << ".TH LPTGEN 1\n";
    std::ofstream(tree / "CMakeLists.txt") << "project(lptgen)\n";
    EXPECT_EQ(manual_command(program, tree.string()), "man ./lptgen.1");
    EXPECT_EQ(manual_command(program, (tree / "build").string()),
              "man '" + (tree / "lptgen.1").string() + "'")
        << "a path with a space is quoted";
    // The working directory still holds the page here, so the program's own path is what rules it
    // out.
    EXPECT_EQ(manual_command("/usr/local/bin/lptgen", tree.string()), "man lptgen");
    EXPECT_EQ(manual_command("", tree.string()), "man lptgen");
    std::filesystem::remove_all(tree);
    // Needs the tree gone: the same program path named its page above.
    EXPECT_NE(usage_text(program, "/").find("\nThe manual: man lptgen\n"), std::string::npos);
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenIsReported) {
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // A buffered stream may meet the full device only when flushed, so the result must cover the
    // flush too.
    EXPECT_FALSE(write_command_line_answer(CommandLineRequest::show_help, full));
    std::fclose(full);
}

}  // namespace
