/*
 * Matches a setting's value against the rows in use, in table order, and yields either a row with
 * its argument or one line of refusal. The first row that matches decides, even when it then
 * refuses the argument, so no later row is tried. The lists of accepted words in the refusals are
 * built from the same rows, which keeps them in step with what is matched. Values that no row
 * takes are compared with a short table of known mistakes before the general refusal.
 */
#include "devices/device_words.h"

#include <vector>

#include "common/program_name.h"
#include "devices/device_kinds.h"
#include "settings/setting_parsers.h"

namespace {

// Values no row takes that look like a port and are not one; the line goes on
// to say where the ports there are are listed.
struct RefusedWord {
    const char* prefix;
    const char* why;
};

// Compared as prefixes and only after every row has declined, so "/dev/usb/lp0" gets this reason
// unless a row takes it first.
constexpr RefusedWord refused_words[] = {
    {"/dev/usb/lp",
     "a USB printer adapter, which cannot drive a ladder: its driver sends print data and cannot "
     "hold a code on the data lines"},
};

// Empty text is not a number, so "/dev/parport" without digits does not match the ppdev row.
bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The ways a row is written, the shortest first.
std::vector<std::string> row_forms(const DeviceKind& row) {
    const std::string word = row.word;
    const std::string with_argument = word + ":" + row.argument_name;
    switch (row.argument) {
        case DeviceArgument::optional:
            return {word, with_argument};
        case DeviceArgument::required:
            return {with_argument};
        case DeviceArgument::number:
            // A number follows the word directly, without the colon the other arguments take:
            // "/dev/parport" and "N" give "/dev/parportN".
            return {word + row.argument_name};
        case DeviceArgument::none:
            break;
    }
    return {word};
}

// "a, b or c".
std::string listed(const std::vector<std::string>& items, const char* last_join) {
    std::string text;
    for (size_t k = 0; k < items.size(); ++k) {
        // The first item is tested before the last, so a single item gets no joining word; two
        // give "a or b".
        text += (k == 0 ? "" : k + 1 == items.size() ? last_join : ", ") + items[k];
    }
    return text;
}

DeviceChoice refused(const std::string& value, const std::string& why) {
    return {nullptr, "", quoted_setting("LPTGEN_PORT", value.c_str()) + ": " + why};
}

// How value stands to a row's word.
enum class Match { no, word_alone, with_argument };

Match match(const DeviceKind& row, const std::string& value, std::string& argument) {
    const std::string word = row.word;
    if (row.argument == DeviceArgument::number) {
        // The argument is the whole value, "/dev/parport0" and not "0", because the row's open
        // function uses it as the device path.
        argument = value;
        return value.starts_with(word) && all_digits(value.substr(word.size()))
                   ? Match::with_argument
                   : Match::no;
    }
    // A row that requires an argument is not matched by its bare word: "wav" alone falls through
    // to the general refusal, while "wav:" matches with an empty argument and is refused in
    // chosen_row.
    if (value == word && row.argument != DeviceArgument::required) {
        argument = row.default_argument;
        return Match::word_alone;
    }
    if (row.argument == DeviceArgument::none || !value.starts_with(word + ":")) {
        return Match::no;
    }
    argument = value.substr(word.size() + 1);
    return Match::with_argument;
}

// The row with the argument written after its word, if the row takes it.
DeviceChoice chosen_row(const DeviceKind& row, const std::string& value,
                        const std::string& argument) {
    // A row with its own check decides alone, the empty argument included; the lacking_argument
    // text is then not used.
    if (row.argument_error != nullptr) {
        const std::string why = row.argument_error(argument);
        return why.empty() ? DeviceChoice{&row, argument, ""} : refused(value, why);
    }
    if (argument.empty() && row.argument != DeviceArgument::number) {
        return refused(value, std::string(row.lacking_argument) + " (use " +
                                  listed(row_forms(row), " or ") + ")");
    }
    return {&row, argument, ""};
}

}  // namespace

DeviceChoice choose_device(bool set, const std::string& value) {
    if (!set) {
        return {device_kinds().front(), "", ""};
    }
    for (const DeviceKind* row : device_kinds()) {
        std::string argument;
        const Match found = match(*row, value, argument);
        // The default argument skips chosen_row, whose checks are for written arguments: plain io
        // would be refused there for having no address.
        if (found == Match::word_alone) {
            return {row, argument, ""};
        }
        if (found == Match::with_argument) {
            return chosen_row(*row, value, argument);
        }
    }
    for (const RefusedWord& word : refused_words) {
        if (value.starts_with(word.prefix)) {
            return refused(value, std::string(word.why) + " (" + program_name_as_typed() +
                                      " --ports lists the ports there are)");
        }
    }
    return refused(value, "not a port device (use " + device_words_text() + ")");
}

std::string device_words_text() {
    std::vector<std::string> forms;
    for (const DeviceKind* row : device_kinds()) {
        for (const std::string& form : row_forms(*row)) {
            forms.push_back(form);
        }
    }
    return listed(forms, " or ");
}

std::string other_device_words_text(const DeviceKind* besides) {
    std::vector<std::string> forms;
    for (const DeviceKind* row : device_kinds()) {
        if (row != besides) {
            // Only the shortest form is listed, so an optional argument is left out: "io" rather
            // than "io:0xADDR".
            forms.push_back(row_forms(*row).front());
        }
    }
    return listed(forms, " or ");
}
