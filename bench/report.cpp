/*
 * Builds the JSON document as one growing string while the sections run, and keeps the outcomes of
 * the targets in a list beside it. Each value passes through begin_item, which uses the stack of
 * open levels to place commas and keys. Every open needs its json_close before write_json, which
 * adds the targets, ends the root object and writes the file, and so belongs once at the very end.
 */
#include "bench/report.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

struct TargetOutcome {
    std::string name;
    double value;
    double limit;
    std::string unit;
    bool passed;
};

std::string document = "{";
struct JsonLevel {
    bool has_items;
    char closer;
};
// The root object's entry stays on the stack, as write_json writes the last brace itself; one
// json_close too many would remove it.
std::vector<JsonLevel> levels = {{false, '}'}};  // one entry per open object or array
std::vector<TargetOutcome> outcomes;

// A comma before every item but a level's first, and the key where there is one.
void begin_item(const char* key) {
    if (levels.back().has_items) {
        document += ",";
    }
    levels.back().has_items = true;
    if (key != nullptr) {
        // Appended piece by piece: "a" + string + "b" trips g++ 12's -Wrestrict at -O3.
        document += '"';
        document += key;
        document += "\":";
    }
}

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be
        // negative and turn into spaces.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    return out;
}

void write_targets_json() {
    json_open_array("targets");
    for (const TargetOutcome& outcome : outcomes) {
        json_open_object(nullptr);
        json_string("name", outcome.name);
        json_number("value", outcome.value);
        json_number("limit", outcome.limit);
        json_string("unit", outcome.unit);
        json_bool("pass", outcome.passed);
        json_close();
    }
    json_close();
}

}  // namespace

void json_open_object(const char* key) {
    // The comma and key belong to the enclosing level, so this must precede the push.
    begin_item(key);
    document += "{";
    levels.push_back({false, '}'});
}

void json_open_array(const char* key) {
    begin_item(key);
    document += "[";
    levels.push_back({false, ']'});
}

void json_close() {
    document += levels.back().closer;
    levels.pop_back();
}

void json_number(const char* key, double value) {
    begin_item(key);
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    document += text;
}

void json_string(const char* key, const std::string& value) {
    begin_item(key);
    document += '"';
    document += escaped(value);
    document += '"';
}

void json_bool(const char* key, bool value) {
    begin_item(key);
    document += value ? "true" : "false";
}

// The verdict is the caller's; value and limit are not compared here, only stored for the summary
// and the JSON.
const char* check_target(const std::string& name, double value, double limit, const char* unit,
                         bool passed) {
    outcomes.push_back({name, value, limit, unit, passed});
    return passed ? "pass" : "MISS";
}

void print_heading(int number, const char* title) {
    std::printf("\n%d. %s\n", number, title);
    // Shows the heading before a long measurement even when standard output is a buffered pipe.
    std::fflush(stdout);
}

void print_target_summary() {
    int missed = 0;
    std::printf("\nTargets\n");
    for (const TargetOutcome& outcome : outcomes) {
        std::printf("  %-4s  %-58s %10.4g %-3s (limit %.4g)\n", outcome.passed ? "pass" : "MISS",
                    outcome.name.c_str(), outcome.value, outcome.unit.c_str(), outcome.limit);
        missed += outcome.passed ? 0 : 1;
    }
    std::printf("  %zu targets, %d missed\n", outcomes.size(), missed);
}

bool write_json(const std::string& path) {
    write_targets_json();
    document += "}\n";
    std::ofstream out(path);
    out << document;
    return static_cast<bool>(out);
}
