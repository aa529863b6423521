// The everyday commands build what they need and no more: `make run` the
// program alone, so that a first run waits for no test program; `make test`
// everything. Read from make's dry run, which runs nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"

namespace {

// The cmake --build lines make would run for the target.
std::vector<std::string> build_commands(const std::string& target) {
    const std::string plan = command_output("make -s -n -C '" LPTGEN_SOURCE_DIR "' " + target +
                                            " BUILD=build-never-made JOBS=2 2>&1");
    std::vector<std::string> commands;
    std::istringstream lines(plan);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("cmake --build", 0) == 0) {
            commands.push_back(line);
        }
    }
    return commands;
}

TEST(Makefile, RunBuildsTheProgramAloneAndTestBuildsEverything) {
    if (command_output("command -v make").empty()) {
        GTEST_SKIP() << "make is not installed";
    }
    EXPECT_EQ(build_commands("run"),
              std::vector<std::string>{"cmake --build build-never-made -j 2 --target lptgen"});
    EXPECT_EQ(build_commands("all"),
              std::vector<std::string>{"cmake --build build-never-made -j 2 --target lptgen"});
    EXPECT_EQ(build_commands("test"),
              std::vector<std::string>{"cmake --build build-never-made -j 2"});
}

}  // namespace
