// The process: the platform's set-up around the generator's own main.
#include <cstdio>

#include "app/command_line.h"
#include "app/program.h"
#include "console/terminal.h"
#include "pc/pc_platform.h"

int main(int argc, char** argv) {
    const CommandLineRequest request = command_line_request(argc, argv);
    if (request != CommandLineRequest::run_generator) {
        if (!write_command_line_answer(request, stdout)) {
            std::fputs("lptgen: cannot write to standard output\n", stderr);
            return 1;
        }
        return 0;
    }
    char error[256] = "";
    // Settings and devices are checked before the screen is touched.
    if (!open_pc_platform(port_for_arguments(argc, argv), error, sizeof error)) {
        std::fprintf(stderr, "lptgen: %s\n", error);
        return 2;
    }
    set_terminal_exit_cleanup(close_pc_platform);
    set_terminal_fault_report(report_pc_platform);
    set_terminal_title(pc_platform_title());
    if (!start_terminal()) {
        close_pc_platform();
        std::fputs("lptgen: needs a terminal\n", stderr);
        return 2;
    }
    generator_main(argc, argv);
    stop_terminal();
    close_pc_platform();
    return report_pc_platform();
}
