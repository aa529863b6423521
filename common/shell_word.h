// A command line shown for the user to copy: a word from outside (a device's
// name, a path) that the shell would split or expand is quoted whole.
#pragma once

#include <string>
#include <string_view>

// The text as it is where the shell takes it as one plain word, else in
// single quotes (a quote within as '\'').
std::string shell_word(std::string_view text);
