// The layout as the architecture page says it: each room includes only the
// rooms its row names, all of them below it, so no include runs up; inside a
// room no include goes round in a circle (a source and its header are one
// unit); and the environment is read in one place.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/architecture_rooms.h"
#include "app/source_settings.h"

namespace {

namespace fs = std::filesystem;

// Every source file of a folder, with its text.
template <typename Visit>
void each_source(const std::string& folder, Visit visit) {
    const fs::path root = fs::path(LPTGEN_SOURCE_DIR) / folder;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        visit(entry.path(), read_whole_file(entry.path()));
    }
}

// Each of our includes in a text: the room and the file's name without its ending.
template <typename Visit>
void each_own_include(const std::string& text, Visit visit) {
    static const std::regex own_include("#include \"([a-z_]+)/([a-z0-9_]+)\\.[a-z]+\"");
    for (std::sregex_iterator match(text.begin(), text.end(), own_include), end; match != end;
         ++match) {
        visit((*match)[1].str(), (*match)[2].str(), (*match)[0].str());
    }
}

TEST(Layering, ThePageNamesEveryRoomAndOnlyRoomsBelow) {
    const std::vector<ArchitectureRoom> rooms = architecture_rooms();
    ASSERT_GE(rooms.size(), 10u) << "the page's table of rooms was not found";
    std::set<std::string> below;
    for (size_t index = rooms.size(); index-- > 0;) {
        for (const std::string& name : rooms[index].may_include) {
            EXPECT_TRUE(below.count(name))
                << rooms[index].name << " may include " << name << ", which is not below it";
        }
        EXPECT_TRUE(fs::is_directory(fs::path(LPTGEN_SOURCE_DIR) / rooms[index].name))
            << rooms[index].name;
        below.insert(rooms[index].name);
    }
}

// The library is built from exactly the rooms the page names.
TEST(Layering, TheBuildsRoomsAreThePages) {
    const std::string build = read_whole_file(fs::path(LPTGEN_SOURCE_DIR) / "CMakeLists.txt");
    std::smatch match;
    ASSERT_TRUE(
        std::regex_search(build, match, std::regex("set\\(LPTGEN_SUBSYSTEMS ([a-z ]+)\\)")));
    std::stringstream list(match[1].str());
    std::set<std::string> built;
    for (std::string name; list >> name;) {
        built.insert(name);
    }
    std::set<std::string> paged;
    for (const ArchitectureRoom& room : architecture_rooms()) {
        paged.insert(room.name);
    }
    EXPECT_EQ(built, paged);
}

// Each unit of a room (a source with its header) is named in the room's row,
// so that the page says where everything is.
TEST(Layering, ThePageNamesEveryFileInItsRoomsRow) {
    for (const ArchitectureRoom& room : architecture_rooms()) {
        each_source(room.name, [&](const fs::path& path, const std::string&) {
            const std::string unit = path.stem().string();
            const bool named = room.holds.find("`" + unit + "`") != std::string::npos ||
                               room.holds.find("`" + unit + ".h`") != std::string::npos;
            EXPECT_TRUE(named) << room.name << "/'s row does not name " << unit;
        });
    }
}

TEST(Layering, EachRoomIncludesOnlyWhatItsRowNames) {
    for (const ArchitectureRoom& room : architecture_rooms()) {
        each_source(room.name, [&](const fs::path& path, const std::string& text) {
            each_own_include(
                text, [&](const std::string& target, const std::string&, const std::string& line) {
                    EXPECT_TRUE(target == room.name || room.may_include.count(target))
                        << path.lexically_relative(LPTGEN_SOURCE_DIR).string() << ": " << line;
                });
        });
    }
}

using UnitGraph = std::map<std::string, std::set<std::string>>;

// A unit's way round back to itself, or empty; on_path holds the units above.
std::vector<std::string> cycle_from(const UnitGraph& graph, const std::string& unit,
                                    std::vector<std::string>& on_path,
                                    std::set<std::string>& done) {
    if (std::find(on_path.begin(), on_path.end(), unit) != on_path.end()) {
        on_path.push_back(unit);
        return on_path;
    }
    if (done.count(unit) || !graph.count(unit)) {
        return {};
    }
    on_path.push_back(unit);
    for (const std::string& next : graph.at(unit)) {
        std::vector<std::string> cycle = cycle_from(graph, next, on_path, done);
        if (!cycle.empty()) {
            return cycle;
        }
    }
    on_path.pop_back();
    done.insert(unit);
    return {};
}

// "a -> b -> a", begun at its least unit, so each cycle is said once.
std::string way_round(std::vector<std::string> cycle) {
    cycle.erase(cycle.begin(), std::find(cycle.begin(), cycle.end(), cycle.back()));
    cycle.pop_back();
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
    std::string way;
    for (const std::string& step : cycle) {
        way += step + " -> ";
    }
    return way + cycle.front();
}

TEST(Layering, NoIncludeGoesRoundInsideARoom) {
    std::set<std::string> cycles;
    for (const ArchitectureRoom& room : architecture_rooms()) {
        UnitGraph graph;
        each_source(room.name, [&](const fs::path& path, const std::string& text) {
            const std::string unit = path.stem().string();
            graph[unit];
            each_own_include(
                text, [&](const std::string& target, const std::string& file, const std::string&) {
                    if (target == room.name && file != unit) {
                        graph[unit].insert(file);
                    }
                });
        });
        for (const auto& each : graph) {
            std::set<std::string> done;
            std::vector<std::string> on_path;
            const std::vector<std::string> cycle = cycle_from(graph, each.first, on_path, done);
            if (!cycle.empty()) {
                cycles.insert(room.name + "/: " + way_round(cycle));
            }
        }
    }
    EXPECT_EQ(cycles, std::set<std::string>{});
}

// The environment is read once, into one record: no other source of the
// library asks for a variable, whatever its name.
TEST(Layering, TheEnvironmentIsReadInOnePlace) {
    const std::regex reads_environment("\\b(secure_)?getenv\\s*\\(|\\benviron\\b");
    std::vector<std::string> readers;
    for (const ArchitectureRoom& room : architecture_rooms()) {
        each_source(room.name, [&](const fs::path& path, const std::string& text) {
            if (std::regex_search(text, reads_environment)) {
                readers.push_back(path.lexically_relative(LPTGEN_SOURCE_DIR).string());
            }
        });
    }
    EXPECT_EQ(readers, std::vector<std::string>{"common/process_environment.cpp"});
}

}  // namespace
