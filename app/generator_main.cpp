/*
 * Names the functions the main loop calls and runs the generator from title screen to blank
 * screen, storing the port before any of them can run.
 */
#include "app/program.h"
#include "input/menus.h"
#include "output/sample_output.h"
#include "screen/menu_bar.h"
#include "screen/settings_display.h"
#include "screen/title_screen.h"
#include "settings/settings.h"

const PassSteps generator_pass_steps = {read_and_dispatch, update_menu_area, apply_pending_command,
                                        draw_settings, run_output};

void generator_main(uint16_t port) {
    data_port = port;
    show_title_screen();
    run_main_loop(generator_pass_steps);
    restore_screen();
}
