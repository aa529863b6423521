/*
 * Defines the state shared by the terminal's threads and signal handlers, with their clock and
 * foreground test.
 */
#include "terminal/terminal_session.h"

#include <time.h>
#include <unistd.h>

namespace tty {

int tty_fd = -1;
int wake_pipe[2] = {-1, -1};
int quit_pipe[2] = {-1, -1};
termios original_modes;
termios program_modes;
void (*exit_cleanup)() = nullptr;
void (*suspend_call)(bool stopping) = nullptr;
int (*fault_report)() = nullptr;
std::atomic<bool> terminal_taken{false};
std::mutex shared_mutex;
TerminalStrings strings;
KeyDecoder decoder;

int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying; 5 s and 250000000 ns give 5250.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool in_foreground() {
    // A failed tcgetpgrp returns -1, which matches no group: false.
    return tcgetpgrp(tty_fd) == getpgrp();
}

}  // namespace tty
