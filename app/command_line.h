// The arguments answered on standard output alone, before any setting is read
// or device opened: --help, --version and --ports. Every other argument is a
// port choice.
#pragma once

#include <cstdio>
#include <string>

enum class CommandLineRequest { run_generator, show_help, show_version, show_ports };

// Argument 1 exactly "--help", "--version" or "--ports"; anything else runs the generator.
CommandLineRequest command_line_request(int argc, const char* const* argv);

// Writes the usage, "lptgen <version>" or the ports the kernel knows and the
// sound devices to out; false if out refused it.
bool write_command_line_answer(CommandLineRequest request, std::FILE* out);

// How the manual is read from where the program is: in its source tree (the
// program in a folder of the tree that holds lptgen.1) "man ./lptgen.1" from
// the tree, its path from elsewhere; else, installed, "man lptgen".
std::string manual_command(const std::string& program, const std::string& cwd);

// The text of each answer, for the tests: the usage of the program at that path.
std::string usage_text(const std::string& program, const std::string& cwd);
const char* version_text();
