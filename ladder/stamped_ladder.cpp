/*
 * Runs a device's thread beside the thread that writes codes. Each write is timed from a shared
 * zero and pushed into the ring; it takes the mutex only to end the device thread's rest or long
 * cycle early. One condition variable carries those wake-ups, the stop request and the notice that
 * the body returned. Call start first and stop once after it, because stop joins or detaches the
 * thread.
 */
#include "ladder/stamped_ladder.h"

#include <utility>

StampedLadder::StampedLadder(size_t ring_capacity_log2) : ring(ring_capacity_log2) {}

void StampedLadder::start_clock() {
    clock_started_ = true;
    start_ = Clock::now();
    start_monotonic_ns_ =
        std::chrono::duration_cast<std::chrono::nanoseconds>(start_.time_since_epoch()).count();
}

void StampedLadder::start(std::function<void()> body, const PortFailureCalls& failure) {
    failure_ = failure;
    if (!clock_started_) {
        start_clock();
    }
    thread_ = std::thread([this, body = std::move(body)] {
        body();
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        wake_.notify_all();
    });
}

int64_t StampedLadder::ns_since_start() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
}

void StampedLadder::stamp_at_device_time(uint8_t code, int64_t time_ns) {
    ring.push(time_ns, code);
    if (resting_.load(std::memory_order_relaxed)) {
        wake_from_rest();
    } else if (wake_at_half_ && ring.past_half()) {
        wake_early();
    }
    // Acquire: the line the other thread set before raising the flag is read here.
    if (failed_.load(std::memory_order_acquire)) {
        failure_.write_failed(failure_line_.c_str());
    }
}

int64_t StampedLadder::take_back_after(int64_t monotonic_ns) {
    const int64_t first = ring.take_back_after(device_time(monotonic_ns));
    // The sentinel is INT64_MAX, so it is passed on unshifted: adding the clock's offset would
    // overflow.
    return first == StampRing::NOTHING_TAKEN_BACK ? NOTHING_TAKEN_BACK : monotonic_time(first);
}

bool StampedLadder::wait_cycle(std::chrono::nanoseconds cycle) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A stop that notified before this wait would be slept through for a whole cycle without this
    // test. The wait has no predicate, so a spurious wake-up merely shortens the cycle.
    if (!stop_) {
        wake_.wait_for(lock, cycle);
    }
    return !stop_;
}

bool StampedLadder::stopping() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

void StampedLadder::wake_from_rest() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Lowered by the writer itself, so that the writes that follow skip the mutex.
    resting_.store(false, std::memory_order_relaxed);
    woken_ = true;
    wake_.notify_all();
}

// Ends the cycle's wait now: it waits for the cycle or a notification.
void StampedLadder::wake_early() {
    const std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
}

bool StampedLadder::wait_rest(std::chrono::nanoseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    woken_ = false;
    resting_.store(true);
    // Looked at after the flag is raised: a write that came just before it woke nobody, but is
    // found here. Stamps written ahead and not yet popped also prevent the rest.
    if (!stop_ && ring.empty()) {
        wake_.wait_for(lock, limit, [this] { return stop_ || woken_; });
    }
    resting_.store(false, std::memory_order_relaxed);
    return !stop_;
}

bool StampedLadder::stop(std::chrono::nanoseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    stop_time_ns_ = ns_since_start();
    stop_ = true;
    wake_.notify_all();
    if (!wake_.wait_for(lock, limit, [this] { return finished_; })) {
        thread_.detach();  // stuck in the device: the process ends without it
        return false;
    }
    lock.unlock();
    // The body has returned by now, so the join waits only for the thread's last few instructions.
    thread_.join();
    return true;
}

void StampedLadder::fail(const std::string& head, const std::string& why) {
    // The exchange lets one caller through, so the two strings have a single writer and no longer
    // change once failed_ is raised.
    if (claimed_.exchange(true)) {
        return;
    }
    failure_line_ = head + why;
    failure_why_ = why;
    failed_.store(true, std::memory_order_release);
    if (failure_.device_failed != nullptr) {
        failure_.device_failed();
    }
}
