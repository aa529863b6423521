// The program's state as the architecture page lists it: every variable of
// the library that may be written at namespace scope, unnamed namespaces
// included, as the object files' symbol tables hold it, has its row in the
// page's tables of records, and every name they list is still one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/architecture_rooms.h"
#include "command_output.h"

namespace {

namespace fs = std::filesystem;

// A variable by the source it is defined in ("pc_platform") and its own name.
using Variable = std::pair<std::string, std::string>;

bool writable_section(const std::string& section) {
    const bool data = section == ".data" || section.starts_with(".data.");
    const bool bss = section == ".bss" || section.starts_with(".bss.") || section == ".tbss" ||
                     section == ".tdata";
    return (bss || data) && section.find(".rel.ro") == std::string::npos &&
           section.find("DW.ref") == std::string::npos;
}

// The name as written in its namespace: "tty::(anonymous namespace)::frame" is "frame".
std::string own_name(const std::string& symbol) {
    const size_t colons = symbol.rfind("::");
    return colons == std::string::npos ? symbol : symbol.substr(colons + 2);
}

// The objects in writable sections of `objdump -t -C` output, but a
// function's statics, the compiler's own and the standard library's.
std::set<Variable> variables_in_symbol_table(const std::string& table) {
    static const std::regex object("^(\\S+)\\.cpp\\.o:\\s+file format");
    static const std::regex symbol("^[0-9a-f]+ (.{7}) (\\S+)\\t[0-9a-f]+ (?:\\.hidden )?(.*)$");
    static const std::regex unnamed("\\(anonymous namespace\\)::");
    std::set<Variable> variables;
    std::string file;
    std::stringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, object)) {
            file = match[1].str();
        } else if (std::regex_match(line, match, symbol) && match[1].str()[6] == 'O' &&
                   writable_section(match[2].str())) {
            const std::string name = std::regex_replace(match[3].str(), unnamed, "");
            if (name.find(")::") == std::string::npos && !name.starts_with("std::") &&
                !name.starts_with("guard variable") && !name.starts_with("_") &&
                !name.starts_with(".")) {
                variables.insert({file, own_name(name)});
            }
        }
    }
    return variables;
}

// A const object with a destructor lies in a writable section too; its
// definition says it is not one to write.
bool defined_const(const std::string& source, const std::string& name) {
    const std::regex definition("\\b(const|constexpr)\\s+[A-Za-z_0-9:<>, ]*\\b" + name +
                                "\\s*[=\\{;\\[]");
    return std::regex_search(source, definition);
}

// Each row of the tables under the heading: the names in its first column,
// the file ("room/file") in its second; paths gathers the files as written.
std::set<Variable> variables_in_page(const std::string& page, const std::string& heading,
                                     std::set<std::string>* paths = nullptr) {
    std::set<Variable> listed;
    const size_t start = page.find("\n## " + heading + "\n");
    if (start == std::string::npos) {
        return listed;
    }
    const size_t end = page.find("\n## ", start + 1);
    std::stringstream lines(page.substr(start, end - start));
    static const std::regex row("^\\| (.*?) \\| `([a-z]+/([a-z_0-9]+))` \\|");
    static const std::regex name("`([a-z_][a-z_0-9]*)`");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, row)) {
            continue;
        }
        const std::string names = match[1].str();
        const std::string file = match[3].str();
        if (paths != nullptr) {
            paths->insert(match[2].str());
        }
        for (std::sregex_iterator each(names.begin(), names.end(), name), none; each != none;
             ++each) {
            listed.insert({file, (*each)[1].str()});
        }
    }
    return listed;
}

// The room whose folder holds the file's source; empty if none does.
std::string room_holding(const std::string& file) {
    for (const ArchitectureRoom& room : architecture_rooms()) {
        if (fs::exists(fs::path(LPTGEN_SOURCE_DIR) / room.name / (file + ".cpp"))) {
            return room.name;
        }
    }
    return "";
}

std::string source_of(const std::string& file) {
    const std::string room = room_holding(file);
    return room.empty() ? ""
                        : read_whole_file(fs::path(LPTGEN_SOURCE_DIR) / room / (file + ".cpp"));
}

// Every writable variable at namespace scope in the built library.
std::set<Variable> library_variables() {
    const std::string table = command_output(std::string("objdump -t -C ") + LPTGEN_CORE_LIBRARY);
    EXPECT_NE(table.find("file format"), std::string::npos) << "objdump gave no symbol table";
    std::set<Variable> found;
    for (const Variable& variable : variables_in_symbol_table(table)) {
        if (!defined_const(source_of(variable.first), variable.second)) {
            found.insert(variable);
        }
    }
    return found;
}

std::string shown(const std::set<Variable>& variables) {
    std::string text;
    for (const auto& [file, name] : variables) {
        text += "  " + file + ": " + name + "\n";
    }
    return text;
}

// The check itself on a small table: what it must find missing and gone.
TEST(Records, TheCheckFindsAnUnlistedVariableAndAGoneOne) {
    const std::string symbols =
        "tick.cpp.o:     file format elf64-x86-64\n"
        "0000000000000000 l     O .bss\t0000000000000001 (anonymous namespace)::tick_held\n"
        "0000000000000008 l     O .bss\t0000000000000001 (anonymous namespace)::added\n"
        "0000000000000000 l     O .rodata\t0000000000000004 (anonymous namespace)::table\n"
        "0000000000000010 g     O .data\t0000000000000004 tty::fd\n"
        "0000000000000018 l     O .bss\t0000000000000001 step()::cached\n"
        "0000000000000020 l     O .bss\t0000000000000001 serve(int)::watch\n";
    const std::string page =
        "\n## Records and state\n\n| record | room | what it is |\n|---|---|---|\n"
        "| `tick_held`, `fd` | `pc/tick` | the tick |\n"
        "| `gone` | `pc/tick` | a variable no longer there |\n\n## Next\n";
    const std::set<Variable> found = variables_in_symbol_table(symbols);
    EXPECT_EQ(found,
              (std::set<Variable>{{"tick", "added"}, {"tick", "fd"}, {"tick", "tick_held"}}));
    const std::set<Variable> listed = variables_in_page(page, "Records and state");
    EXPECT_EQ(listed,
              (std::set<Variable>{{"tick", "fd"}, {"tick", "gone"}, {"tick", "tick_held"}}));
    EXPECT_TRUE(defined_const("const Settings defaults = {", "defaults"));
    EXPECT_FALSE(defined_const("const PortDevice* chosen = nullptr;", "chosen"));
    EXPECT_TRUE(defined_const("const Row* const rows[] = {", "rows"));
}

TEST(Records, ThePageListsEveryWritableVariableOfTheLibrary) {
    const std::set<Variable> found = library_variables();
    ASSERT_GT(found.size(), 5u);
    std::set<std::string> paths;
    const std::set<Variable> listed =
        variables_in_page(read_whole_file(fs::path(LPTGEN_SOURCE_DIR) / "docs/ARCHITECTURE.md"),
                          "Records and state", &paths);
    std::set<Variable> unlisted;
    std::set_difference(found.begin(), found.end(), listed.begin(), listed.end(),
                        std::inserter(unlisted, unlisted.end()));
    std::set<Variable> gone;
    std::set_difference(listed.begin(), listed.end(), found.begin(), found.end(),
                        std::inserter(gone, gone.end()));
    for (const std::string& path : paths) {
        EXPECT_TRUE(fs::exists(fs::path(LPTGEN_SOURCE_DIR) / (path + ".cpp"))) << path;
    }
    EXPECT_TRUE(unlisted.empty()) << "variables the page's records do not list:\n"
                                  << shown(unlisted);
    EXPECT_TRUE(gone.empty()) << "listed, and no longer a variable there:\n" << shown(gone);
}

// A device keeps its state in its own record, made at its opening: in the
// devices' rooms only the seams around the devices hold variables (the
// device installed, the table of kinds in use, where the kernel's ports are
// read, the sound library's calls and its last message, the devices a stuck
// thread holds to the process's end).
TEST(Records, NoDeviceKeepsStateAtNamespaceScope) {
    const std::set<Variable> seams = {
        {"port_device", "installed"},          {"held_devices", "held_devices"},
        {"device_kinds", "rows_in_use"},       {"port_kinds", "inventory_root"},
        {"sound_server", "installed_library"}, {"alsa_pcm", "keeping_message"},
        {"alsa_pcm", "kept_message"},
    };
    const std::set<std::string> device_rooms = {"devices", "ports", "ladder", "sound"};
    std::set<Variable> kept;
    for (const Variable& variable : library_variables()) {
        if (device_rooms.count(room_holding(variable.first)) > 0 && seams.count(variable) == 0) {
            kept.insert(variable);
        }
    }
    EXPECT_TRUE(kept.empty()) << "device state at namespace scope:\n" << shown(kept);
}

}  // namespace
