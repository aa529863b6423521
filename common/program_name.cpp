/*
 * Puts the installed name in the buffer first, then the quoted path over it once every check
 * passes, so each refusal leaves a usable name.
 */
#include "common/program_name.h"

#include <cstring>
#include <string>
#include <string_view>

#include "common/printable_text.h"
#include "common/shell_word.h"

namespace {

constexpr const char* INSTALLED_NAME = "lptgen";

char name_read[TYPED_NAME_MOST + 1] = "lptgen";

// Bytes the screen's cells and every terminal show as themselves.
bool printable_ascii(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test.
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return printable_text(text) == text;
}

}  // namespace

const char* program_name_for(const char* first_argument, char (&name)[TYPED_NAME_MOST + 1]) {
    std::strcpy(name, INSTALLED_NAME);
    if (first_argument == nullptr || std::strchr(first_argument, '/') == nullptr ||
        !printable_ascii(first_argument)) {
        return name;
    }
    const std::string word = shell_word(first_argument);
    // Measured after quoting: a 29-character path with a space becomes 31 and keeps the installed
    // name.
    if (word.size() <= TYPED_NAME_MOST) {
        std::memcpy(name, word.c_str(), word.size() + 1);
    }
    return name;
}

const char* program_name_as_typed() {
    return name_read;
}

void read_program_name(const char* first_argument) {
    program_name_for(first_argument, name_read);
}
