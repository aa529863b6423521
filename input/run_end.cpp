#include "input/run_end.h"

#include "common/globals.h"
#include "console/keyboard.h"
#include "output/burst_plan.h"
#include "output/sweep_output.h"
#include "scpi/remote_lines.h"
#include "settings/settings.h"

namespace {

struct RunEndAction {
    RunEndReason reason;
    void (*action)();
};

// The failed write kept its line for the exit report and set the flag on its
// own thread already; the pass only carries it through.
void end_the_program() {
    quit_requested = 1;
}

// The single burst has sounded: the output stops, the indicator back to Start.
void end_the_burst() {
    if (take_single_burst_over()) {
        generator_settings.output_on = 0;
    }
}

// The pass draws the screen, its status line with it, and the run goes on.
void show_the_status() {}

constexpr RunEndAction run_end_actions[] = {
    {RUN_END_WRITE_FAILED, end_the_program},   {RUN_END_BURST, end_the_burst},
    {RUN_END_STATUS_CHANGED, show_the_status}, {RUN_END_QUIT_ASKED, end_the_program},
    {RUN_END_REMOTE_LINE, run_remote_lines},
    {RUN_END_SWEEP_SHOWN, show_sweep_frequency},
};

}  // namespace

void act_on_run_end(uint8_t reasons) {
    for (const RunEndAction& entry : run_end_actions) {
        if ((reasons & entry.reason) != 0) {
            entry.action();
        }
    }
}
