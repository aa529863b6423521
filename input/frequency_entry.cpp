/*
 * Builds a frequency text key by key in the shared frequency_entry and posts its value once Enter
 * finds that the record can hold it. frequency_entry_key looks the key up in entry_keys, opens an
 * entry if the row allows it, then runs the row's function on the text. It does not check the menu
 * itself, so callers ask frequency_entry_offered first.
 */
#include "input/frequency_entry.h"

#include <iterator>

#include "input/menu_actions.h"
#include "settings/environment.h"
#include "settings/settings.h"

FrequencyEntry frequency_entry = CLOSED_FREQUENCY_ENTRY;

namespace {

void type_character(uint8_t character) {
    FrequencyEntry& entry = frequency_entry;
    // At length 10 a further character is dropped; the terminator then stands in text[10], the
    // last element.
    if (entry.length < FREQUENCY_ENTRY_CHARACTERS) {
        entry.text[entry.length] = static_cast<char>(character);
        ++entry.length;
        entry.text[entry.length] = '\0';
    }
    entry.refused = FrequencyCheck::holds;
}

// Erasing the last character leaves the entry open and empty; only Enter, Esc or F10 closes it.
void erase_character(uint8_t) {
    FrequencyEntry& entry = frequency_entry;
    if (entry.length > 0) {
        --entry.length;
        entry.text[entry.length] = '\0';
    }
    entry.refused = FrequencyCheck::holds;
}

// What the record cannot hold stays typed, with its reason, to be edited.
void enter_frequency(uint8_t) {
    int64_t centihertz = 0;
    const FrequencyCheck check = parse_frequency_text(frequency_entry.text, centihertz);
    if (check == FrequencyCheck::holds) {
        post_frequency(centihertz);
        frequency_entry = CLOSED_FREQUENCY_ENTRY;
    } else {
        frequency_entry.refused = check;
    }
}

struct EntryKey {
    uint8_t first;  // the characters first to last, inclusive
    uint8_t last;
    bool opens;  // opens an entry when none is open
    void (*act)(uint8_t character);
};

constexpr uint8_t BACKSPACE = 8;
constexpr uint8_t DELETE_CHARACTER = 127;  // what most terminals send for Backspace
constexpr uint8_t CARRIAGE_RETURN = 13;
constexpr uint8_t LINE_FEED = 10;  // a pasted line's end where the terminal leaves it

// The ranges do not overlap, so the order of the rows does not matter.
constexpr EntryKey entry_keys[] = {
    {'0', '9', true, type_character},
    {'.', '.', true, type_character},
    {'k', 'k', true, type_character},
    {BACKSPACE, BACKSPACE, false, erase_character},
    {DELETE_CHARACTER, DELETE_CHARACTER, false, erase_character},
    {CARRIAGE_RETURN, CARRIAGE_RETURN, false, enter_frequency},
    {LINE_FEED, LINE_FEED, false, enter_frequency},
};

const EntryKey* entry_key_for(uint8_t character) {
    for (const EntryKey& key : entry_keys) {
        if (character >= key.first && character <= key.last) {
            return &key;
        }
    }
    return nullptr;
}

void open_entry() {
    frequency_entry = CLOSED_FREQUENCY_ENTRY;
    frequency_entry.open = true;
}

}  // namespace

bool frequency_entry_offered() {
    return environment_settings.instrument && menu_state.current_menu == MENU_FREQUENCY;
}

EntryTake frequency_entry_key(TakenKey key) {
    // Tested before the extended flag because Esc comes as a plain KEY_F10 and F10 itself as an
    // extended one.
    if (key.code == KEY_F10 && frequency_entry.open) {
        frequency_entry = CLOSED_FREQUENCY_ENTRY;
        return EntryTake::dropped;
    }
    // Alt-B, for one, has scan code 48, the code of "0", and would type a zero.
    if (key.extended) {
        return EntryTake::not_taken;
    }
    const EntryKey* entry_key = entry_key_for(key.code);
    if (entry_key == nullptr || (!frequency_entry.open && !entry_key->opens)) {
        return EntryTake::not_taken;
    }
    // Opening comes before the action, since it empties the text: a first "4" gives "4" with
    // length 1.
    if (!frequency_entry.open) {
        open_entry();
    }
    entry_key->act(key.code);
    menu_state.help_visible = 0;  // the entry is shown where the help page was
    // Also the answer after an Enter that closed the entry, so it does not tell whether one is
    // still open.
    return EntryTake::typed;
}
