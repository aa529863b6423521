#include "terminal/terminal_input.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "console/keyboard.h"
#include "terminal/terminal_output.h"
#include "terminal/terminal_session.h"
#include "terminal/terminal_signals.h"

namespace tty {
namespace {

constexpr int64_t KEY_WAIT_NS = 100000000;

void store_decoded(const DecodedKeys& keys) {
    if (keys.count == 0) {
        return;
    }
    for (int i = 0; i < keys.count; ++i) {
        store_key(keys.keys[i].character, keys.keys[i].scan_code);
    }
    // Taking the lock orders the store before a frame waiter's check, so no
    // wake-up is lost.
    { std::lock_guard<std::mutex> lock(session->shared_mutex); }
    notify_frame_waiters();  // a key ends a wait for a frame too
}

}  // namespace

void read_terminal() {
    uint8_t bytes[256];
    const ssize_t count = read(session->tty_fd, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (count <= 0) {
        quit_on_signal(SIGHUP);  // the terminal hung up
    }
    for (ssize_t i = 0; i < count; ++i) {
        DecodedKeys keys{};
        decode_key_byte(session->decoder, bytes[i], monotonic_ms(), keys);
        store_decoded(keys);
        if (keys.suspend) {
            request_suspend();  // what came after it is dropped, as the terminal flushes its input
            return;
        }
    }
}

void settle_key_wait() {
    DecodedKeys keys{};
    decode_key_timeout(session->decoder, monotonic_ms(), keys);
    store_decoded(keys);
}

int key_wait_ms() {
    return key_decoder_wait_ms(session->decoder, monotonic_ms());
}

bool wait_for_room_or_quit() {
    pollfd fds[2] = {{session->tty_fd, POLLOUT | POLLIN, 0}, {session->quit_pipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, key_wait_ms());
    if (ready > 0 && (fds[1].revents & POLLIN) != 0 && act_on_quit_pipe()) {
        return false;
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        read_terminal();
    }
    settle_key_wait();
    return true;
}

// On the keyboard's own sleep, which a key stored or a reason to end a run
// (end_run_for, from any thread) wakes.
void wait_for_key() {
    request_frame();
    sleep_unless_key(KEY_WAIT_NS, session->watch_at_last_wait);
    session->watch_at_last_wait = run_watch_word();
}

void start_key_waits() {
    session->watch_at_last_wait = run_watch_word();
    set_key_wait(wait_for_key);
}

}  // namespace tty
