// The timer interrupt: a thread that wakes on every tick boundary of the
// monotonic clock and advances the tick count, so that reading the tick is a
// single byte load, as reading the BIOS data area was.
#include "pc/timer_tick.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "common/monotonic_clock.h"
#include "output/pc_ops.h"

namespace {

constexpr int64_t TIMER_CLOCK_HZ = 1193182;
constexpr int64_t PERIODS_PER_TICK = 65536;

std::atomic<uint8_t> tick_low_byte{0};
std::atomic<bool> tick_held{false};
std::once_flag tick_thread_started;

}  // namespace

// The instant of boundary n, counted from start without drift: the timer's
// periods split at whole seconds, so that no product passes 64 bits in a year.
timespec timer_boundary_time(const timespec& start, int64_t n) {
    const int64_t periods = n * PERIODS_PER_TICK;
    const int64_t ns = start.tv_nsec + periods % TIMER_CLOCK_HZ * NANOSECONDS_PER_SECOND / TIMER_CLOCK_HZ;
    return {start.tv_sec + static_cast<time_t>(periods / TIMER_CLOCK_HZ + ns / NANOSECONDS_PER_SECOND),
            static_cast<long>(ns % NANOSECONDS_PER_SECOND)};
}

namespace {

// A process started under a real-time policy gave this thread the loop's
// priority; on one CPU a calibration spinning there would never see a tick.
// So it goes one above where it can. At the top priority it cannot, and the
// calibration's own deadline takes over.
void rise_above_the_loop() {
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0 ||
        (policy != SCHED_FIFO && policy != SCHED_RR)) {
        return;
    }
    if (param.sched_priority < sched_get_priority_max(SCHED_FIFO)) {
        ++param.sched_priority;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
}

void run_timer_interrupt() {
    rise_above_the_loop();
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    uint32_t count = 0;
    for (int64_t boundary = 1;; ++boundary) {
        const timespec due = timer_boundary_time(start, boundary);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        }
        if (!tick_held.load(std::memory_order_acquire)) {
            ++count;
            tick_low_byte.store(static_cast<uint8_t>(count & 0xFF), std::memory_order_relaxed);
        }
    }
}

uint8_t timer_tick() {
    return tick_low_byte.load(std::memory_order_relaxed);
}

// The first read starts the timer, so that a program or test that never reads
// the tick has no thread for it.
uint8_t first_tick();

TickSource tick_source = first_tick;

uint8_t first_tick() {
    std::call_once(tick_thread_started, [] { std::thread(run_timer_interrupt).detach(); });
    tick_source = timer_tick;
    return timer_tick();
}

}  // namespace

void set_tick_source(TickSource source) {
    tick_source = source != nullptr ? source : first_tick;
}

void hold_timer_tick(bool held) {
    tick_held.store(held, std::memory_order_release);
}

uint8_t bios_tick_byte() {
    return tick_source();
}
