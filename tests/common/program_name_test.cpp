// The program's name in the hints: as it was started where that can be typed
// as it is shown, else the installed name.
#include "common/program_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char* first_argument;
    const char* typed;
};

const NameCase name_cases[] = {
    {"./build/lptgen", "./build/lptgen"},  // from the source tree
    {"build/lptgen", "build/lptgen"},
    {"/usr/local/bin/lptgen", "/usr/local/bin/lptgen"},
    {"lptgen", "lptgen"},  // found on the PATH
    {"lpt", "lptgen"},     // a link's own name on the PATH is no path to type
    {nullptr, "lptgen"},
    {"", "lptgen"},
    {"./my build/lptgen", "'./my build/lptgen'"},  // the shell would split it
    {"./it's/lptgen", "'./it'\\''s/lptgen'"},      // a quote within
    {"./a23456789/b23456789/c2345678", "./a23456789/b23456789/c2345678"},  // 30
    {"./a23456789/b23456789/c23456789", "lptgen"},  // 31: too long for a line
    {"./a b456789/b23456789/c234567", "lptgen"},    // 29, but 31 quoted
    {"./build/\x1b[2Jlptgen", "lptgen"},            // a terminal's control
    {"./build/\x9b"
     "2Jlptgen",
     "lptgen"},                           // C1 CSI in an 8-bit terminal
    {"./bu\xc3\xafld/lptgen", "lptgen"},  // no cell of the screen shows it
};

TEST(ProgramName, IsTheWayItWasStartedWhereThatCanBeTyped) {
    for (const NameCase& c : name_cases) {
        char name[TYPED_NAME_MOST + 1];
        const char* shown = c.first_argument != nullptr ? c.first_argument : "(none)";
        EXPECT_STREQ(program_name_for(c.first_argument, name), c.typed) << shown;
    }
}

TEST(ProgramName, IsReadOnceIntoTheRecord) {
    EXPECT_STREQ(program_name_as_typed(), "lptgen");
    read_program_name("./build/lptgen");
    EXPECT_STREQ(program_name_as_typed(), "./build/lptgen");
    read_program_name(nullptr);
    EXPECT_STREQ(program_name_as_typed(), "lptgen");
}

}  // namespace
