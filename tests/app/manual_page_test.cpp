// The manual page cannot fall behind the program: every setting the code reads
// is in ENVIRONMENT, every menu label in KEYS, the version in the title line, and
// both man(7) checkers accept it without a word.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/source_settings.h"
#include "command_output.h"
#include "input/menu_table.h"
#include "settings/start_options.h"

namespace {

const std::string manual_path = std::string(LPTGEN_SOURCE_DIR) + "/lptgen.1";

// The text of one .SH section, up to the next.
std::string manual_section(const std::string& name) {
    // The heading is matched from the newline before it, so the name inside running text does not
    // count. The result keeps that newline and the heading; a missing section gives an empty
    // string, which the callers assert against.
    const std::string manual = read_whole_file(manual_path);
    const size_t start = manual.find("\n.SH " + name + "\n");
    if (start == std::string::npos) {
        return "";
    }
    // Searching from start + 1 steps past this section's own heading; the last section runs to the
    // end of the page.
    const size_t end = manual.find("\n.SH ", start + 1);
    return manual.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A label as the page sets it: trimmed, minus signs escaped.
std::string label_in_roff(const char* label) {
    std::string text = label;
    // A label of blanks alone is emptied here, and the next line then erases from npos + 1, which
    // is 0, so the result is empty.
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    std::string escaped;
    for (char c : text) {
        // A label " -10 " comes out as \-10, the form in which roff sets a minus sign.
        escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return escaped;
}

std::string output_of(const std::string& command) {
    // Error output is joined in, since the checkers' complaints must count as output.
    return command_output(command + " 2>&1");
}

TEST(ManualPage, EnvironmentNamesEverySettingTheProgramReads) {
    const std::set<std::string> names = settings_read_by_the_program();
    // Without this an empty set of names would let the loop below pass with nothing checked.
    ASSERT_TRUE(names.count("LPTGEN_PORT")) << "the scan of the sources found nothing";
    const std::string environment = manual_section("ENVIRONMENT");
    ASSERT_FALSE(environment.empty());
    for (const std::string& name : names) {
        // The newlines on both sides ask for the whole name, so a longer name that begins with
        // this one cannot stand in for it.
        EXPECT_NE(environment.find("\n.B " + name + "\n"), std::string::npos)
            << name << " is read by the program but has no entry in ENVIRONMENT";
    }
}

TEST(ManualPage, StartSettingsNameEveryOption) {
    const std::string options = manual_section("START SETTINGS");
    ASSERT_FALSE(options.empty());
    for (int k = 0; k < start_option_count(); ++k) {
        const std::string name = label_in_roff(start_option_name(k));
        // An option followed by its value is set with .BI and more text on the line; one without a
        // value stands alone after .B.
        EXPECT_TRUE(options.find("\n.BI " + name + " ") != std::string::npos ||
                    options.find("\n.B " + name + "\n") != std::string::npos)
            << name;
    }
}

TEST(ManualPage, KeysNameEveryLabelOfEveryMenu) {
    const std::string keys = manual_section("KEYS");
    ASSERT_FALSE(keys.empty());
    for (const Menu& menu : menus) {
        for (const MenuEntry& entry : menu.keys) {
            const std::string label = label_in_roff(entry.label);
            // Keys with a blank label have nothing to document, and Help is not asked for.
            if (!label.empty() && label != "Help") {
                EXPECT_NE(keys.find("\\fI" + label + "\\fP"), std::string::npos) << label;
            }
        }
    }
}

TEST(ManualPage, TitleLineCarriesTheProgramsVersion) {
    const std::string manual = read_whole_file(manual_path);
    EXPECT_NE(manual.find("\n.TH LPTGEN 1 "), std::string::npos);
    EXPECT_NE(manual.find("\"lptgen " LPTGEN_VERSION "\""), std::string::npos);
}

TEST(ManualPage, GroffAndMandocFindNothingToSay) {
    for (const char* checker : {"groff -man -ww -z", "mandoc -Tlint"}) {
        // The checker's name is the text up to the first space: "groff -man -ww -z" gives groff.
        const std::string program = std::string(checker).substr(0, std::string(checker).find(' '));
        if (output_of("command -v " + program).empty()) {
            GTEST_SKIP() << program << " is not installed (make deps installs it)";
        }
        EXPECT_EQ(output_of(std::string(checker) + " '" + manual_path + "'"), "") << checker;
    }
}

}  // namespace
