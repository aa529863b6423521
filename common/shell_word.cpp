/*
 * Leaves a word of plain characters bare and single-quotes the rest.
 */
#include "common/shell_word.h"

namespace {

bool is_plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-.,:=/@+").find(c) != std::string_view::npos;
}

}  // namespace

std::string shell_word(std::string_view text) {
    // An empty word would vanish from the command line, so it becomes ''.
    bool plain = !text.empty();
    for (const char c : text) {
        plain = plain && is_plain(c);
    }
    if (plain) {
        return std::string(text);
    }
    std::string quoted = "'";
    for (const char c : text) {
        // Closes, escapes and reopens: a'b becomes 'a'\''b'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}
