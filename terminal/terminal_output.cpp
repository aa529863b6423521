/*
 * Carries frames from the logic's thread to the terminal. request_frame snapshots the text console
 * under shared_mutex, raises requested_generation and wakes the console thread;
 * serve_frame_request copies the snapshot, writes it with the lock released, then records the
 * generation and notifies waiters. The terminal is non-blocking, so each write brings its own way
 * to wait for room: room_wait for frames, a deadline for the ways out.
 */
#include "terminal/terminal_output.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>

#include "console/keyboard.h"
#include "console/screen_renderer.h"
#include "console/text_console.h"
#include "terminal/terminal_session.h"

namespace tty {
namespace {

constexpr int64_t RESTORE_WAIT_MS = 500;

// Waits up to the deadline for the terminal to take output; false at the deadline.
bool wait_for_room_until(int64_t deadline_ms) {
    const int64_t left = deadline_ms - monotonic_ms();
    pollfd fd = {session->tty_fd, POLLOUT, 0};
    // A failed poll (-1, as on a signal) counts as room too: the write is tried again and the time
    // left is worked out afresh, so the deadline still holds.
    return left > 0 && poll(&fd, 1, static_cast<int>(left)) != 0;
}

// Writes the text to the non-blocking terminal, calling wait_for_room when it is
// full; stops when the terminal is gone or wait_for_room gives up. The bytes sent.
template <typename WaitForRoom>
size_t write_while_room(const std::string& text, WaitForRoom wait_for_room) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t written = write(session->tty_fd, text.data() + sent, text.size() - sent);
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

// Waits as long as the terminal takes to accept the text, but no longer than a quit.
void write_to_terminal(const std::string& text) {
    // Gone, or a stop: what is left goes out before the restore.
    session->unsent_output = text.substr(write_while_room(text, session->room_wait));
}

// Nothing is shown while the shell has the terminal; the frame is kept for later.
void present(const ScreenSnapshot& next) {
    if (!session->terminal_taken.load()) {
        return;
    }
    std::string out;
    render_screen(session->strings, session->renderer, next, out);
    write_to_terminal(out);
}

void wake_console() {
    const char byte = WAKE_BYTE;
    // The result can be ignored: the pipe is non-blocking, and if it is full, the bytes already in
    // it wake the poll.
    [[maybe_unused]] const ssize_t ignored = write(session->wake_pipe[1], &byte, 1);
}

}  // namespace

void write_until(const std::string& text, int64_t deadline_ms) {
    write_while_room(text, [deadline_ms] { return wait_for_room_until(deadline_ms); });
}

void take_over() {
    tcsetattr(session->tty_fd, TCSANOW, &session->program_modes);
    session->terminal_taken.store(true);
    write_to_terminal(session->strings.enter_text);
}

void give_back() {
    // From the background, tcsetattr would raise SIGTTOU, which by default stops the process.
    if (session->terminal_taken.load() && in_foreground()) {
        // The unsent tail goes first: a frame can be cut inside an escape sequence, which would
        // swallow the start of leave_text.
        write_until(session->unsent_output + session->strings.leave_text,
                    monotonic_ms() + RESTORE_WAIT_MS);
        tcsetattr(session->tty_fd, TCSANOW, &session->original_modes);
    }
    session->unsent_output.clear();
    session->terminal_taken.store(false);
}

void query_size(int& rows, int& columns) {
    winsize size{};
    rows = SCREEN_ROWS;
    columns = SCREEN_COLUMNS;
    if (ioctl(session->tty_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
}

void reset_rendering() {
    int rows = 0;
    int columns = 0;
    query_size(rows, columns);
    reset_renderer(session->renderer, rows, columns);
}

void redraw_fully() {
    reset_rendering();
    present(session->frame);
}

bool serve_frame_request() {
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(session->shared_mutex);
        // Tested before the generations, so a stop drops a frame still waiting; stop_terminal
        // therefore waits for the last frame before it asks.
        if (session->stop_requested) {
            return false;
        }
        if (session->requested_generation == session->presented_generation) {
            return true;
        }
        // Copied so that the logic can replace requested_frame during a slow write. Frames in
        // between are skipped: if 6 and 7 are requested while 5 is written, the next pass shows 7.
        session->frame = session->requested_frame;
        generation = session->requested_generation;
    }
    present(session->frame);
    {
        std::lock_guard<std::mutex> lock(session->shared_mutex);
        // The generation taken above, not the current one: if 6 was requested while 5 was written,
        // this stores 5 and the next pass still sees work. It advances even when present showed
        // nothing, so waiters do not hang in the background.
        session->presented_generation = generation;
    }
    session->frame_presented.notify_all();
    return true;
}

void notify_frame_waiters() {
    session->frame_presented.notify_all();
}

void request_frame() {
    // The flag lets the first frame through even if change_count still equals the stored value.
    if (session->frame_ever_requested &&
        text_console.change_count == session->last_requested_change) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(session->shared_mutex);
        take_screen_snapshot(session->requested_frame);
        ++session->requested_generation;
    }
    session->last_requested_change = text_console.change_count;
    session->frame_ever_requested = true;
    wake_console();
}

void wait_for_presented(std::chrono::milliseconds limit) {
    // Read before the request, so that a key stored while the snapshot is taken ends the wait too.
    const uint8_t tail = keyboard_tail_byte();
    request_frame();
    std::unique_lock<std::mutex> lock(session->shared_mutex);
    session->frame_presented.wait_for(lock, limit, [tail] {
        return session->presented_generation == session->requested_generation ||
               keyboard_tail_byte() != tail;
    });
}

void request_stop() {
    {
        std::lock_guard<std::mutex> lock(session->shared_mutex);
        // Set before the byte is written, so the thread it wakes finds the flag in
        // serve_frame_request.
        session->stop_requested = true;
    }
    const char byte = STOP_BYTE;
    [[maybe_unused]] const ssize_t ignored = write(session->quit_pipe[1], &byte, 1);
}

void set_room_wait(bool (*wait)()) {
    session->room_wait = wait;
}

}  // namespace tty
