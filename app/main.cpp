// The process: the platform's set-up around the generator's own main.
#include <signal.h>

#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/program.h"
#include "common/printable_text.h"
#include "common/program_name.h"
#include "console/terminal_description.h"
#include "pc/exit_report.h"
#include "pc/pc_platform.h"
#include "terminal/terminal.h"

namespace {

int refuse(const std::string& line) {
    print_program_line(line);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Read once, before any outside text (a setting, a device's name) is shown.
    outside_text_encoding = locale_text_encoding();
    read_program_name(argc > 0 ? argv[0] : nullptr);
    const CommandLineRequest request = command_line_request(argc, argv);
    if (request != CommandLineRequest::run_generator) {
        if (!write_command_line_answer(request, stdout)) {
            std::fputs("lptgen: cannot write to standard output\n", stderr);
            return 1;
        }
        return 0;
    }
    // Standard output may be a pipe that closes (| head): the title's write then
    // fails quietly instead of killing the program with the terminal taken.
    signal(SIGPIPE, SIG_IGN);
    // Every check that can refuse the run comes before the terminal is touched,
    // and the devices (a recording's file) are opened only once the run goes ahead.
    std::string error;
    if (!check_pc_settings(error)) {
        return refuse(error);
    }
    if (!open_terminal()) {
        return refuse("needs a terminal");
    }
    const uint16_t port = port_for_arguments(argc, argv);
    if (!open_pc_platform(port, error)) {
        stop_terminal();
        return refuse(error);
    }
    set_terminal_exit_cleanup(close_pc_platform);
    set_terminal_suspend_call(pause_pc_platform_for_stop);
    set_terminal_fault_report(report_pc_platform);
    set_terminal_title(pc_platform_title());
    start_terminal();
    generator_main(port);
    stop_terminal();
    close_pc_platform();
    report_signal_timing();
    return report_pc_platform();
}
