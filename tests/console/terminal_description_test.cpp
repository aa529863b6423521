#include "console/terminal_description.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/process_environment.h"

namespace {

struct FormatCase {
    const char* name;
    std::string format;
    bool only_numbers;
};

// Any conversion that would pop a string (%s with flags or a width, %l) makes
// the whole capability unusable; a literal %% or a character constant does not.
const FormatCase format_cases[] = {
    {"ansi cup", "\033[%i%p1%d;%p2%dH", true},
    {"xterm-direct setaf",
     "\033[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m",
     true},
    {"character constant s", "%'s'%p1%d", true},
    {"literal percent before s", "%%s%p1%d", true},
    {"plain %s", "%p1%s", false},
    {"%s with flags", "%p1%:-10s", false},
    {"%s with width and precision", "%p1%10.3s", false},
    {"strlen", "%p1%l%d", false},
    {"%s after a literal percent", "%%%p1%s", false},
    {"%s late", "\033[%p1%dm%p2%s", false},
};

TEST(TerminalDescription, StringParametersAreFound) {
    for (const FormatCase& each : format_cases) {
        EXPECT_EQ(takes_only_numbers(each.format), each.only_numbers) << each.name;
    }
}

// Never a number where a string stands; parameters the caller did not give read as 0.
TEST(TerminalDescription, FillingInRefusesStringsAndPassesEveryParameter) {
    EXPECT_EQ(fill_parameters("%p1%s", 1), "");
    EXPECT_EQ(fill_parameters("\033[%p1%d;%p2%dH", 3, 4), "\033[3;4H");
    EXPECT_EQ(fill_parameters("<%p9%d>", 1, 2), "<0>");
}

// The locale's character set as the C library has it; a locale whose data is
// not installed by its name. LC_ALL comes before LANG.
TEST(TerminalDescription, TheLocalesEncodingDecidesUtf8) {
    const char* saved = std::getenv("LC_ALL");
    const std::string saved_value = saved != nullptr ? saved : "";
    const struct {
        const char* lc_all;
        TextEncoding encoding;
    } cases[] = {{"C.UTF-8", TextEncoding::utf8},
                 {"C", TextEncoding::eight_bit},
                 {"POSIX", TextEncoding::eight_bit},
                 {"xx_YY.UTF-8", TextEncoding::utf8},
                 {"xx_YY", TextEncoding::eight_bit}};
    for (const auto& c : cases) {
        setenv("LC_ALL", c.lc_all, 1);
        read_process_environment();
        EXPECT_EQ(locale_text_encoding(), c.encoding) << c.lc_all;
    }
    if (saved != nullptr) {
        setenv("LC_ALL", saved_value.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
    read_process_environment();
}

}  // namespace
