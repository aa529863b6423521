/*
 * Defines the one session the terminal's parts share, with their clock and foreground test.
 */
#include "terminal/terminal_session.h"

#include <time.h>
#include <unistd.h>

namespace tty {

namespace {
TerminalSession the_session;
}

TerminalSession* const session = &the_session;

int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 345678901 ns give 2345.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool in_foreground() {
    return tcgetpgrp(session->tty_fd) == getpgrp();
}

}  // namespace tty
