#include "app/program.h"
#include "input/menus.h"
#include "output/sample_output.h"
#include "scpi/instrument_view.h"
#include "scpi/remote_lines.h"
#include "screen/menu_bar.h"
#include "screen/settings_display.h"
#include "screen/title_screen.h"
#include "settings/settings.h"
#include "settings/start_options.h"
#include "settings/sweep_setting.h"

namespace {

// The settings boxes, and the view the remote queries read: both as this pass
// leaves the records.
void draw_and_publish_settings() {
    draw_settings();
    publish_instrument_view();
}

// Armed for a bus trigger, the output is off and the port holds the burst's
// first code until the trigger.
void run_output_as_asked() {
    run_output(armed_for_trigger(generator_settings, remote_settings));
}

}  // namespace

const PassSteps generator_pass_steps = {read_and_dispatch, update_menu_area, apply_pending_command,
                                        draw_and_publish_settings, run_output_as_asked};

namespace {

// Through the same door as a key's command.
void post_and_apply(int16_t category, int16_t code, int32_t value) {
    pending_command = PendingCommand{category, code, value};
    apply_pending_command();
}

}  // namespace

bool starts_at_once(const StartOptions& options) {
    return options.start || (options.no_screen && !options.listen);
}

void apply_start_options(const StartOptions& options) {
    if (options.frequency_centihz != OPTION_UNSET) {
        post_and_apply(CAT_FREQUENCY, CODE_SET_FREQUENCY, options.frequency_centihz);
    }
    if (options.waveform != OPTION_UNSET) {
        post_and_apply(CAT_WAVEFORM, options.waveform, 0);
    }
    if (options.level != OPTION_UNSET) {
        post_and_apply(CAT_LEVEL, options.level, 0);
    }
    if (options.mode != OPTION_UNSET) {
        post_and_apply(CAT_MODE, options.mode, 0);
    }
    if (options.burst_ms != OPTION_UNSET) {
        post_and_apply(CAT_BURST_TIME, CODE_SET_TIME, options.burst_ms);
    }
    if (options.repeat_ms != OPTION_UNSET) {
        post_and_apply(CAT_REPEAT_TIME, CODE_SET_TIME, options.repeat_ms);
    }
    if (options.sweep) {
        post_and_apply(CAT_SWEEP, SWEEP_SET_START, options.sweep_start_centihz);
        post_and_apply(CAT_SWEEP, SWEEP_SET_STOP, options.sweep_stop_centihz);
        post_and_apply(CAT_SWEEP, SWEEP_SET_TIME, options.sweep_ms);
        post_and_apply(CAT_SWEEP, options.sweep_log ? SWEEP_LOG : SWEEP_LINEAR, 0);
        post_and_apply(CAT_SWEEP, SWEEP_ON, 0);
    }
    if (starts_at_once(options)) {
        generator_settings.output_on = 1;
    }
}

void prepare_generator(uint16_t port) {
    data_port = port;
    apply_start_options(start_options);
}

// A remote client is served from the start: no title waits for a key.
void generator_main() {
    publish_instrument_view();
    if (starts_at_once(start_options) || start_options.no_screen || start_options.listen) {
        show_main_screen();
    } else {
        show_title_screen();
    }
    run_main_loop(generator_pass_steps);
    restore_screen();
}
