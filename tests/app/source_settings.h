// The LPTGEN_ settings the program reads, found in its own sources: every string
// literal that begins with a setting's name, in the folders that build the program.
#pragma once

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

inline std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::set<std::string> settings_read_by_the_program() {
    static const char* const folders[] = {"app",   "common",  "settings", "output",
                                          "pc",    "devices", "ladder",   "ports",
                                          "input", "screen",  "terminal", "console"};
    const std::regex setting_literal("\"(LPTGEN_[A-Z0-9_]+)");
    std::set<std::string> names;
    for (const char* folder : folders) {
        const std::filesystem::path root = std::filesystem::path(LPTGEN_SOURCE_DIR) / folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string text = read_whole_file(entry.path());
            for (std::sregex_iterator match(text.begin(), text.end(), setting_literal), end;
                 match != end; ++match) {
                names.insert((*match)[1].str());
            }
        }
    }
    return names;
}
