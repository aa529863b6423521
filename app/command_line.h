// The arguments answered on standard output alone, before any setting is read
// or device opened: --help, --version and --ports. Every other argument is a
// port choice.
#pragma once

#include <cstdio>

enum class CommandLineRequest { run_generator, show_help, show_version, show_ports };

// Argument 1 exactly "--help", "--version" or "--ports"; anything else runs the generator.
CommandLineRequest command_line_request(int argc, const char* const* argv);

// Writes the usage, "lptgen <version>" or the ports the kernel knows to out;
// false if out refused it.
bool write_command_line_answer(CommandLineRequest request, std::FILE* out);

// The text of each answer, for the tests.
const char* usage_text();
const char* version_text();
