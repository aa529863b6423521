// How many times the process went on after a stop (SIGCONT: after Ctrl-Z, or
// after a SIGSTOP, which no handler sees). A device thread that finds a gap on
// the clock tells by it whether the process was stopped, rather than held in
// a call of its device.
#pragma once

#include <atomic>
#include <cstdint>

namespace process_continued_detail {
inline std::atomic<uint32_t> count{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "counted in a signal handler");
}  // namespace process_continued_detail

// Async-signal-safe: the SIGCONT handler's, and the console thread's once a
// stop of the job it raised has ended.
inline void note_process_continued() {
    process_continued_detail::count.fetch_add(1, std::memory_order_release);
}

inline uint32_t process_continued_count() {
    return process_continued_detail::count.load(std::memory_order_acquire);
}
