// What a shell command writes to its standard output, whole (binary safe); empty
// if it cannot be started. The command line is the test's own, never outside input.
#pragma once

#include <cstdio>
#include <string>

inline std::string command_output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        for (size_t count = 0; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, count);
        }
        pclose(pipe);
    }
    return text;
}
