// The benchmark's two outputs: the plain table on standard output, and the same
// figures as JSON for tools. Targets are checked as they are printed.
#pragma once

#include <string>

// The JSON document, built as the sections run: objects and arrays nest.
void json_open_object(const char* key);  // key null inside an array
void json_open_array(const char* key);
void json_close();
void json_number(const char* key, double value);
void json_string(const char* key, const std::string& value);
void json_bool(const char* key, bool value);

// Records a target's outcome (in the JSON and the summary) and gives "pass" or "MISS".
const char* check_target(const std::string& name, double value, double limit, const char* unit,
                         bool passed);

// A section's heading on standard output.
void print_heading(int number, const char* title);

// The pass/miss lines of every target checked, then the JSON document to path.
void print_target_summary();
bool write_json(const std::string& path);
