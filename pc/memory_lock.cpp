// mlockall(MCL_FUTURE) under a finite limit is the trap: the call succeeds, and
// every mapping after it that would pass the limit fails with EAGAIN. So a
// limited process locks ranges (mlock), each checked against the limit as it is
// locked, and nothing in the future.
#include "pc/memory_lock.h"

#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr const char* STATUS_FILE = "/proc/self/status";
constexpr int CAP_IPC_LOCK_BIT = 14;
// The loop's frames sit above the frame that starts the guard; the device calls
// it makes go a little below.
constexpr uintptr_t STACK_ABOVE = 128 * 1024;
constexpr uintptr_t STACK_BELOW = 32 * 1024;

uintptr_t page_size() {
    return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
}

// Rounds out to whole pages; the range may be refused (ENOMEM past the limit).
bool lock_range(uintptr_t first, uintptr_t end) {
    const uintptr_t page = page_size();
    first &= ~(page - 1);
    end = (end + page - 1) & ~(page - 1);
    return end > first && mlock(reinterpret_cast<void*>(first), end - first) == 0;
}

struct ImageWalk {
    int seen = 0;
    int locked = 0;
};

// The image's segments: the loop's code, its constant tables and the globals.
// The program comes first in the list, then libc (the system calls' wrappers).
int lock_image(dl_phdr_info* info, size_t, void* data) {
    ImageWalk& walk = *static_cast<ImageWalk*>(data);
    const bool program = walk.seen++ == 0;
    if (!program && std::strstr(info->dlpi_name, "/libc.so") == nullptr) {
        return 0;
    }
    for (int k = 0; k < info->dlpi_phnum; ++k) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[k];
        if (segment.p_type == PT_LOAD) {
            const uintptr_t first = info->dlpi_addr + segment.p_vaddr;
            walk.locked += lock_range(first, first + segment.p_memsz) ? 1 : 0;
        }
    }
    return 0;
}

// Maps the pages just below this frame, so that they can be locked.
[[gnu::noinline]] void touch_stack_below() {
    char below[STACK_BELOW];
    for (uintptr_t at = 0; at < STACK_BELOW; at += 512) {
        below[at] = 0;
    }
    asm volatile("" : : "r"(below) : "memory");  // the stores stay
}

// The calling thread's stack around its frame, within the thread's stack.
bool lock_own_stack() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return false;
    }
    void* low = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &low, &size) == 0;
    pthread_attr_destroy(&attributes);
    if (!known) {
        return false;
    }
    touch_stack_below();
    const char here = 0;
    const uintptr_t frame = reinterpret_cast<uintptr_t>(&here);
    const uintptr_t bottom = reinterpret_cast<uintptr_t>(low);
    const uintptr_t top = bottom + size;
    const uintptr_t first = frame - bottom > STACK_BELOW ? frame - STACK_BELOW : bottom;
    const uintptr_t end = top - frame > STACK_ABOVE ? frame + STACK_ABOVE : top;
    return lock_range(first, end);
}

bool lock_loop_pages() {
    ImageWalk walk;
    dl_iterate_phdr(lock_image, &walk);
    const bool stack = lock_own_stack();
    return stack || walk.locked > 0;  // munlockall undoes whatever part was taken
}

// Everything mapped now, and what is touched later, page by page as it is
// touched (a thread's 8 MB stack is not made resident at once).
bool lock_everything() {
    return mlockall(MCL_CURRENT) == 0 && mlockall(MCL_FUTURE | MCL_ONFAULT) == 0;
}

bool has_ipc_lock(const char* status_file) {
    std::ifstream in(status_file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 7, "CapEff:") == 0) {
            const unsigned long long capabilities = std::strtoull(line.c_str() + 7, nullptr, 16);
            return ((capabilities >> CAP_IPC_LOCK_BIT) & 1) != 0;
        }
    }
    return false;
}

}  // namespace

bool may_lock_without_limit(const char* status_file) {
    rlimit limit{};
    if (getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY) {
        return true;
    }
    return has_ipc_lock(status_file);
}

bool lock_run_memory() {
    if (may_lock_without_limit(STATUS_FILE)) {
        if (lock_everything()) {
            return true;
        }
        munlockall();  // the first half may have held
    }
    return lock_loop_pages();
}

void unlock_run_memory() {
    munlockall();
}
