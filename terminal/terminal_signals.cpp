#include "terminal/terminal_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/process_continued.h"
#include "terminal/terminal_output.h"
#include "terminal/terminal_session.h"

namespace tty {
namespace {

// Every signal whose default action ends the process, but the crashes below and
// SIGPIPE (ignored: a write reports it); the real-time ones are added at run time.
constexpr int quit_signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT,   SIGUSR1,
                                SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,   SIGIO,
                                SIGPWR,  SIGSYS,  SIGTRAP,   SIGSTKFLT, SIGXCPU};
constexpr int console_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Signal handlers only pass the signal on: the console thread acts on it.
void pass_signal_to(int fd, int signal_number) {
    const int saved_errno = errno;
    const char byte = static_cast<char>(signal_number);
    [[maybe_unused]] const ssize_t ignored = write(fd, &byte, 1);
    errno = saved_errno;
}

void forward_signal(int signal_number) {
    pass_signal_to(session->wake_pipe[1], signal_number);
}

// Counted at once, in the handler: a device thread running again may look
// before the console thread has read the pipe.
void forward_continue(int signal_number) {
    note_process_continued();
    forward_signal(signal_number);
}

void forward_quit_signal(int signal_number) {
    pass_signal_to(session->quit_pipe[1], signal_number);
}

// A crash cannot trust the console thread: restore with async-signal-safe calls
// only, and only a terminal the program holds (not the shell's, after Ctrl-Z).
void restore_after_crash(int signal_number) {
    if (session->terminal_taken.load() && tcgetpgrp(session->tty_fd) == getpgrp()) {
        [[maybe_unused]] const ssize_t ignored =
            write(session->tty_fd, session->crash_reset, session->crash_reset_length);
        tcsetattr(session->tty_fd, TCSANOW, &session->original_modes);
    }
    raise(signal_number);  // the default action, now that the handler is reset
}

void set_handler(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// Calls each with every quit signal, the real-time ones included.
template <typename Action>
void for_each_quit_signal(Action action) {
    for (int signal_number : quit_signals) {
        action(signal_number);
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        action(signal_number);
    }
}

// The signal's own default action, so the shell sees the process ended by it
// (128 + the signal, and a script stops at Ctrl-C); _exit if it still returns.
[[noreturn]] void end_by_signal(int signal_number) {
    signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

[[noreturn]] void quit_on_fault() {
    give_back();
    if (session->exit_cleanup != nullptr) {
        session->exit_cleanup();
    }
    _exit(session->fault_report != nullptr ? session->fault_report() : 1);
}

// Ctrl-Z or a SIGTSTP: the terminal is given back first, then the whole job is
// stopped (make, a script's shell), so that the shell, seeing the job stop, takes
// back a terminal in its own modes. Ignored while it goes to the others, then
// raised here: stopping on this thread, before the handler is put back.
void suspend() {
    give_back();
    if (session->suspend_call != nullptr) {
        session->suspend_call(true);
    }
    signal(SIGTSTP, SIG_IGN);
    kill(0, SIGTSTP);
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops here until SIGCONT (an orphaned process group is not stopped)
    note_process_continued();  // before the loop's hold ends, whichever thread took SIGCONT
    set_handler(SIGTSTP, forward_signal, SA_RESTART);
    if (session->suspend_call != nullptr) {
        session->suspend_call(false);
    }
    take_back();
}

void act_on_signal(int signal_number) {
    switch (signal_number) {
        case SIGTSTP:
            suspend();
            break;
        case SIGCONT:  // also after a stop we did not see coming
            take_back();
            break;
        case SIGWINCH:
            redraw_fully();
            break;
        default:
            break;
    }
}

}  // namespace

void install_forwarding_handlers() {
    for_each_quit_signal(
        [](int signal_number) { set_handler(signal_number, forward_quit_signal, SA_RESTART); });
    // A recording past the file size limit then fails with EFBIG and ends as a
    // failed write does, with its message. Left ignored to the end: the recording
    // is finished after the terminal is given back.
    signal(SIGXFSZ, SIG_IGN);
    for (int signal_number : console_signals) {
        set_handler(signal_number, signal_number == SIGCONT ? forward_continue : forward_signal,
                    SA_RESTART);
    }
}

void install_crash_handlers() {
    const size_t length = session->strings.leave_text.size();
    session->crash_reset_length =
        length < sizeof session->crash_reset ? length : sizeof session->crash_reset;
    std::memcpy(session->crash_reset, session->strings.leave_text.data(),
                session->crash_reset_length);
    for (int signal_number : crash_signals) {
        set_handler(signal_number, restore_after_crash,
                    static_cast<int>(SA_RESETHAND | SA_NODEFER));
    }
}

void restore_default_handlers() {
    for_each_quit_signal([](int signal_number) { signal(signal_number, SIG_DFL); });
    for (int signal_number : console_signals) {
        signal(signal_number, SIG_DFL);
    }
    for (int signal_number : crash_signals) {
        signal(signal_number, SIG_DFL);
    }
}

[[noreturn]] void quit_on_signal(int signal_number) {
    give_back();
    if (session->exit_cleanup != nullptr) {
        session->exit_cleanup();
    }
    end_by_signal(signal_number);
}

bool act_on_quit_pipe() {
    char bytes[64];
    const ssize_t count = read(session->quit_pipe[0], bytes, sizeof bytes);
    bool stop = false;
    for (ssize_t i = 0; i < count; ++i) {
        if (bytes[i] == FAULT_BYTE) {
            quit_on_fault();
        } else if (bytes[i] == STOP_BYTE) {
            stop = true;
        } else {
            quit_on_signal(bytes[i]);
        }
    }
    return stop;
}

void drain_wake_pipe() {
    char bytes[64];
    const ssize_t count = read(session->wake_pipe[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < count; ++i) {
        if (bytes[i] != WAKE_BYTE) {
            act_on_signal(bytes[i]);
        }
    }
}

void request_suspend() {
    forward_signal(SIGTSTP);
}

// Quits already sent come first (kill %1 sends SIGTERM, then SIGCONT), and the
// terminal is taken back only from the foreground (bg leaves it to the shell;
// fg sends SIGCONT again).
void take_back() {
    act_on_quit_pipe();
    if (!in_foreground()) {
        session->terminal_taken.store(false);
        return;
    }
    take_over();
    redraw_fully();
}

}  // namespace tty
