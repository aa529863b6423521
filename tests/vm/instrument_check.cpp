#include "instrument_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

constexpr double BURST_HZ = 1000;
// At each end of a burst, the writes whose earliest tells where its grid is
// there: a third of a 0.1 s burst, as a busy host can keep the guest's loop
// behind its deadlines for some milliseconds without one gap over 1 ms.
constexpr int64_t END_WINDOW_US = 30000;
// What the frequency checks allow the trace's clock against the guest's.
constexpr double RATE_TOLERANCE = 0.001;

struct Burst {
    size_t from;
    size_t to;
};

// The writes cut into bursts of per_burst each, and what is left after the
// last whole one. Not by the gaps between them: the emulator can stall a burst
// for tens of milliseconds, after which its grid starts afresh that much later
// and its end comes near the next burst's start. A burst of another length
// puts every later one out of step with the table, which the codes show.
std::vector<Burst> split_bursts(const std::vector<Write>& writes, size_t per_burst) {
    std::vector<Burst> bursts;
    for (size_t from = 0; from < writes.size(); from += per_burst) {
        bursts.push_back({from, std::min(writes.size(), from + per_burst)});
    }
    return bursts;
}

bool stalled_in(const std::vector<Write>& writes, const Burst& burst) {
    for (size_t i = burst.from + 1; i < burst.to; ++i) {
        if (writes[i].time_us - writes[i - 1].time_us > STALL_US) {
            return true;
        }
    }
    return false;
}

// Where the burst's sample 0 lies by its writes in its first window, as an
// absolute time: a write is late, never early, so the earliest is on the grid.
double grid_start_us(const std::vector<Write>& writes, const Burst& burst, double sample_us) {
    size_t head_end = burst.from;
    while (head_end < burst.to &&
           writes[head_end].time_us - writes[burst.from].time_us < END_WINDOW_US) {
        ++head_end;
    }
    const GridPoint head = earliest(writes, burst.from, burst.from, head_end, sample_us);
    return static_cast<double>(writes[burst.from].time_us) + head.offset_us;
}

// How much later the burst's grid lies in its last window than in its first.
double grid_slip_us(const std::vector<Write>& writes, const Burst& burst, double sample_us) {
    size_t tail_start = burst.to;
    while (tail_start > burst.from &&
           writes[burst.to - 1].time_us - writes[tail_start - 1].time_us < END_WINDOW_US) {
        --tail_start;
    }
    const GridPoint tail = earliest(writes, burst.from, tail_start, burst.to, sample_us);
    return static_cast<double>(writes[burst.from].time_us) + tail.offset_us -
           grid_start_us(writes, burst, sample_us);
}

// The AC RMS of codes, in codes: about their mean.
double ac_rms(const std::vector<uint8_t>& codes) {
    double sum = 0;
    double squares = 0;
    for (const uint8_t code : codes) {
        sum += code;
        squares += static_cast<double>(code) * code;
    }
    const auto n = static_cast<double>(codes.size());
    return n > 0 ? std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n))) : 0;
}

double db_of(double ratio) {
    return ratio > 0 ? 20 * std::log10(ratio) : -999;
}

std::string left_out(int stalls) {
    return stalls == 0 ? ""
                       : ", " + std::to_string(stalls) +
                             " with a stall over 1 ms (the emulator's) left out";
}

// Each burst's count and codes; the first fault found, or "" when none.
std::string burst_code_fault(const std::vector<Write>& writes, const std::vector<Burst>& bursts,
                             const std::vector<uint8_t>& codes, size_t per_burst) {
    for (size_t k = 0; k < bursts.size(); ++k) {
        const Burst& b = bursts[k];
        const size_t wrong = first_wrong_code(writes, b.from, b.to, codes);
        const std::string which = "burst " + std::to_string(k + 1) + ": ";
        if (wrong < b.to) {
            return which + "write " + std::to_string(wrong - b.from) + " is " +
                   std::to_string(writes[wrong].code) + " where the table has " +
                   std::to_string(codes[(wrong - b.from) % codes.size()]);
        }
        if (b.to - b.from != per_burst) {
            return which + std::to_string(b.to - b.from) + " writes";
        }
    }
    return "";
}

}  // namespace

std::vector<uint8_t> codes_at_level(const WaveTable& table, int level_db) {
    std::vector<uint8_t> codes;
    for (int i = 0; i < table.sample_count; ++i) {
        codes.push_back(static_cast<uint8_t>(table.samples[i] & 0xFF));
    }
    const auto [lowest, highest] = std::minmax_element(codes.begin(), codes.end());
    const double middle = (*lowest + *highest) / 2.0;
    const double gain = std::pow(10.0, level_db / 20.0);
    for (uint8_t& code : codes) {
        code = static_cast<uint8_t>(std::lround(middle + (code - middle) * gain));
    }
    return codes;
}

size_t first_wrong_code(const std::vector<Write>& writes, size_t from, size_t to,
                        const std::vector<uint8_t>& codes) {
    for (size_t i = from; i < to; ++i) {
        if (writes[i].code != codes[(i - from) % codes.size()]) {
            return i;
        }
    }
    return to;
}

void check_level(const std::string& name, const std::vector<Write>& writes, const WaveTable& table,
                 int level_db) {
    const std::vector<uint8_t> full = codes_at_level(table, 0);
    const std::vector<uint8_t> scaled = codes_at_level(table, level_db);
    std::set<uint8_t> written;
    std::vector<uint8_t> periods;  // the writes of the whole periods from the first
    for (size_t i = 0; i < writes.size(); ++i) {
        written.insert(writes[i].code);
        if (i < writes.size() / full.size() * full.size()) {
            periods.push_back(writes[i].code);
        }
    }
    const std::set<uint8_t> asked(scaled.begin(), scaled.end());
    const auto [lowest, highest] = std::minmax_element(full.begin(), full.end());
    const int full_swing = *highest - *lowest;
    const int swing = written.empty() ? 0 : *written.rbegin() - *written.begin();
    const double db = db_of(static_cast<double>(swing) / full_swing);
    const double rms_db = db_of(ac_rms(periods) / ac_rms(full));
    char detail[192];
    std::snprintf(detail, sizeof detail,
                  "%zu codes written, %zu in the scaled table; %d to %d, a swing of %d where the "
                  "table's is %d: %.2f dB; AC RMS %.2f dB",
                  written.size(), asked.size(), written.empty() ? -1 : *written.begin(),
                  written.empty() ? -1 : *written.rbegin(), swing, full_swing, db, rms_db);
    check(name + ": the codes written are the table's scaled to " + std::to_string(level_db) +
              " dBm, every one and no other",
          written == asked, detail);
    check(name + ": their swing and AC RMS are " + std::to_string(-level_db) +
              " dB under the table's, each within 0.5 dB",
          std::fabs(db - level_db) <= 0.5 && std::fabs(rms_db - level_db) <= 0.5, detail);
}

void check_bursts(const std::string& name, const std::vector<Write>& writes, const WaveTable& table,
                  int level_db, const BurstPlan& plan) {
    const std::vector<uint8_t> codes = codes_at_level(table, level_db);
    const double sample_us = 1e6 / (BURST_HZ * table.sample_count);
    const auto periods =
        static_cast<size_t>(std::max(1.0, std::ceil(plan.burst_ms * BURST_HZ / 1000)));
    // Each burst's periods, then its last write: sample 0's code, which the port then holds.
    const size_t per_burst = periods * table.sample_count + 1;
    const std::vector<Burst> bursts = split_bursts(writes, per_burst);

    std::string fault = burst_code_fault(writes, bursts, codes, per_burst);
    if (fault.empty() && bursts.size() != static_cast<size_t>(plan.count)) {
        fault = std::to_string(bursts.size()) + " bursts";
    }
    check(name + ": " + std::to_string(plan.count) + " bursts of " + std::to_string(periods) +
              " periods from sample 0, code for code, each ending on sample 0's code (" +
              std::to_string(codes[0]) + "), held until the next",
          fault.empty(), fault.empty() ? std::to_string(per_burst) + " writes each" : fault);
    if (bursts.empty()) {
        return;
    }

    // The starts against the repeat grid: the earliest of them is on it.
    std::vector<double> late;
    for (size_t k = 0; k < bursts.size(); ++k) {
        late.push_back(grid_start_us(writes, bursts[k], sample_us) -
                       static_cast<double>(k) * plan.repeat_ms * 1000.0);
    }
    const double base = *std::min_element(late.begin(), late.end());
    double worst = 0;
    int start_stalls = 0;
    for (double& offset : late) {
        offset -= base;
        start_stalls += offset > STALL_US ? 1 : 0;
        worst = offset > STALL_US ? worst : std::max(worst, offset);
    }
    char detail[128];
    std::snprintf(detail, sizeof detail, "at most %.1f us off%s", worst,
                  left_out(start_stalls).c_str());
    check(name + ": each burst starts k x " + std::to_string(plan.repeat_ms) +
              " ms after the first by the trace clock, within a sample time",
          worst <= sample_us && 2 * start_stalls < static_cast<int>(bursts.size()), detail);

    double slip = 0;
    int inside_stalls = 0;
    for (const Burst& b : bursts) {
        if (stalled_in(writes, b)) {
            ++inside_stalls;
        } else {
            slip = std::max(slip, std::fabs(grid_slip_us(writes, b, sample_us)));
        }
    }
    const double allowed_us = RATE_TOLERANCE * plan.burst_ms * 1000.0;
    std::snprintf(detail, sizeof detail, "at most %.1f us off%s", slip,
                  left_out(inside_stalls).c_str());
    check(name + ": each burst's end, its sample 0 code, lies on the burst's own grid within " +
              std::to_string(static_cast<int>(allowed_us)) + " us (0.1%)",
          slip <= allowed_us && 2 * inside_stalls < static_cast<int>(bursts.size()), detail);
}
