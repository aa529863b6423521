#include "input/menu_actions.h"

#include "scpi/instrument_view.h"

MenuState menu_state = INITIAL_MENU_STATE;

// Armed for bus triggers, the output counts as on between its bursts: F2
// turns it off, as OUTP 0 does, rather than playing a burst.
void toggle_output() {
    if (remote_settings.bus_armed != 0) {
        remote_settings.bus_armed = 0;
        generator_settings.output_on = 0;
        return;
    }
    generator_settings.output_on = generator_settings.output_on == 1 ? 0 : 1;
}

void request_quit() {
    quit_requested = 1;
}

void no_action() {}
