#include "console/keyboard.h"

#include "common/monotonic_clock.h"

#include <linux/futex.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

std::atomic<uint16_t> run_watch{KEY_RING_FIRST_OFFSET};

namespace {

// Counts the tail's moves: a futex word, as the tail itself is one byte.
std::atomic<uint32_t> tail_moves{0};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

void futex_call(int operation, uint32_t value, const timespec* timeout) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&tail_moves), operation | FUTEX_PRIVATE_FLAG,
            value, timeout, nullptr, FUTEX_BITSET_MATCH_ANY);
}

timespec timespec_of(int64_t ns) {
    return {static_cast<time_t>(ns / NANOSECONDS_PER_SECOND),
            static_cast<long>(ns % NANOSECONDS_PER_SECOND)};
}

// The sleeping thread's timer slack is lowered once: the sample loop must wake
// when it asked, not 50 us later.
void lower_timer_slack() {
    thread_local const bool slack_lowered = prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0) == 0;
    static_cast<void>(slack_lowered);
}

// Set by end_loop_sleep before the count moves: a sleep that read the count
// after that move sees it and does not sleep.
std::atomic<bool> sleep_ended{false};

void note_tail_moved() {
    tail_moves.fetch_add(1, std::memory_order_release);
    futex_call(FUTEX_WAKE, INT32_MAX, nullptr);
}

// Each slot holds character | scan_code << 8, as a BIOS buffer word does.
std::atomic<uint16_t> ring_slots[KEY_RING_SLOTS];
std::atomic<int> ring_head{0};  // next slot to take; written by the logic only
std::atomic<int> ring_tail{0};  // next slot to fill; written by the keyboard only
int pending_scan_code = -1;     // second code of an extended key already taken
bool last_poll_was_empty = false;
uint8_t tail_taken = KEY_RING_FIRST_OFFSET;
KeyWaitFunction key_wait = nullptr;

int next_slot(int slot) {
    return (slot + 1) % KEY_RING_SLOTS;
}

constexpr uint16_t TAIL_BITS = 0x00FF;

// The tail's byte of the watch word, the reasons above it kept: the console
// thread is the tail's only writer, but a reason may be set meanwhile.
void set_tail(uint8_t tail) {
    uint16_t word = run_watch.load(std::memory_order_relaxed);
    while (!run_watch.compare_exchange_weak(word, static_cast<uint16_t>((word & ~TAIL_BITS) | tail),
                                            std::memory_order_release, std::memory_order_relaxed)) {
    }
}

bool ring_empty() {
    return ring_head.load(std::memory_order_acquire) == ring_tail.load(std::memory_order_acquire);
}

uint16_t take_slot() {
    const int head = ring_head.load(std::memory_order_relaxed);
    const uint16_t word = ring_slots[head].load(std::memory_order_relaxed);
    ring_head.store(next_slot(head), std::memory_order_release);
    return word;
}

// The tail is read before the ring: a key stored after that read moves the
// tail past the one noted, and a key stored before it is seen in the ring.
bool ring_empty_noting_tail() {
    const uint8_t tail = static_cast<uint8_t>(run_watch.load(std::memory_order_acquire));
    if (pending_scan_code >= 0 || !ring_empty()) {
        return false;
    }
    tail_taken = tail;
    return true;
}

}  // namespace

bool store_key(uint8_t character, uint8_t scan_code) {
    const int tail = ring_tail.load(std::memory_order_relaxed);
    const int next = next_slot(tail);
    if (next == ring_head.load(std::memory_order_acquire)) {
        return false;
    }
    ring_slots[tail].store(static_cast<uint16_t>(character | (scan_code << 8)),
                           std::memory_order_relaxed);
    ring_tail.store(next, std::memory_order_release);
    set_tail(static_cast<uint8_t>(KEY_RING_FIRST_OFFSET + 2 * next));
    note_tail_moved();
    return true;
}

void end_run_for(RunEndReason reason) {
    run_watch.fetch_or(static_cast<uint16_t>(reason << RUN_END_REASON_SHIFT));
    note_tail_moved();
}

uint8_t take_run_end_reasons() {
    const uint16_t before = run_watch.fetch_and(TAIL_BITS);
    return static_cast<uint8_t>(before >> RUN_END_REASON_SHIFT);
}

namespace {

// The count is read before the tail: a move after that read changes the count,
// so the futex does not sleep through it.
bool sleep_on_tail(int operation, const timespec& timeout, bool sleeps, uint16_t watch) {
    lower_timer_slack();
    const uint32_t moves = tail_moves.load(std::memory_order_acquire);
    if (run_watch_word() != watch) {
        return false;
    }
    if (sleeps && !sleep_ended.exchange(false)) {
        futex_call(operation, moves, &timeout);
    }
    return run_watch_word() == watch;
}

}  // namespace

bool sleep_unless_key(int64_t ns, uint16_t watch) {
    return sleep_on_tail(FUTEX_WAIT, timespec_of(ns), ns > 0, watch);
}

// FUTEX_WAIT_BITSET takes its timeout as a CLOCK_MONOTONIC time, the clock
// monotonic_ns reads.
bool sleep_unless_key_until(int64_t wake_at, uint16_t watch) {
    return sleep_on_tail(FUTEX_WAIT_BITSET, timespec_of(wake_at), true, watch);
}

void end_loop_sleep() {
    sleep_ended.store(true);
    note_tail_moved();
}

uint8_t keyboard_tail_taken() {
    return tail_taken;
}

bool key_available() {
    if (!ring_empty_noting_tail()) {
        last_poll_was_empty = false;
        return true;
    }
    // The first empty answer is immediate (read_key must never wait); a caller
    // that keeps asking is waiting for a key, so let it sleep, unless a reason
    // to end the run waits: the pass that takes it must not sleep first.
    if (last_poll_was_empty && key_wait != nullptr && !run_end_pending()) {
        key_wait();
    }
    const bool available = !ring_empty_noting_tail();
    last_poll_was_empty = !available;
    return available;
}

uint8_t read_raw_key() {
    if (pending_scan_code >= 0) {
        const auto scan_code = static_cast<uint8_t>(pending_scan_code);
        pending_scan_code = -1;
        return scan_code;
    }
    while (ring_empty()) {
        if (key_wait != nullptr) {
            key_wait();
        }
    }
    const uint16_t word = take_slot();
    const auto character = static_cast<uint8_t>(word & 0xFF);
    if (character == 0) {
        pending_scan_code = word >> 8;
    }
    return character;
}

void set_key_wait(KeyWaitFunction wait) {
    key_wait = wait;
}

void clear_keyboard() {
    ring_head.store(ring_tail.load(std::memory_order_acquire), std::memory_order_release);
    pending_scan_code = -1;
    last_poll_was_empty = false;
    take_run_end_reasons();
    ring_empty_noting_tail();
}
