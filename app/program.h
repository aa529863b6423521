// Program control: the port choice, the quit flag, the main loop and shutdown.
#pragma once

#include <cstdint>

#include "common/globals.h"

struct StartOptions;

// The data port that the command line chooses: only the first character of
// its first plain word (neither an option nor an option's value) counts, "2"
// giving the second printer port.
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

// The start settings put into the records through the pending command, as a
// key's would be, and output on where they start it at once.
void apply_start_options(const StartOptions& options);

// Whether output is on from the first frame, without the title: --start, or
// --no-screen unless a remote client is to start it.
bool starts_at_once(const StartOptions& options);

// The port the command line chose (port_for_arguments, decided once by the
// process) and the start settings.
void prepare_generator(uint16_t port);

// The system's own main after prepare_generator: the title screen (skipped by
// a start at once), the main loop, restore.
void generator_main();
