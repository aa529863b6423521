#include "input/menu_actions.h"

MenuState menu_state = INITIAL_MENU_STATE;

void toggle_output() {
    generator_settings.output_on = generator_settings.output_on == 1 ? 0 : 1;
}

void request_quit() {
    quit_requested = 1;
}

void no_action() {}
