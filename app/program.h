// Program control: the port choice, the quit flag, the main loop and shutdown.
#pragma once

#include <cstdint>

#include "common/globals.h"

// The data port that the command line chooses: only the first character of
// argument 1 counts, "2" giving the second printer port.
uint16_t port_for_arguments(int argc, const char* const* argv);

// The steps of one pass of the main loop, in their order.
struct PassSteps {
    void (*read_and_dispatch)();
    void (*update_menu_area)();
    void (*apply_pending_command)();
    void (*draw_settings)();
    void (*run_output)();
};

extern const PassSteps generator_pass_steps;

// Passes until quit_requested is set; the quit test comes before each pass and
// again before run_output.
void run_main_loop(const PassSteps& steps);

// Blank light grey on black, cursor home: attribute exactly 0x07.
void restore_screen();

// The system's own main: the port the command line chose (port_for_arguments,
// decided once by the process), title screen, main loop, restore.
void generator_main(uint16_t port);
