// A frequency typed in the frequency menu (with the instrument setting): digits,
// "." and "k" form an entry, Backspace edits it, Enter sets it, Esc or F10
// drops it. Rows 18 and 19 show it (screen/frequency_entry_rows).
#pragma once

#include <cstdint>

#include "input/key_reader.h"
#include "settings/frequency_setting.h"

// Room for any frequency the record holds, with zeros to spare ("0019.990k").
inline constexpr int FREQUENCY_ENTRY_CHARACTERS = 10;

struct FrequencyEntry {
    bool open;
    char text[FREQUENCY_ENTRY_CHARACTERS + 1];  // as typed, terminated
    int16_t length;
    // Why the last Enter set nothing, until the entry is edited; holds: no message.
    FrequencyCheck refused;
};

inline constexpr FrequencyEntry CLOSED_FREQUENCY_ENTRY = {false, {}, 0, FrequencyCheck::holds};

extern FrequencyEntry frequency_entry;

// Whether the menu shown offers the entry: the frequency menu, with the instrument.
bool frequency_entry_offered();

enum class EntryTake {
    not_taken,  // the menu's action runs for it
    typed,      // a character, Backspace or Enter: the entry's own
    dropped,    // Esc or F10 closed the entry
};

// The key's part in the entry, while it is offered. A plain digit, "." or "k"
// opens an entry; an extended key never counts as a character, whatever its
// code reads as.
EntryTake frequency_entry_key(TakenKey key);
