/*
 * Keeps one lock-free count, never reset here: two readings that differ mean a continue came
 * between them.
 */
#include "common/process_continued.h"

#include <atomic>

namespace {

std::atomic<uint32_t> continues{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "counted in a signal handler");

}  // namespace

void note_process_continued() {
    continues.fetch_add(1, std::memory_order_release);
}

uint32_t process_continued_count() {
    return continues.load(std::memory_order_acquire);
}
