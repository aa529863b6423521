#include "input/menus.h"

#include "input/key_reader.h"

void dispatch_key(uint8_t key) {
    if (key < KEY_F1 || key > KEY_F10) {
        return;
    }
    const int key_index = key - KEY_F1;
    menus[menu_state.current_menu].keys[key_index].action();
}

void read_and_dispatch() {
    dispatch_key(read_key());
}
