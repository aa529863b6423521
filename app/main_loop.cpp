/*
 * Chooses the printer port from the command line, repeats the main loop's steps until a quit is
 * requested, and blanks the screen afterwards.
 */
#include <string>

#include "app/program.h"
#include "console/text_console.h"
#include "settings/start_options.h"

uint16_t port_for_arguments(int argc, const char* const* argv) {
    StartOptions options = NO_START_OPTIONS;
    std::string error;
    parse_start_options(argc, argv, options, error);
    // Index 0 is the program's name, so only a positive port_word names an argument.
    if (options.port_word > 0 && argv[options.port_word][0] == '2') {
        return LPT2_DATA_PORT;
    }
    return LPT1_DATA_PORT;
}

void run_main_loop(const PassSteps& steps) {
    while (quit_requested == 0) {
        steps.read_and_dispatch();
        steps.update_menu_area();
        steps.apply_pending_command();
        steps.draw_settings();
        // A quit raised by an earlier step of this pass must not start the output again.
        if (quit_requested == 0) {
            steps.run_output();
        }
    }
}

void restore_screen() {
    set_text_background(0);
    set_text_colour(7);
    clear_screen();
}
