/*
 * Ends a run that has no console by putting an Alt-X key into the keyboard ring, which the sample
 * loop then takes as it would the operator's. One thread polls for a signal, for a write to an
 * eventfd (a fault or the stop), and for the end time on the device's clock. The signals have to
 * be blocked first, then the run is started; the stop wakes and joins the thread before it closes
 * the eventfd.
 */
#include "pc/headless_run.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/monotonic_clock.h"
#include "console/keyboard.h"
#include "ports/port_device.h"

namespace {

constexpr uint8_t ALT_X_SCAN_CODE = 45;
constexpr int64_t KEY_WAIT_NS = 100000000;  // a key comes from this room alone

sigset_t ending_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

std::thread ending_thread;
std::atomic<int> wake_fd{-1};  // an eventfd: a fault, or the thread's stop

// The clock the run is counted on: the device's where it keeps one.
int64_t device_now() {
    const PortDevice* device = installed_port_device();
    return device != nullptr && device->signal_time != nullptr ? device->signal_time->signal_now()
                                                               : monotonic_ns();
}

// Rounded up so that the thread does not wake early and spin: 1500000 ns left gives 2, 1 ns gives
// 1, and 0 comes only once the time is up. An end_at of 0 means no end, and -1 lets poll wait
// without limit.
int poll_timeout_ms(int64_t end_at) {
    if (end_at == 0) {
        return -1;
    }
    const int64_t left = end_at - device_now();
    return left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
}

// The one writer of the keyboard ring while no terminal runs.
void end_the_run() {
    store_key(0, ALT_X_SCAN_CODE);
}

void wait_for_the_end(int signal_fd, int event_fd, int64_t end_at) {
    pollfd fds[2] = {{signal_fd, POLLIN, 0}, {event_fd, POLLIN, 0}};
    for (;;) {
        // Worked out afresh on each pass: poll counts real time while the device may keep a clock
        // of its own, so a timeout alone does not prove that the end has come.
        const int timeout = poll_timeout_ms(end_at);
        if (timeout == 0) {
            end_the_run();
            return;
        }
        if (poll(fds, 2, timeout) < 0) {
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            end_the_run();
            return;
        }
        uint64_t count = 0;
        if ((fds[1].revents & POLLIN) != 0 && read(event_fd, &count, sizeof count) > 0) {
            end_the_run();  // a fault; on the stop the loop is over and no one reads it
            return;
        }
    }
}

void headless_key_wait() {
    sleep_unless_key(KEY_WAIT_NS, keyboard_tail_byte());
}

}  // namespace

// A signalfd delivers only signals that are blocked; left unblocked, these would kill the process
// by default. Threads inherit the mask of the thread that creates them.
void block_headless_signals() {
    const sigset_t signals = ending_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void start_headless_run(int64_t run_for_ns) {
    const sigset_t signals = ending_signals();
    const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
    const int event_fd = eventfd(0, EFD_CLOEXEC);
    wake_fd.store(event_fd);
    set_key_wait(headless_key_wait);
    const int64_t end_at = run_for_ns > 0 ? device_now() + run_for_ns : 0;
    // The thread owns signal_fd and closes it; event_fd stays open after the thread ends, since a
    // fault may still write to it.
    ending_thread = std::thread([signal_fd, event_fd, end_at] {
        wait_for_the_end(signal_fd, event_fd, end_at);
        close(signal_fd);
    });
}

void end_headless_run_for_fault() {
    const int fd = wake_fd.load();
    if (fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = write(fd, &one, sizeof one);
    }
}

void stop_headless_run() {
    // The wake comes before the join, or a run without an end time would be waited for without
    // end; the eventfd is closed only after the join, when poll no longer uses it.
    end_headless_run_for_fault();
    if (ending_thread.joinable()) {
        ending_thread.join();
    }
    const int fd = wake_fd.exchange(-1);
    if (fd >= 0) {
        close(fd);
    }
    set_key_wait(nullptr);
}
