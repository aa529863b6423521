#include "pc/run_ending.h"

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

constexpr int64_t KEY_WAIT_NS = 100000000;

sigset_t ending_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

std::thread ending_thread;
// An eventfd for a fault or the thread's stop, made once and kept open, so that
// a device's thread that writes to it late never writes to another file.
std::atomic<int> wake_fd{-1};
std::atomic<bool> stopping{false};    // the loop is over: nothing more to end
std::atomic<bool> faults_end{false};  // a device's failure ends the run (no screen)

// The clock the run is counted on: the device's where it keeps one.
int64_t device_now() {
    const PortDevice* device = installed_port_device();
    return device != nullptr && device->signal_time != nullptr ? device->signal_now()
                                                               : monotonic_ns();
}

int poll_timeout_ms(int64_t end_at) {
    if (end_at == 0) {
        return -1;
    }
    const int64_t left = end_at - device_now();
    return left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
}

// Polls until the time is up (on the device's clock: a sound card's may run
// behind the monotonic one, so the wait is asked of it again), a signal or a
// fault comes, or the thread is stopped.
void wait_for_the_end(int signal_fd, int event_fd, int64_t end_at) {
    pollfd fds[2] = {{event_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
    const nfds_t count = signal_fd >= 0 ? 2 : 1;
    for (;;) {
        const int timeout = poll_timeout_ms(end_at);
        if (timeout != 0 && poll(fds, count, timeout) <= 0) {
            continue;
        }
        if (stopping.load()) {
            return;
        }
        if (timeout == 0 || (fds[0].revents | fds[1].revents) != 0) {
            end_run_for(RUN_END_QUIT_ASKED);
            return;
        }
    }
}

void loop_key_wait() {
    sleep_unless_key(KEY_WAIT_NS, run_watch_word());
}

}  // namespace

void block_ending_signals() {
    const sigset_t signals = ending_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void start_run_ending(int64_t run_for_ns, bool signals) {
    const sigset_t set = ending_signals();
    const int signal_fd = signals ? signalfd(-1, &set, SFD_CLOEXEC) : -1;
    if (wake_fd.load() < 0) {
        wake_fd.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    }
    const int event_fd = wake_fd.load();
    uint64_t drained = 0;
    [[maybe_unused]] const ssize_t read_back = read(event_fd, &drained, sizeof drained);
    stopping.store(false);
    faults_end.store(signals);
    if (signals) {
        set_key_wait(loop_key_wait);
    }
    const int64_t end_at = run_for_ns > 0 ? device_now() + run_for_ns : 0;
    ending_thread = std::thread([signal_fd, event_fd, end_at] {
        wait_for_the_end(signal_fd, event_fd, end_at);
        if (signal_fd >= 0) {
            close(signal_fd);
        }
    });
}

void end_run_for_fault() {
    const int fd = wake_fd.load();
    if (fd >= 0 && faults_end.load()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = write(fd, &one, sizeof one);
    }
}

void stop_run_ending() {
    stopping.store(true);
    const int fd = wake_fd.load();
    if (fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = write(fd, &one, sizeof one);
    }
    if (ending_thread.joinable()) {
        ending_thread.join();
    }
    if (faults_end.exchange(false)) {
        set_key_wait(nullptr);
    }
}
