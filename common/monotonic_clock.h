// The clock every room times by: on the ground floor, so that a device needs
// nothing of the signal logic to read it.
#pragma once

#include <chrono>
#include <cstdint>

inline constexpr int64_t NANOSECONDS_PER_SECOND = 1000000000;

// The monotonic clock in nanoseconds (the vDSO clock: no system call).
inline int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
