// The core the two virtual ladders share: port writes stamped into a ring on
// the device's own time (zero when it opened), a thread of the device that
// turns the stamps into its output, and the failure that thread may report.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "ladder/virtual_ladder.h"
#include "ports/port_device.h"

class StampedLadder {
  public:
    using Clock = std::chrono::steady_clock;

    explicit StampedLadder(size_t ring_capacity_log2);

    // A device whose thread takes every stamp due at each wake-up (a recording)
    // is woken early by a ring filled past half, so that its cycle may be long.
    void wake_at_half_full() { wake_at_half_ = true; }

    // Time zero is now (if start_clock did not set it before); the thread runs
    // body until stop. Failures before this (the device's opening) go nowhere:
    // the open reports them.
    void start(std::function<void()> body, const PortFailureCalls& failure);
    void start_clock();

    int64_t ns_since_start() const;
    // A monotonic-clock time (ns since the clock's epoch) on the device's time.
    int64_t device_time(int64_t monotonic_ns) const { return monotonic_ns - start_monotonic_ns_; }
    int64_t monotonic_time(int64_t device_ns) const { return device_ns + start_monotonic_ns_; }

    // The sample loop's thread: the write stamped now, or at the time it is due.
    // A failure the device's thread reported ends the run through write_failed.
    void stamp(uint8_t code) { stamp_at_device_time(code, ns_since_start()); }
    void stamp_at(uint8_t code, int64_t due_monotonic_ns) {
        stamp_at_device_time(code, device_time(due_monotonic_ns));
    }

    // The loop's thread: the writes not yet claimed that are due after a
    // monotonic time leave the ring; the first one's monotonic time, or
    // NOTHING_TAKEN_BACK.
    int64_t take_back_after(int64_t monotonic_ns);

    // The device's thread: sleeps a cycle or until stop is asked; false once it is.
    bool wait_cycle(std::chrono::nanoseconds cycle);
    // Whether stop was asked, without waiting: for a thread that sleeps
    // elsewhere (on its device) between cycles.
    bool stopping();
    // The same while nothing is written: woken early by the next write, so a
    // device at rest sleeps for long and still takes a run at once.
    bool wait_rest(std::chrono::nanoseconds limit);
    // The loop's thread: asks the device's thread to finish and waits for it, at
    // most `limit`. False: the thread is stuck (in a device call that does not
    // return) and is left running; nothing it uses may be freed.
    bool stop(std::chrono::nanoseconds limit);
    // Where the device's thread was asked to stop, on the device's time.
    int64_t stop_time_ns() const { return stop_time_ns_; }

    // Either thread: the first failure is kept and reported, the later ones are
    // not. The line is head then why; why is kept alone too, for a caller that
    // puts the failure in words of its own.
    void fail(const std::string& head, const std::string& why);
    void fail(const std::string& line) { fail("", line); }
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    const std::string& failure_line() const { return failure_line_; }
    const std::string& failure_why() const { return failure_why_; }

    StampRing ring;

  private:
    void stamp_at_device_time(uint8_t code, int64_t time_ns);
    void wake_from_rest();
    void wake_early();

    bool clock_started_ = false;
    bool wake_at_half_ = false;
    Clock::time_point start_;
    int64_t start_monotonic_ns_ = 0;
    PortFailureCalls failure_ = IGNORE_PORT_FAILURES;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;      // under mutex_
    bool finished_ = false;  // under mutex_: body returned
    bool woken_ = false;     // under mutex_: a write came during a rest
    // The device's thread rests: the writer wakes it. Written rarely, read at
    // each write; a wake missed in a race is made by the next write.
    std::atomic<bool> resting_{false};
    int64_t stop_time_ns_ = 0;          // set before stop_
    std::atomic<bool> claimed_{false};  // a failure is being noted
    std::atomic<bool> failed_{false};   // failure_line_ and failure_why_ are set
    std::string failure_line_;
    std::string failure_why_;
};
