/*
 * Sets the program's global state back to its starting values, record by record, so that one
 * process can run the program again and again.
 */
#include "app/program_state.h"

#include <cstdlib>

#include "common/globals.h"
#include "common/process_environment.h"
#include "common/program_name.h"
#include "console/keyboard.h"
#include "console/text_console.h"
#include "input/frequency_entry.h"
#include "input/menus.h"
#include "output/burst_plan.h"
#include "output/sample_timing.h"
#include "output/signal_grid.h"
#include "output/signal_report.h"
#include "output/signal_segments.h"
#include "output/step_delay.h"
#include "output/sweep_output.h"
#include "pc/io_space.h"
#include "pc/timer_tick.h"
#include "ports/port_device.h"
#include "scpi/error_queue.h"
#include "scpi/scpi_commands.h"
#include "settings/environment.h"
#include "settings/settings.h"

void reset_program_state() {
    generator_settings = INITIAL_GENERATOR_SETTINGS;
    pending_command = NO_PENDING_COMMAND;
    remote_settings = INITIAL_REMOTE_SETTINGS;
    sweep_setting = INITIAL_SWEEP_SETTING;
    clear_sweep_output();
    clear_scpi_errors();
    menu_state = INITIAL_MENU_STATE;
    frequency_entry = CLOSED_FREQUENCY_ENTRY;
    quit_requested = 0;
    data_port = LPT1_DATA_PORT;
    // Null is also what main passes when the process was started without any arguments, not even a
    // name.
    read_program_name(nullptr);
    environment_settings = environment_defaults;
    // Removed from the process's real environment, not just from the record, so the caller's own
    // LPTGEN_ settings are gone for the rest of the process.
    for (const char* name : ENVIRONMENT_SETTING_NAMES) {
        unsetenv(name);
    }
    // Has to follow the unsetenv loop: read earlier, the environment would still contain the
    // variables just removed.
    read_process_environment();
    set_key_wait(nullptr);
    clear_keyboard();
    reset_text_console(DEFAULT_ATTRIBUTE);
    clear_signal_report();
    close_signal_grid();
    forget_trigger_hold();
    take_single_burst_over();
    forget_wake_lateness(wake_lateness);
    calibrated_on_the_clock = false;
    install_port_device(nullptr);
    set_tick_source(nullptr);
    set_timer_mask_hook(nullptr);
}
