#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "console/key_decoder.h"
#include "console/keyboard.h"
#include "console/screen_renderer.h"
#include "console/terminal_description.h"
#include "console/text_console.h"
#include "console/window_title.h"

namespace {

using namespace std::chrono_literals;

constexpr int quit_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int console_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr char WAKE_BYTE = 0;     // on the wake pipe: the logic asks for a frame
constexpr char FAULT_BYTE = 127;  // on the quit pipe: a fault ends the program (no signal is 127)
constexpr char STOP_BYTE = 126;   // on the quit pipe: the logic has quit, presenting ends
constexpr auto KEY_WAIT = 100ms;
constexpr auto PRESENT_WAIT = 2s;  // a terminal that stops reading must not hang the logic
// A terminal that takes no output (XOFF, a stuck emulator) must not hold up a way out:
// the last frame and the terminal's restore each get this long, then are given up.
constexpr auto FINAL_FRAME_WAIT = 250ms;
constexpr int64_t RESTORE_WAIT_MS = 500;
// In the background (bg) nothing tells the program that fg gave it the terminal
// (a running job gets no SIGCONT): it looks this often.
constexpr int FOREGROUND_CHECK_MS = 100;

// Set before the console thread starts; read by the signal handlers. The
// terminal is non-blocking, so that no write can keep a quit from being seen.
int tty_fd = -1;
int wake_pipe[2] = {-1, -1};  // frame requests and the signals that keep the program
int quit_pipe[2] = {-1, -1};  // quit signals, faults and the logic's stop: seen even mid-write
termios original_modes;
termios program_modes;
char crash_reset[512];
size_t crash_reset_length = 0;
TerminalExitCleanup exit_cleanup = nullptr;
ColourDepth colour_setting = ColourDepth::automatic;
TerminalFaultReport fault_report = nullptr;
std::string window_title;
std::atomic<int> fault_fd{-1};  // the quit pipe, for request_fault_exit on any thread
bool running = false;
// The terminal is in the program's modes and shows its screen. Written by the
// console thread (by main once it has ended), read by the crash handler too.
std::atomic<bool> terminal_taken{false};

// Shared by the logic's thread and the console thread, under shared_mutex.
std::mutex shared_mutex;
std::condition_variable key_stored;
std::condition_variable frame_presented;
ScreenSnapshot requested_frame;
uint64_t requested_generation = 0;
uint64_t presented_generation = 0;
bool stop_requested = false;

// The logic's thread only.
uint32_t last_requested_change = 0;
bool frame_ever_requested = false;
uint8_t tail_at_last_wait = 0;

// The console thread only (and the main thread before it starts, after it ends).
TerminalStrings strings;
KeyDecoder decoder;
RendererState renderer;
ScreenSnapshot frame;
std::string unsent_output;  // the rest of a frame given up for a quit: sent before the restore
std::thread console_thread;

int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool in_foreground() {
    return tcgetpgrp(tty_fd) == getpgrp();
}

// Waits up to the deadline for the terminal to take output; false at the deadline.
bool wait_for_room_until(int64_t deadline_ms) {
    const int64_t left = deadline_ms - monotonic_ms();
    pollfd fd = {tty_fd, POLLOUT, 0};
    return left > 0 && poll(&fd, 1, static_cast<int>(left)) != 0;
}

// Writes the text to the non-blocking terminal, calling wait_for_room when it is
// full; stops when the terminal is gone or wait_for_room gives up. The bytes sent.
template <typename WaitForRoom>
size_t write_while_room(const std::string& text, WaitForRoom wait_for_room) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t written = write(tty_fd, text.data() + sent, text.size() - sent);
        if (written > 0) {
            sent += static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written == 0 || errno != EAGAIN || !wait_for_room()) {
            break;
        }
    }
    return sent;
}

// Sends what the terminal accepts before the deadline: the ways out use it.
void write_until(const std::string& text, int64_t deadline_ms) {
    write_while_room(text, [deadline_ms] { return wait_for_room_until(deadline_ms); });
}

// Signal handlers only pass the signal on: the console thread acts on it.
void pass_signal_to(int fd, int signal_number) {
    const int saved_errno = errno;
    const char byte = static_cast<char>(signal_number);
    [[maybe_unused]] const ssize_t ignored = write(fd, &byte, 1);
    errno = saved_errno;
}

void forward_signal(int signal_number) {
    pass_signal_to(wake_pipe[1], signal_number);
}

void forward_quit_signal(int signal_number) {
    pass_signal_to(quit_pipe[1], signal_number);
}

// A crash cannot trust the console thread: restore with async-signal-safe calls
// only, and only a terminal the program holds (not the shell's, after Ctrl-Z).
void restore_after_crash(int signal_number) {
    if (terminal_taken.load() && tcgetpgrp(tty_fd) == getpgrp()) {
        [[maybe_unused]] const ssize_t ignored = write(tty_fd, crash_reset, crash_reset_length);
        tcsetattr(tty_fd, TCSANOW, &original_modes);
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

void install_forwarding_handlers() {
    for (int signal_number : quit_signals) {
        set_handler(signal_number, forward_quit_signal, SA_RESTART);
    }
    for (int signal_number : console_signals) {
        set_handler(signal_number, forward_signal, SA_RESTART);
    }
}

void install_crash_handlers() {
    const size_t length = strings.leave_text.size();
    crash_reset_length = length < sizeof crash_reset ? length : sizeof crash_reset;
    std::memcpy(crash_reset, strings.leave_text.data(), crash_reset_length);
    for (int signal_number : crash_signals) {
        set_handler(signal_number, restore_after_crash,
                    static_cast<int>(SA_RESETHAND | SA_NODEFER));
    }
}

void restore_default_handlers() {
    for (int signal_number : quit_signals) {
        signal(signal_number, SIG_DFL);
    }
    for (int signal_number : console_signals) {
        signal(signal_number, SIG_DFL);
    }
    for (int signal_number : crash_signals) {
        signal(signal_number, SIG_DFL);
    }
}

// No echo, no line buffering, CR kept as CR; Ctrl-C, Ctrl-\ and Ctrl-Z still
// signal. No XON/XOFF: Ctrl-S is a key like any other, never a stopped screen.
termios make_program_modes(const termios& found) {
    termios modes = found;
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
    modes.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | IXOFF));
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// /dev/tty is a device of its own: a descriptor is the same terminal when it is
// the controlling terminal of this session.
bool is_console_terminal(int fd) {
    return isatty(fd) == 1 && tcgetsid(fd) == getsid(0);
}

void query_size(int& rows, int& columns) {
    winsize size{};
    rows = SCREEN_ROWS;
    columns = SCREEN_COLUMNS;
    if (ioctl(tty_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
}

// The console thread's side: everything that touches the terminal.

// Bounded, and only a terminal the program holds: after Ctrl-Z, or once the
// shell has it in the foreground, the terminal is the shell's and stays as it is.
void give_back() {
    if (terminal_taken.load() && in_foreground()) {
        write_until(unsent_output + strings.leave_text, monotonic_ms() + RESTORE_WAIT_MS);
        tcsetattr(tty_fd, TCSANOW, &original_modes);
    }
    unsent_output.clear();
    terminal_taken.store(false);
}

[[noreturn]] void quit_on_signal(int signal_number) {
    give_back();
    if (exit_cleanup != nullptr) {
        exit_cleanup();
    }
    _exit(128 + signal_number);
}

[[noreturn]] void quit_on_fault() {
    give_back();
    if (exit_cleanup != nullptr) {
        exit_cleanup();
    }
    _exit(fault_report != nullptr ? fault_report() : 1);
}

// Acts on what the quit pipe holds: a quit signal or a fault ends the program
// here; true if the logic has asked presenting to stop.
bool act_on_quit_pipe() {
    char bytes[64];
    const ssize_t count = read(quit_pipe[0], bytes, sizeof bytes);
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

void store_decoded(const DecodedKeys& keys) {
    if (keys.count == 0) {
        return;
    }
    for (int i = 0; i < keys.count; ++i) {
        store_key(keys.keys[i].character, keys.keys[i].scan_code);
    }
    // Taking the lock orders the store before a waiter's check, so no wake-up is lost.
    { std::lock_guard<std::mutex> lock(shared_mutex); }
    key_stored.notify_all();
    frame_presented.notify_all();  // a key ends a wait for a frame too
}

void read_terminal() {
    uint8_t bytes[256];
    const ssize_t count = read(tty_fd, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (count <= 0) {
        quit_on_signal(SIGHUP);  // the terminal hung up
    }
    for (ssize_t i = 0; i < count; ++i) {
        DecodedKeys keys{};
        decode_key_byte(decoder, bytes[i], monotonic_ms(), keys);
        store_decoded(keys);
    }
}

void settle_key_wait() {
    DecodedKeys keys{};
    decode_key_timeout(decoder, monotonic_ms(), keys);
    store_decoded(keys);
}

// While the terminal takes no output, keys are still read (Alt-X must work) and
// quits acted on; false once the logic asks presenting to stop.
bool wait_for_room_or_quit() {
    pollfd fds[2] = {{tty_fd, POLLOUT | POLLIN, 0}, {quit_pipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, key_decoder_wait_ms(decoder, monotonic_ms()));
    if (ready > 0 && (fds[1].revents & POLLIN) != 0 && act_on_quit_pipe()) {
        return false;
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        read_terminal();
    }
    settle_key_wait();
    return true;
}

// Waits as long as the terminal takes to accept the text, but no longer than a quit.
void write_to_terminal(const std::string& text) {
    // Gone, or a stop: what is left goes out before the restore.
    unsent_output = text.substr(write_while_room(text, wait_for_room_or_quit));
}

// Nothing is shown while the shell has the terminal; the frame is kept for later.
void present(const ScreenSnapshot& next) {
    if (!terminal_taken.load()) {
        return;
    }
    std::string out;
    render_screen(strings, renderer, next, out);
    write_to_terminal(out);
}

void redraw_fully() {
    int rows = 0;
    int columns = 0;
    query_size(rows, columns);
    reset_renderer(renderer, rows, columns);
    present(frame);
}

void take_over() {
    tcsetattr(tty_fd, TCSANOW, &program_modes);
    terminal_taken.store(true);
    write_to_terminal(strings.enter_text);
}

// After a stop: quits already sent come first (kill %1 sends SIGTERM, then
// SIGCONT), and the terminal is taken back only from the foreground (bg leaves it
// to the shell; fg sends SIGCONT again).
void take_back() {
    act_on_quit_pipe();
    if (!in_foreground()) {
        terminal_taken.store(false);
        return;
    }
    take_over();
    redraw_fully();
}

// Ctrl-Z: the shell gets its terminal back while we are stopped.
void suspend() {
    give_back();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops here until SIGCONT (an orphaned process group is not stopped)
    set_handler(SIGTSTP, forward_signal, SA_RESTART);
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

void drain_wake_pipe() {
    char bytes[64];
    const ssize_t count = read(wake_pipe[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < count; ++i) {
        if (bytes[i] != WAKE_BYTE) {
            act_on_signal(bytes[i]);
        }
    }
}

// Presents the frame the logic asked for, if there is a new one; false once told to stop.
bool serve_frame_request() {
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(shared_mutex);
        if (stop_requested) {
            return false;
        }
        if (requested_generation == presented_generation) {
            return true;
        }
        frame = requested_frame;
        generation = requested_generation;
    }
    present(frame);
    {
        std::lock_guard<std::mutex> lock(shared_mutex);
        presented_generation = generation;
    }
    frame_presented.notify_all();
    return true;
}

int console_wait_ms() {
    const int key_wait = key_decoder_wait_ms(decoder, monotonic_ms());
    if (terminal_taken.load()) {
        return key_wait;
    }
    return key_wait >= 0 && key_wait < FOREGROUND_CHECK_MS ? key_wait : FOREGROUND_CHECK_MS;
}

// Quits first; the terminal is read only while the program holds it (reading it
// from the background would stop the process).
void console_loop() {
    do {
        pollfd fds[3] = {{terminal_taken.load() ? tty_fd : -1, POLLIN, 0},
                         {wake_pipe[0], POLLIN, 0},
                         {quit_pipe[0], POLLIN, 0}};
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
        if (!terminal_taken.load() && in_foreground()) {
            take_back();  // fg of a job that bg left running
        }
        settle_key_wait();
    } while (serve_frame_request());
}

// Taking the terminal over shows the title; giving it back, first of all, the old one.
void add_window_title() {
    if (window_title.empty()) {
        return;
    }
    const WindowTitleStrings title =
        load_window_title(std::getenv("TERM"), window_title, strings.utf8);
    strings.enter_text += title.enter_text;
    strings.leave_text = title.leave_text + strings.leave_text;
}

void console_main(std::promise<void>* ready) {
    load_terminal_strings(std::getenv("TERM"), tty_fd, locale_is_utf8(), strings);
    strings.colour_depth = resolve_colour_depth(colour_setting, std::getenv("COLORTERM"),
                                                strings.colours, strings.direct_colour);
    add_window_title();
    reset_key_decoder(decoder, strings.utf8);
    load_key_sequences(decoder);
    if (in_foreground()) {
        take_over();  // started with &: taken once fg gives it the terminal
    }
    int rows = 0;
    int columns = 0;
    query_size(rows, columns);
    reset_renderer(renderer, rows, columns);
    ready->set_value();
    console_loop();
}

// The logic's side.

void wake_console() {
    const char byte = WAKE_BYTE;
    [[maybe_unused]] const ssize_t ignored = write(wake_pipe[1], &byte, 1);
}

void request_frame() {
    if (frame_ever_requested && text_console.change_count == last_requested_change) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(shared_mutex);
        take_screen_snapshot(requested_frame);
        ++requested_generation;
    }
    last_requested_change = text_console.change_count;
    frame_ever_requested = true;
    wake_console();
}

// The keyboard's wait: show what the logic drew, then sleep until a key comes.
void wait_for_key() {
    request_frame();
    std::unique_lock<std::mutex> lock(shared_mutex);
    key_stored.wait_for(lock, KEY_WAIT, [] { return keyboard_tail_byte() != tail_at_last_wait; });
    tail_at_last_wait = keyboard_tail_byte();
}

void close_descriptors() {
    for (int* fd : {&wake_pipe[0], &wake_pipe[1], &quit_pipe[0], &quit_pipe[1], &tty_fd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

// Until the terminal has the frame, or a key comes: the run about to start would
// end at that key anyway, so a terminal that takes no output cannot delay it.
void wait_for_presented(std::chrono::milliseconds limit) {
    const uint8_t tail = keyboard_tail_byte();
    request_frame();
    std::unique_lock<std::mutex> lock(shared_mutex);
    frame_presented.wait_for(lock, limit, [tail] {
        return presented_generation == requested_generation || keyboard_tail_byte() != tail;
    });
}

}  // namespace

bool open_terminal() {
    tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (tty_fd < 0 || tcgetattr(tty_fd, &original_modes) != 0 ||
        pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0 ||
        pipe2(quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        close_descriptors();
        return false;
    }
    return true;
}

void start_terminal() {
    program_modes = make_program_modes(original_modes);
    set_standard_output_on_console(is_console_terminal(STDOUT_FILENO));
    reset_text_console(DEFAULT_ATTRIBUTE);  // the screen's own attribute cannot be read
    install_forwarding_handlers();
    fault_fd.store(quit_pipe[1]);
    std::promise<void> ready;
    console_thread = std::thread(console_main, &ready);
    ready.get_future().wait();
    install_crash_handlers();
    tail_at_last_wait = keyboard_tail_byte();
    set_key_wait(wait_for_key);
    running = true;
}

void present_console_now() {
    if (running) {
        wait_for_presented(PRESENT_WAIT);
    }
}

void stop_terminal() {
    if (!running) {
        close_descriptors();  // opened for a run that was then refused: nothing to restore
        return;
    }
    fault_fd.store(-1);
    wait_for_presented(FINAL_FRAME_WAIT);
    set_key_wait(nullptr);
    {
        std::lock_guard<std::mutex> lock(shared_mutex);
        stop_requested = true;
    }
    const char byte = STOP_BYTE;  // ends a write the terminal is not taking, too
    [[maybe_unused]] const ssize_t ignored = write(quit_pipe[1], &byte, 1);
    console_thread.join();
    give_back();
    restore_default_handlers();
    close_descriptors();
    running = false;
}

void set_terminal_colour_setting(ColourDepth setting) {
    colour_setting = setting;
}

void set_terminal_title(const char* title) {
    window_title = title != nullptr ? title : "";
}

void set_terminal_exit_cleanup(TerminalExitCleanup cleanup) {
    exit_cleanup = cleanup;
}

void set_terminal_fault_report(TerminalFaultReport report) {
    fault_report = report;
}

void request_fault_exit() {
    const int fd = fault_fd.load();
    if (fd >= 0) {
        const char byte = FAULT_BYTE;
        [[maybe_unused]] const ssize_t ignored = write(fd, &byte, 1);
    }
}
