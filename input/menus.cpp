#include "input/menus.h"

#include "input/frequency_entry.h"
#include "input/key_reader.h"

void dispatch_key(uint8_t key) {
    if (key < KEY_F1 || key > KEY_F10) {
        return;
    }
    const int key_index = key - KEY_F1;
    menus[menu_state.current_menu].keys[key_index].action();
}

// While a typed entry is open, and after the character that opened or closed
// one, what was typed ahead is kept for it: a pasted "440" and Enter is 440.
// Otherwise keys typed ahead are discarded, as always.
void read_and_dispatch() {
    if (!frequency_entry_offered()) {
        dispatch_key(read_key());
        return;
    }
    const TakenKey key = take_key();
    const EntryTake take = frequency_entry_key(key);
    if (take == EntryTake::not_taken) {
        dispatch_key(key.code);
    }
    const bool kept =
        take == EntryTake::typed || (take == EntryTake::not_taken && frequency_entry.open);
    if (!kept) {
        discard_type_ahead();
    }
}
