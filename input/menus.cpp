#include "input/menus.h"

#include "console/keyboard.h"
#include "input/frequency_entry.h"
#include "input/key_reader.h"
#include "input/run_end.h"

void dispatch_key(uint8_t key) {
    if (key < KEY_F1 || key > KEY_F10) {
        return;
    }
    const int key_index = key - KEY_F1;
    menus[menu_state.current_menu].keys[key_index].action();
}

namespace {

// While a typed entry is open, and after the character that opened or closed
// one, what was typed ahead is kept for it: a pasted "440" and Enter is 440.
// Otherwise keys typed ahead are discarded, as always. Gives the key the menus
// act on ({KEY_NONE, false} if the entry took it), and whether any key came.
TakenKey read_key_for_the_menu(bool& key_came) {
    const TakenKey key = take_key();
    key_came = key.code != KEY_NONE || key.extended;
    if (!key_came) {
        return key;
    }
    if (!frequency_entry_offered()) {
        discard_type_ahead();
        return key;
    }
    const EntryTake take = frequency_entry_key(key);
    const bool kept =
        take == EntryTake::typed || (take == EntryTake::not_taken && frequency_entry.open);
    if (!kept) {
        discard_type_ahead();
    }
    return take == EntryTake::not_taken ? key : TakenKey{KEY_NONE, false};
}

// A key of keys_in_every_menu runs its action; false for any other.
bool act_in_every_menu(const TakenKey& key) {
    for (const KeyInEveryMenu& every : keys_in_every_menu) {
        if (key.extended && every.prefix == EXTENDED_KEY_PREFIX && key.code == every.code) {
            every.action();
            return true;
        }
    }
    return false;
}

}  // namespace

// A pass whose run ended for a reason of the program's own finds no key: it
// acts on the reason. With a key, the reason waits for the pass after, which
// comes at once (the reason ends that run too), so a key and a reason never
// share a pass.
void read_and_dispatch() {
    bool key_came = false;
    const TakenKey key = read_key_for_the_menu(key_came);
    if (!key_came) {
        act_on_run_end(take_run_end_reasons());
    }
    if (!act_in_every_menu(key)) {
        dispatch_key(key.code);
    }
}
