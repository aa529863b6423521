/*
 * Serves a one-byte tick count that wraps at 256 from a replaceable source, by default
 * steady-clock time since the first call.
 */
#include "output/timer_tick.h"

#include <chrono>

#include "output/pc_ops.h"

namespace {

constexpr int64_t TIMER_CLOCK_HZ = 1193182;
constexpr int64_t PERIODS_PER_TICK = 65536;

uint8_t clock_tick() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    const auto elapsed = duration_cast<nanoseconds>(steady_clock::now() - start).count();
    // Multiplying before dividing keeps the fraction: 55000 microseconds give 1001358 millionths,
    // so tick 1.
    const int64_t ticks = elapsed / 1000 * TIMER_CLOCK_HZ / PERIODS_PER_TICK / 1000000;
    return static_cast<uint8_t>(ticks & 0xFF);
}

TickSource tick_source = clock_tick;

}  // namespace

void set_tick_source(TickSource source) { tick_source = source != nullptr ? source : clock_tick; }

uint8_t bios_tick_byte() { return tick_source(); }
