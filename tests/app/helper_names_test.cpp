// A test header's inline helper never takes the name of one of the library's
// functions. Its definition is weak and the library's strong, so the linker
// keeps the library's, silently, wherever the helper is not inlined (a Debug
// build): the test then runs what it never meant to.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/architecture_rooms.h"
#include "command_output.h"

namespace {

namespace fs = std::filesystem;

// The name each line of a text gives where the pattern matches it.
std::set<std::string> names_in_lines(const std::string& text, const std::regex& pattern) {
    std::set<std::string> names;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, pattern)) {
            names.insert(match[1].str());
        }
    }
    return names;
}

// The library's functions at global scope, by name alone: an overload of
// another signature is refused too, for a reader takes it for the same.
std::set<std::string> library_function_names(const std::string& symbols) {
    static const std::regex function("^[0-9a-f]+ T ([A-Za-z_][A-Za-z_0-9]*)\\(");
    return names_in_lines(symbols, function);
}

// Each function a header defines inline at the start of a line, by name.
std::set<std::string> inline_helper_names(const std::string& text) {
    static const std::regex helper("^inline [^=;{(]*\\b([A-Za-z_][A-Za-z_0-9]*)\\(");
    return names_in_lines(text, helper);
}

TEST(HelperNames, AreFoundInTheirTexts) {
    EXPECT_EQ(inline_helper_names("inline void show_main_screen() {\n"
                                  "inline std::string text_of(const Rows& rows) {\n"
                                  "inline constexpr int COUNT = 3;\n"
                                  "    inline void member() {}\n"
                                  "inline constexpr auto LIMIT = seconds(2);\n"),
              (std::set<std::string>{"show_main_screen", "text_of"}));
    EXPECT_EQ(library_function_names("title_screen.cpp.o:\n"
                                     "0000000000000000 T show_main_screen()\n"
                                     "0000000000000040 T tty::frame_of(int)\n"
                                     "0000000000000000 B menu_state\n"),
              (std::set<std::string>{"show_main_screen"}));
}

TEST(HelperNames, NoTestHeaderTakesALibraryFunctionsName) {
    const std::set<std::string> library = library_function_names(
        command_output(std::string("nm -C -g --defined-only ") + LPTGEN_CORE_LIBRARY));
    ASSERT_GT(library.size(), 100u) << "nm gave no symbols of " << LPTGEN_CORE_LIBRARY;
    const fs::path tests = fs::path(LPTGEN_SOURCE_DIR) / "tests";
    for (const auto& entry : fs::recursive_directory_iterator(tests)) {
        if (entry.path().extension() != ".h") {
            continue;
        }
        for (const std::string& name : inline_helper_names(read_whole_file(entry.path()))) {
            EXPECT_EQ(library.count(name), 0u)
                << fs::relative(entry.path(), tests).string() << ": " << name
                << " is the library's; the helper needs a name of its own";
        }
    }
}

}  // namespace
