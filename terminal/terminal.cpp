// The terminal front end's start, its console thread's loop, and its stop. The
// parts: terminal_signals (signals and job control), terminal_output (presenting
// frames), terminal_input (reading keys).
#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "common/printable_text.h"
#include "common/process_environment.h"
#include "console/keyboard.h"
#include "console/text_console.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_output.h"
#include "terminal/terminal_session.h"
#include "terminal/terminal_signals.h"
#include "terminal/window_title.h"

namespace {

using namespace std::chrono_literals;
using namespace tty;

constexpr auto PRESENT_WAIT = 2s;  // a terminal that stops reading must not hang the logic
// A terminal that takes no output (XOFF, a stuck emulator) must not hold up a way out:
// the last frame gets this long, then is given up.
constexpr auto FINAL_FRAME_WAIT = 250ms;
// In the background (bg) nothing tells the program that fg gave it the terminal
// (a running job gets no SIGCONT): it looks this often.
constexpr int FOREGROUND_CHECK_MS = 100;

// No echo, no line buffering, CR kept as CR; Ctrl-C and Ctrl-\ still signal.
// No XON/XOFF: Ctrl-S is a key like any other, never a stopped screen. Ctrl-Z is
// read as a key too: the terminal's own SIGTSTP would stop the job's first
// process (make, a script's shell) before this one could give the terminal back.
termios make_program_modes(const termios& found) {
    termios modes = found;
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
    modes.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | IXOFF));
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    return modes;
}

// The character that suspended in the shell's modes, 0 if none did.
uint8_t suspend_character(const termios& found) {
    const cc_t character = found.c_cc[VSUSP];
    return (found.c_lflag & ISIG) != 0 && character != _POSIX_VDISABLE ? character : 0;
}

// /dev/tty is a device of its own: a descriptor is the same terminal when it is
// the controlling terminal of this session.
bool is_console_terminal(int fd) {
    return isatty(fd) == 1 && tcgetsid(fd) == getsid(0);
}

int console_wait_ms() {
    const int key_wait = key_wait_ms();
    if (session->terminal_taken.load()) {
        return key_wait;
    }
    return key_wait >= 0 && key_wait < FOREGROUND_CHECK_MS ? key_wait : FOREGROUND_CHECK_MS;
}

// Quits first; the terminal is read only while the program holds it (reading it
// from the background would stop the process).
void console_loop() {
    do {
        pollfd fds[3] = {{session->terminal_taken.load() ? session->tty_fd : -1, POLLIN, 0},
                         {session->wake_pipe[0], POLLIN, 0},
                         {session->quit_pipe[0], POLLIN, 0}};
        const int ready = poll(fds, 3, console_wait_ms());
        if (ready > 0 && (fds[2].revents & POLLIN) != 0) {
            act_on_quit_pipe();
        }
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            drain_wake_pipe();
        }
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            read_terminal();
        }
        if (!session->terminal_taken.load() && in_foreground()) {
            take_back();  // fg of a job that bg left running
        }
        settle_key_wait();
    } while (serve_frame_request());
}

// Taking the terminal over shows the title; giving it back, first of all, the old one.
void add_window_title() {
    if (session->window_title.empty()) {
        return;
    }
    const WindowTitleStrings title = load_window_title(
        process_environment.term.value(), session->window_title, session->strings.utf8);
    session->strings.enter_text += title.enter_text;
    session->strings.leave_text = title.leave_text + session->strings.leave_text;
}

void console_main(std::promise<void>* ready) {
    load_terminal_strings(process_environment.term.value(), session->tty_fd,
                          outside_text_encoding == TextEncoding::utf8, session->strings);
    session->strings.colour_depth =
        resolve_colour_depth(session->colour_setting, process_environment.colorterm.value(),
                             session->strings.colours, session->strings.direct_colour);
    add_window_title();
    reset_key_decoder(session->decoder, session->strings.utf8);
    session->decoder.suspend_byte = suspend_character(session->original_modes);
    load_key_sequences(session->decoder);
    if (in_foreground()) {
        take_over();  // started with &: taken once fg gives it the terminal
    }
    reset_rendering();
    ready->set_value();
    console_loop();
}

void close_descriptors() {
    for (int* fd : {&session->wake_pipe[0], &session->wake_pipe[1], &session->quit_pipe[0],
                    &session->quit_pipe[1], &session->tty_fd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

}  // namespace

bool open_terminal() {
    session->tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (session->tty_fd < 0 || tcgetattr(session->tty_fd, &session->original_modes) != 0 ||
        pipe2(session->wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0 ||
        pipe2(session->quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        close_descriptors();
        return false;
    }
    return true;
}

void start_terminal() {
    session->program_modes = make_program_modes(session->original_modes);
    set_standard_output_on_console(is_console_terminal(STDOUT_FILENO));
    reset_text_console(DEFAULT_ATTRIBUTE);  // the screen's own attribute cannot be read
    set_room_wait(wait_for_room_or_quit);
    install_forwarding_handlers();
    session->fault_fd.store(session->quit_pipe[1]);
    std::promise<void> ready;
    session->console_thread = std::thread(console_main, &ready);
    ready.get_future().wait();
    install_crash_handlers();
    start_key_waits();
    session->running = true;
}

void present_console_now() {
    if (session->running) {
        wait_for_presented(PRESENT_WAIT);
    }
}

void stop_terminal() {
    if (!session->running) {
        close_descriptors();  // opened for a run that was then refused: nothing to restore
        return;
    }
    session->fault_fd.store(-1);
    wait_for_presented(FINAL_FRAME_WAIT);
    set_key_wait(nullptr);
    request_stop();
    session->console_thread.join();
    give_back();
    restore_default_handlers();
    close_descriptors();
    session->running = false;
}

void set_terminal_colour_setting(ColourDepth setting) {
    session->colour_setting = setting;
}

void set_terminal_title(const char* title) {
    session->window_title = title != nullptr ? title : "";
}

void set_terminal_exit_cleanup(TerminalExitCleanup cleanup) {
    session->exit_cleanup = cleanup;
}

void set_terminal_suspend_call(TerminalSuspendCall call) {
    session->suspend_call = call;
}

void set_terminal_fault_report(TerminalFaultReport report) {
    session->fault_report = report;
}

void request_fault_exit() {
    const int fd = session->fault_fd.load();
    if (fd >= 0) {
        const char byte = FAULT_BYTE;
        [[maybe_unused]] const ssize_t ignored = write(fd, &byte, 1);
    }
}
