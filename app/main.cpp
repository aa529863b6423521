// The process: the platform's set-up around the generator's own main.
#include <signal.h>

#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/program.h"
#include "common/printable_text.h"
#include "common/process_environment.h"
#include "common/program_name.h"
#include "console/terminal_description.h"
#include "output/signal_name.h"
#include "output/sweep_output.h"
#include "pc/exit_report.h"
#include "pc/interface_card.h"
#include "pc/pc_platform.h"
#include "pc/run_ending.h"
#include "settings/environment.h"
#include "settings/settings.h"
#include "settings/start_options.h"
#include "terminal/terminal.h"

namespace {

void start_interface_card_if_asked() {
    if (start_options.listen) {
        start_interface_card();
    }
}

// The exit report names a sweep and its time, not a frequency.
void report_sweeps() {
    char line[160];
    sweep_report_line(line, sizeof line);
    if (line[0] != '\0') {
        print_program_line(line);
    }
}

int refuse(const std::string& line) {
    print_program_line(line);
    return 2;
}

// Where the output goes and with what, for a run that has no screen to say it.
std::string headless_start_line() {
    std::string where = pc_platform_title();
    const std::string program = "lptgen: ";
    if (where.compare(0, program.size(), program) == 0) {
        where.erase(0, program.size());
    }
    char signal[224];
    signal_name(frequency_setting(generator_settings), generator_settings.waveform, signal,
                sizeof signal);
    if (sweep_plays()) {
        sweep_signal_name(generator_settings.waveform, signal, sizeof signal);
    }
    std::string line = where + ": " + (generator_settings.output_on != 0 ? signal : "output off");
    if (start_options.listen) {
        line += ", listening on " + interface_card_address();
    }
    if (start_options.run_for_ns > 0) {
        line += ", for " + duration_text(start_options.run_for_ns);
    }
    return line + (start_options.run_for_ns > 0 ? "" : " until stopped (Ctrl-C, SIGTERM)");
}

// No terminal is touched: the ending signals and a device's failure end the
// run as Alt-X does, and its length is counted on the device's clock.
int run_without_screen(uint16_t port) {
    block_ending_signals();
    std::string error;
    if (!open_pc_platform(port, error)) {
        close_interface_card();
        return refuse(error);
    }
    prepare_generator(port);
    print_program_line(headless_start_line());
    start_run_ending(start_options.run_for_ns, true);
    start_interface_card_if_asked();
    generator_main();
    close_interface_card();
    stop_run_ending();
    close_pc_platform();
    report_signal_timing();
    report_sweeps();
    return report_pc_platform();
}

}  // namespace

int main(int argc, char** argv) {
    // The environment first, once: everything after reads the record. The
    // locale's encoding next, before any outside text (a setting, a device's
    // name) is shown.
    read_process_environment();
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
    if (!read_start_options(argc, argv, error)) {
        return refuse(error + "; " + program_name_as_typed() + " --help lists the options");
    }
    if (!check_pc_settings(error)) {
        return refuse(error);
    }
    if (!take_instrument_option(start_options, environment_settings, error)) {
        return refuse(error);
    }
    if (!environment_settings.instrument && start_options_need_instrument(start_options, error)) {
        return refuse(error);
    }
    if (start_options.listen &&
        !open_interface_card(start_options.listen_address, start_options.listen_port, error)) {
        return refuse(error);
    }
    const uint16_t port = port_for_arguments(argc, argv);
    if (start_options.no_screen) {
        return run_without_screen(port);
    }
    if (!open_terminal()) {
        close_interface_card();
        return refuse("needs a terminal (--no-screen runs without one)");
    }
    if (!open_pc_platform(port, error)) {
        stop_terminal();
        close_interface_card();
        return refuse(error);
    }
    set_terminal_exit_cleanup(close_pc_platform);
    set_terminal_suspend_call(pause_pc_platform_for_stop);
    set_terminal_fault_report(report_pc_platform);
    set_terminal_title(pc_platform_title());
    start_terminal();
    prepare_generator(port);
    start_run_ending(start_options.run_for_ns, false);
    start_interface_card_if_asked();
    generator_main();
    close_interface_card();
    stop_run_ending();
    stop_terminal();
    close_pc_platform();
    report_signal_timing();
    report_sweeps();
    return report_pc_platform();
}
