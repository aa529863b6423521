// The program's name as a user can type it, for every hint that shows a
// command line to copy: the way it was started where that names a path of its
// own ("./build/lptgen", "build/lptgen"), else "lptgen", as found on the PATH.
// Read once at start from the first argument, as the settings are read.
#pragma once

#include <cstddef>

// A longer path is not worth its room in a line: "lptgen" says it too.
inline constexpr size_t TYPED_NAME_MOST = 30;

// The first argument as a command's first word: where it holds a '/' and is,
// quoted where the shell needs it, at most TYPED_NAME_MOST printable ASCII
// characters (it is shown on the screen and on terminals); else "lptgen".
// Null or empty gives "lptgen".
const char* program_name_for(const char* first_argument, char (&name)[TYPED_NAME_MOST + 1]);

// The name read at start; "lptgen" until read_program_name runs.
const char* program_name_as_typed();
void read_program_name(const char* first_argument);
