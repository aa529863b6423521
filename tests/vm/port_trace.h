// QEMU's trace of the parallel port's register writes: reading it, and the rate
// the writes show with the guest's stalls left out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

struct Write {
    int64_t time_us;
    uint8_t code;
};

struct Trace {
    std::vector<Write> writes;                  // to the data register, in order
    std::vector<std::pair<int, size_t>> marks;  // mark value, writes before it
};

// "PID@SEC.USEC:event write [SW] addr 0xAA val 0xVV"
inline bool parse_trace_line(const std::string& line, unsigned data_register, Trace& trace) {
    const size_t at = line.find('@');
    const size_t colon = line.find(':', at);
    unsigned addr = 0;
    unsigned val = 0;
    const size_t fields = line.find("addr ", colon);
    if (at == std::string::npos || colon == std::string::npos || fields == std::string::npos ||
        std::sscanf(line.c_str() + fields, "addr %x val %x", &addr, &val) != 2) {
        return false;
    }
    long long sec = 0;
    long long usec = 0;
    if (std::sscanf(line.c_str() + at + 1, "%lld.%lld", &sec, &usec) != 2) {
        return false;
    }
    const int64_t time_us = sec * 1000000 + usec;
    if (line.compare(colon + 1, 21, "parallel_ioport_write") == 0 && addr == data_register) {
        trace.writes.push_back({time_us, static_cast<uint8_t>(val)});
    } else if (line.compare(colon + 1, 12, "serial_write") == 0 && addr == 7) {
        trace.marks.push_back({static_cast<int>(val), trace.writes.size()});
    }
    return true;
}

// QEMU names a port's register by the low three bits of its address: the data
// register of a port at 0x3bc is 4, at 0x378, 0x278 or 0xd010 it is 0.
inline unsigned data_register_in_trace(const char* group) {
    return std::strcmp(group, "lpt3bc") == 0 ? 0x3bc & 7 : 0;
}

inline Trace read_trace(const char* path, unsigned data_register) {
    Trace trace;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        parse_trace_line(line, data_register, trace);
    }
    return trace;
}

// A gap this long between two writes is a stall (the guest's CPU taken away).
// Whether the program then replays the samples it missed or starts a new grid,
// the rate is the signal's own only with the stalls and their catch-up left out.
inline constexpr int64_t STALL_US = 1000;
// Writes near each end of a run, in time, among which the earliest lies on the grid.
inline constexpr int64_t GRID_WINDOW_US = 50000;

struct TraceRate {
    double hertz;  // periods a second
    int stalls;
};

struct GridPoint {
    size_t index;
    double offset_us;  // from the run's first write, less index x the nominal period
};

// The write in [from, to) whose time is furthest ahead of a nominal grid: a write
// is late, never early, so that one is on the program's grid.
inline GridPoint earliest(const std::vector<Write>& writes, size_t run_start, size_t from,
                          size_t to, double nominal_us) {
    GridPoint best = {from, 1e300};
    for (size_t i = from; i < to; ++i) {
        const double offset = static_cast<double>(writes[i].time_us - writes[run_start].time_us) -
                              static_cast<double>(i - run_start) * nominal_us;
        if (offset < best.offset_us) {
            best = {i, offset};
        }
    }
    return best;
}

// The mean period of the run [start, end), from the grid near its two ends.
inline double run_period_us(const std::vector<Write>& writes, size_t start, size_t end,
                            double nominal_us) {
    size_t head_end = start;
    while (head_end < end && writes[head_end].time_us - writes[start].time_us < GRID_WINDOW_US) {
        ++head_end;
    }
    size_t tail_start = end;
    while (tail_start > head_end &&
           writes[end - 1].time_us - writes[tail_start - 1].time_us < GRID_WINDOW_US) {
        --tail_start;
    }
    const GridPoint head = earliest(writes, start, start, head_end, nominal_us);
    const GridPoint tail = earliest(writes, start, tail_start, end, nominal_us);
    return nominal_us +
           (tail.offset_us - head.offset_us) / static_cast<double>(tail.index - head.index);
}

// The earliest write of each window this long, against the run's grid: one
// that steps this much further than the window's before did is a grid started
// afresh (a loop fallen a period behind in slow writes rather than in one
// gap), which the gaps alone do not show. A rate that is off drifts evenly,
// 5 us a window at 0.1%, as does a port slower than the sample rate.
inline constexpr int64_t RESTART_WINDOW_US = 5000;
inline constexpr double RESTART_STEP_US = 500;

// The earliest write's offset from the run's grid in the window from `window`, and its end.
inline double window_offset(const std::vector<Write>& writes, size_t start, size_t& window,
                            size_t end, double nominal_us) {
    double earliest = 1e300;
    const int64_t from = writes[window].time_us;
    for (; window < end && writes[window].time_us - from < RESTART_WINDOW_US; ++window) {
        const double offset = static_cast<double>(writes[window].time_us - writes[start].time_us) -
                              static_cast<double>(window - start) * nominal_us;
        earliest = std::min(earliest, offset);
    }
    return earliest;
}

// The first write after start whose window steps further than the one before, or end.
inline size_t grid_restart(const std::vector<Write>& writes, size_t start, size_t end,
                           double nominal_us) {
    size_t window = start;
    double previous = window_offset(writes, start, window, end, nominal_us);
    double previous_step = 0;
    for (int seen = 0; window < end; ++seen) {
        const size_t at = window;
        const double offset = window_offset(writes, start, window, end, nominal_us);
        const double step = offset - previous;
        if (seen > 0 && step - previous_step > RESTART_STEP_US) {
            return at;
        }
        previous = offset;
        previous_step = step;
    }
    return end;
}

// The runs between stalls and grid restarts, each weighted by its writes;
// runs too short to hold both windows are left out.
inline TraceRate trace_frequency(const std::vector<Write>& writes, int sample_count,
                                 double nominal_hz) {
    const double nominal_us = 1e6 / (nominal_hz * sample_count);
    double weighted = 0;
    double weight = 0;
    int stalls = 0;
    size_t start = 0;
    for (size_t i = 1; i <= writes.size(); ++i) {
        if (i < writes.size() && writes[i].time_us - writes[i - 1].time_us <= STALL_US) {
            continue;
        }
        const size_t restart = grid_restart(writes, start, i, nominal_us);
        if (restart < i) {
            i = restart;  // the run ends where its grid did; the next starts there
        }
        stalls += i < writes.size() ? 1 : 0;
        if (writes[i - 1].time_us - writes[start].time_us > 3 * GRID_WINDOW_US) {
            const double count = static_cast<double>(i - start);
            weighted += count * run_period_us(writes, start, i, nominal_us);
            weight += count;
        }
        start = i;
    }
    return {weight > 0 ? 1e6 / (weighted / weight) / sample_count : 0, stalls};
}
