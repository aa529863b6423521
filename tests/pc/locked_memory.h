// What the process has locked, as the kernel counts it (VmLck).
#pragma once

#include <fstream>
#include <string>

// The sanitizers' runtimes make mlock and mlockall do nothing (their shadow
// memory is terabytes): there the lock is attempted but never counted.
// ThreadSanitizer also ends a forked child that starts a thread.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LPTGEN_TEST_SANITIZED_ADDRESS_OR_THREAD 1
#endif
#if __has_feature(thread_sanitizer)
#define LPTGEN_TEST_SANITIZED_THREAD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LPTGEN_TEST_SANITIZED_ADDRESS_OR_THREAD 1
#endif
#if defined(__SANITIZE_THREAD__)
#define LPTGEN_TEST_SANITIZED_THREAD 1
#endif

#ifdef LPTGEN_TEST_SANITIZED_ADDRESS_OR_THREAD
inline constexpr bool LOCKING_IS_COUNTED = false;
#else
inline constexpr bool LOCKING_IS_COUNTED = true;
#endif
#ifdef LPTGEN_TEST_SANITIZED_THREAD
inline constexpr bool THREADS_AFTER_FORK = false;
#else
inline constexpr bool THREADS_AFTER_FORK = true;
#endif

inline long locked_kilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmLck:") == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}
