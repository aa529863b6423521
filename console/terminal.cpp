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
constexpr char FAULT_BYTE = 127;  // on the wake pipe: a fault ends the program (no signal is 127)
constexpr auto KEY_WAIT = 100ms;
constexpr auto PRESENT_WAIT = 2s;  // a terminal that stops reading must not hang the logic

// Set before the console thread starts; read by the signal handlers.
int tty_fd = -1;
int wake_pipe[2] = {-1, -1};
termios original_modes;
termios program_modes;
char crash_reset[512];
size_t crash_reset_length = 0;
TerminalExitCleanup exit_cleanup = nullptr;
ColourDepth colour_setting = ColourDepth::automatic;
TerminalFaultReport fault_report = nullptr;
std::string window_title;
std::atomic<int> fault_fd{-1};  // the wake pipe, for request_fault_exit on any thread
bool running = false;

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
std::thread console_thread;

int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void write_all(const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = write(tty_fd, data, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // the terminal is gone: nothing more can be shown
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}

void write_all(const std::string& text) {
    write_all(text.data(), text.size());
}

// Signal handlers only pass the signal on: the console thread acts on it.
void forward_signal(int signal_number) {
    const int saved_errno = errno;
    const char byte = static_cast<char>(signal_number);
    [[maybe_unused]] const ssize_t ignored = write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

// A crash cannot trust the console thread: restore with async-signal-safe calls only.
void restore_after_crash(int signal_number) {
    [[maybe_unused]] const ssize_t ignored = write(tty_fd, crash_reset, crash_reset_length);
    tcsetattr(tty_fd, TCSANOW, &original_modes);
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
        set_handler(signal_number, forward_signal, SA_RESTART);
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

// No echo, no line buffering, CR kept as CR; Ctrl-C, Ctrl-\ and Ctrl-Z still signal.
termios make_program_modes(const termios& found) {
    termios modes = found;
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
    modes.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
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

void present(const ScreenSnapshot& next) {
    std::string out;
    render_screen(strings, renderer, next, out);
    write_all(out);
}

void redraw_fully() {
    int rows = 0;
    int columns = 0;
    query_size(rows, columns);
    reset_renderer(renderer, rows, columns);
    present(frame);
}

void take_over() {
    tcsetattr(tty_fd, TCSADRAIN, &program_modes);
    write_all(strings.enter_text);
}

void give_back() {
    write_all(strings.leave_text);
    tcsetattr(tty_fd, TCSADRAIN, &original_modes);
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

// Ctrl-Z: the shell gets its terminal back while we are stopped.
void suspend() {
    give_back();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops here until SIGCONT
    set_handler(SIGTSTP, forward_signal, SA_RESTART);
    take_over();
    redraw_fully();
}

void act_on_signal(int signal_number) {
    switch (signal_number) {
        case SIGTSTP:
            suspend();
            break;
        case SIGCONT:  // also after a stop we did not see coming
            take_over();
            redraw_fully();
            break;
        case SIGWINCH:
            redraw_fully();
            break;
        default:
            quit_on_signal(signal_number);
    }
}

void drain_wake_pipe() {
    char bytes[64];
    const ssize_t count = read(wake_pipe[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < count; ++i) {
        if (bytes[i] == FAULT_BYTE) {
            quit_on_fault();
        } else if (bytes[i] != WAKE_BYTE) {
            act_on_signal(bytes[i]);
        }
    }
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

void console_loop() {
    do {
        pollfd fds[2] = {{tty_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        const int ready = poll(fds, 2, key_decoder_wait_ms(decoder, monotonic_ms()));
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            drain_wake_pipe();
        }
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            read_terminal();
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
    take_over();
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
    for (int* fd : {&wake_pipe[0], &wake_pipe[1], &tty_fd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

}  // namespace

bool start_terminal() {
    tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty_fd < 0 || tcgetattr(tty_fd, &original_modes) != 0 ||
        pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        close_descriptors();
        return false;
    }
    program_modes = make_program_modes(original_modes);
    set_standard_output_on_console(is_console_terminal(STDOUT_FILENO));
    reset_text_console(DEFAULT_ATTRIBUTE);  // the screen's own attribute cannot be read
    install_forwarding_handlers();
    fault_fd.store(wake_pipe[1]);
    std::promise<void> ready;
    console_thread = std::thread(console_main, &ready);
    ready.get_future().wait();
    install_crash_handlers();
    tail_at_last_wait = keyboard_tail_byte();
    set_key_wait(wait_for_key);
    running = true;
    return true;
}

void present_console_now() {
    if (!running) {
        return;
    }
    request_frame();
    std::unique_lock<std::mutex> lock(shared_mutex);
    frame_presented.wait_for(lock, PRESENT_WAIT,
                             [] { return presented_generation == requested_generation; });
}

void stop_terminal() {
    if (!running) {
        return;
    }
    fault_fd.store(-1);
    present_console_now();
    set_key_wait(nullptr);
    {
        std::lock_guard<std::mutex> lock(shared_mutex);
        stop_requested = true;
    }
    wake_console();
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
