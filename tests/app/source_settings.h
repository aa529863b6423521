// The LPTGEN_ settings the program reads, found in its own sources: every string
// literal that begins with a setting's name, in the rooms that build the program.
#pragma once

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "app/architecture_rooms.h"

inline std::set<std::string> settings_read_by_the_program() {
    const std::regex setting_literal("\"(LPTGEN_[A-Z0-9_]+)");
    std::set<std::string> names;
    for (const ArchitectureRoom& room : architecture_rooms()) {
        const std::filesystem::path root = std::filesystem::path(LPTGEN_SOURCE_DIR) / room.name;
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
