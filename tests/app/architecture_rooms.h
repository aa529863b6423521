// The rooms as docs/ARCHITECTURE.md's table gives them, top to bottom, each
// with the rooms its "may include" column names: the tests hold the code to it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

inline std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct ArchitectureRoom {
    std::string name;                   // "pc"
    std::string holds;                  // the row's middle column
    std::set<std::string> may_include;  // besides itself
};

// "ladder, ports, settings" or "everything below" or "nothing of ours".
inline std::set<std::string> rooms_named(const std::string& column,
                                         const std::vector<ArchitectureRoom>& below) {
    std::set<std::string> names;
    if (column == "everything below") {
        for (const ArchitectureRoom& room : below) {
            names.insert(room.name);
        }
        return names;
    }
    if (column == "nothing of ours") {
        return names;
    }
    std::stringstream list(column);
    for (std::string name; std::getline(list, name, ',');) {
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        names.insert(name);
    }
    return names;
}

// The table's rows: "| `room/` | holds | may include |".
inline std::vector<ArchitectureRoom> architecture_rooms() {
    const std::string page =
        read_whole_file(std::filesystem::path(LPTGEN_SOURCE_DIR) / "docs/ARCHITECTURE.md");
    const std::regex row("\\n\\| `([a-z_]+)/` \\| (.*) \\| ([a-z, ]+) \\|(?=\\n)");
    std::vector<std::string> names;
    std::vector<std::string> holds;
    std::vector<std::string> columns;
    for (std::sregex_iterator match(page.begin(), page.end(), row), end; match != end; ++match) {
        names.push_back((*match)[1].str());
        holds.push_back((*match)[2].str());
        columns.push_back((*match)[3].str());
    }
    std::vector<ArchitectureRoom> rooms(names.size());
    for (size_t index = names.size(); index-- > 0;) {
        const std::vector<ArchitectureRoom> below(rooms.begin() + static_cast<long>(index) + 1,
                                                  rooms.end());
        rooms[index] = {names[index], holds[index], rooms_named(columns[index], below)};
    }
    return rooms;
}
