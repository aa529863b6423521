#include "input/menus.h"

#include "console/keyboard.h"
#include "input/key_reader.h"
#include "input/run_end.h"

void dispatch_key(uint8_t key) {
    if (key < KEY_F1 || key > KEY_F10) {
        return;
    }
    const int key_index = key - KEY_F1;
    menus[menu_state.current_menu].keys[key_index].action();
}

// A pass whose run ended for a reason of the program's own finds no key: it
// acts on the reason. With a key, the reason waits for the pass after, which
// comes at once (the reason ends that run too), so a key and a reason never
// share a pass.
void read_and_dispatch() {
    const uint8_t key = read_key();
    if (key == KEY_NONE) {
        act_on_run_end(take_run_end_reasons());
    }
    dispatch_key(key);
}
