#include "console/terminal_description.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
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
// not installed by its name. The first of LC_ALL, LC_CTYPE and LANG that is
// set and not empty decides; none gives the C locale. (null: unset)
TEST(TerminalDescription, TheLocalesEncodingDecidesUtf8) {
    const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::optional<std::string> saved[3];
    for (int k = 0; k < 3; ++k) {
        if (const char* value = std::getenv(names[k])) {
            saved[k] = value;
        }
    }
    const struct {
        const char* values[3];
        TextEncoding encoding;
    } cases[] = {{{"C.UTF-8", nullptr, nullptr}, TextEncoding::utf8},
                 {{"C", nullptr, "C.UTF-8"}, TextEncoding::eight_bit},
                 {{"POSIX", nullptr, nullptr}, TextEncoding::eight_bit},
                 {{"xx_YY.UTF-8", nullptr, nullptr}, TextEncoding::utf8},
                 {{"xx_YY", nullptr, "C.UTF-8"}, TextEncoding::eight_bit},
                 {{"", nullptr, "C.UTF-8"}, TextEncoding::utf8},
                 {{nullptr, "C", "C.UTF-8"}, TextEncoding::eight_bit},
                 {{nullptr, "", "xx_YY.utf8"}, TextEncoding::utf8},
                 {{nullptr, nullptr, nullptr}, TextEncoding::eight_bit}};
    for (const auto& c : cases) {
        std::string shown;
        for (int k = 0; k < 3; ++k) {
            if (c.values[k] != nullptr) {
                setenv(names[k], c.values[k], 1);
                shown += std::string(names[k]) + "=" + c.values[k] + " ";
            } else {
                unsetenv(names[k]);
            }
        }
        read_process_environment();
        EXPECT_EQ(locale_text_encoding(), c.encoding) << shown;
    }
    for (int k = 0; k < 3; ++k) {
        if (saved[k]) {
            setenv(names[k], saved[k]->c_str(), 1);
        } else {
            unsetenv(names[k]);
        }
    }
    read_process_environment();
}

}  // namespace
