// The process: the platform's set-up around the generator's own main.
#include <cstdio>

#include "app/program.h"
#include "console/terminal.h"
#include "pc/pc_platform.h"

int main(int argc, char** argv) {
    char error[256] = "";
    // Settings and devices are checked before the screen is touched.
    if (!open_pc_platform(port_for_arguments(argc, argv), error, sizeof error)) {
        std::fprintf(stderr, "lptgen: %s\n", error);
        return 2;
    }
    set_terminal_exit_cleanup(close_pc_platform);
    set_terminal_fault_report(report_pc_platform);
    if (!start_terminal()) {
        close_pc_platform();
        std::fputs("lptgen: needs a terminal\n", stderr);
        return 2;
    }
    generator_main(argc, argv);
    stop_terminal();
    close_pc_platform();
    report_signal_timing();
    return report_pc_platform();
}
