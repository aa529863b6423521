// The oscilloscope of the virtual-PC test: reads QEMU's trace of the parallel
// port's register writes and the guest's case reports, and prints one named check
// a line. The guest's marks (writes to the first serial port's scratch register,
// traced in order with the port's writes) cut each case into phases.
//
//   lptgen_vm_check GROUP TRACE REPORTS
// Exit status 0 when every check of the group's cases passed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "output/wave_tables.h"
#include "port_layout_cases.h"
#include "settings/settings.h"
#include "vm_cases.h"

namespace {

constexpr const char* NO_PORT_AT_0X278 =
    "lptgen: no parallel port at 0x278; the PC has parport0 at 0x378: LPTGEN_PORT=/dev/parport0";

// The cases the guests run (tests/vm/cases_*.sh), by boot.
const CaseExpectation expectations[] = {
    {"lpt1",
     "auto-unset",
     "no argument, nothing set: auto finds parport0 at 0x378",
     3,
     {Phase::sine_1k, Phase::stopped, Phase::exiting},
     0,
     {},
     true,
     true},
    {"lpt1",
     "auto",
     "no argument, LPTGEN_PORT=auto: finds parport0 at 0x378",
     1,
     {Phase::sine_1k},
     0,
     {},
     true,
     false},
    {"lpt1",
     "arg-2-no-port",
     "argument 2, the only port at 0x378",
     1,
     {Phase::silent},
     0,
     {NO_PORT_AT_0X278},
     false,
     false},
    {"lpt1",
     "parport0",
     "LPTGEN_PORT=/dev/parport0: the same signal",
     1,
     {Phase::sine_1k},
     0,
     {},
     true,
     false},
    {"lpt1", "io", "LPTGEN_PORT=io: the same signal", 1, {Phase::sine_1k}, 0, {}, true, false},
    {"lpt1",
     "io-user",
     "LPTGEN_PORT=io as a user without CAP_SYS_RAWIO: refused",
     1,
     {Phase::silent},
     2,
     {"needs CAP_SYS_RAWIO"},
     false,
     false},
    {"lpt1",
     "user-not-in-lp",
     "a user who may not open /dev/parport0: told of the lp group",
     1,
     {Phase::silent},
     2,
     {"permission denied", "lp group"},
     false,
     false},
    {"lpt1",
     "user-in-lp",
     "after chgrp lp and chmod 660, a user in lp: it works",
     1,
     {Phase::sine_any},
     0,
     {},
     true,
     false},
    {"lpt1",
     "20khz-parport0",
     "20.0 kHz through ppdev: slower than the screen says",
     1,
     {Phase::slow_20k},
     0,
     {},
     false,
     false},
    {"lpt1",
     "holder",
     "a first program holding /dev/parport0",
     1,
     {Phase::silent},
     0,
     {},
     true,
     false},
    {"lpt1",
     "second-program",
     "a second program while the first holds the port",
     1,
     {Phase::silent},
     2,
     {"in use by another program"},
     false,
     false},
    {"lpt1",
     "lp-holds-port",
     "the printer driver lp holding the port",
     1,
     {Phase::silent},
     2,
     {"held by another driver, lp;", "sudo rmmod lp"},
     false,
     false},
    {"lpt2",
     "arg-2-auto",
     "argument 2, the only port at 0x278: auto finds it",
     1,
     {Phase::sine_1k},
     0,
     {},
     true,
     false},
};

struct Write {
    int64_t time_us;
    uint8_t code;
};

struct Trace {
    std::vector<Write> writes;                  // to the data register, in order
    std::vector<std::pair<int, size_t>> marks;  // mark value, writes before it
};

struct Report {
    std::vector<int> marks;
    int status = -1;
    std::vector<std::string> stderr_lines;
    std::vector<std::string> errors;
    int peeked = -1;
    std::map<int, int> peeks;  // port, value
    std::string title;
    bool ended = false;
};

int failures = 0;

void check(const std::string& name, bool passed, const std::string& detail = "") {
    std::printf("%s %s%s%s\n", passed ? "ok  " : "FAIL", name.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    failures += passed ? 0 : 1;
}

// "PID@SEC.USEC:event write [SW] addr 0xAA val 0xVV"
bool parse_trace_line(const std::string& line, unsigned data_register, Trace& trace) {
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
unsigned data_register_in_trace(const char* group) {
    return std::strcmp(group, "lpt3bc") == 0 ? 0x3bc & 7 : 0;
}

Trace read_trace(const char* path, unsigned data_register) {
    Trace trace;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        parse_trace_line(line, data_register, trace);
    }
    return trace;
}

void read_report_line(const std::string& line, Report& report) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "mark") {
        int value = 0;
        words >> value;
        report.marks.push_back(value);
    } else if (word == "status") {
        words >> report.status;
    } else if (word == "stderr") {
        report.stderr_lines.push_back(line.substr(7));
    } else if (word == "peek") {
        std::string port;
        std::string value;
        words >> port >> value;
        report.peeked = static_cast<int>(std::strtol(value.c_str(), nullptr, 16));
        report.peeks[static_cast<int>(std::strtol(port.c_str(), nullptr, 16))] = report.peeked;
    } else if (word == "title") {
        report.title = line.size() > 6 ? line.substr(6) : "";
    } else if (word == "error:") {
        report.errors.push_back(line);
    }
}

// The guest's reports, "case NAME" to "end NAME", by name.
std::map<std::string, Report> read_reports(const char* path) {
    std::map<std::string, Report> reports;
    std::ifstream in(path);
    std::string line;
    Report* current = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("case ", 0) == 0) {
            current = &reports[line.substr(5)];
        } else if (current != nullptr && line.rfind("end ", 0) == 0) {
            current->ended = true;
            current = nullptr;
        } else if (current != nullptr) {
            read_report_line(line, *current);
        }
    }
    return reports;
}

// Where each of the report's marks is in the trace: the first such mark after the previous one.
bool find_marks(const Trace& trace, const Report& report, std::vector<size_t>& positions) {
    size_t from = 0;
    for (int value : report.marks) {
        while (from < trace.marks.size() && trace.marks[from].first != value) {
            ++from;
        }
        if (from == trace.marks.size()) {
            return false;
        }
        positions.push_back(trace.marks[from].second);
        ++from;
    }
    return true;
}

// The first write that differs from the table played from sample 0, or the count.
size_t first_wrong_code(const std::vector<Write>& writes, const WaveTable& table) {
    for (size_t i = 0; i < writes.size(); ++i) {
        if (writes[i].code != (table.samples[i % table.sample_count] & 0xFF)) {
            return i;
        }
    }
    return writes.size();
}

// A gap this long between two writes is a stall (the guest's CPU taken away).
// Whether the program then replays the samples it missed or starts a new grid,
// the rate is the signal's own only with the stalls and their catch-up left out.
constexpr int64_t STALL_US = 1000;
// Writes near each end of a run, in time, among which the earliest lies on the grid.
constexpr int64_t GRID_WINDOW_US = 50000;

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
GridPoint earliest(const std::vector<Write>& writes, size_t run_start, size_t from, size_t to,
                   double nominal_us) {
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
double run_period_us(const std::vector<Write>& writes, size_t start, size_t end,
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

// The runs between stalls, each weighted by its writes; runs too short to hold
// both windows are left out.
TraceRate trace_frequency(const std::vector<Write>& writes, int sample_count, double nominal_hz) {
    const double nominal_us = 1e6 / (nominal_hz * sample_count);
    double weighted = 0;
    double weight = 0;
    int stalls = 0;
    size_t start = 0;
    for (size_t i = 1; i <= writes.size(); ++i) {
        if (i < writes.size() && writes[i].time_us - writes[i - 1].time_us <= STALL_US) {
            continue;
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

// The number after phrase in the first exit line that has one, times scale
// when the unit that follows it is big_unit; 0 without such a line.
double number_in_exit_line(const std::vector<std::string>& lines, const char* phrase,
                           const char* big_unit, double scale) {
    for (const std::string& line : lines) {
        const size_t at = line.find(phrase);
        double value = 0;
        char unit[4] = "";
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at + std::strlen(phrase), "%lf %3s", &value, unit) == 2) {
            return std::strcmp(unit, big_unit) == 0 ? value * scale : value;
        }
    }
    return 0;
}

// The frequency the program's exit line says the signal reached ("at 20.0 kHz
// the signal ran at 6.07 kHz: ..."), in hertz; 0 without such a line.
double reached_in_exit_line(const std::vector<std::string>& lines) {
    return number_in_exit_line(lines, "the signal ran at ", "kHz", 1000);
}

// The write time the exit line names ("the port took 24.0 ms a write"), in
// microseconds; 0 without one.
double write_time_in_exit_line(const std::vector<std::string>& lines) {
    return number_in_exit_line(lines, "the port took ", "ms", 1000);
}

std::string rate_text(const char* format, const TraceRate& rate) {
    char text[96];
    std::snprintf(text, sizeof text, format, rate.hertz);
    std::string line = text;
    if (rate.stalls > 0) {
        line +=
            ", " + std::to_string(rate.stalls) + " stalls over 1 ms and their catch-up left out";
    }
    return line;
}

void check_table(const std::string& name, const std::vector<Write>& writes,
                 const WaveTable& table) {
    const size_t wrong = first_wrong_code(writes, table);
    std::string detail = std::to_string(writes.size()) + " writes";
    if (wrong < writes.size()) {
        detail += ", write " + std::to_string(wrong) + " is " + std::to_string(writes[wrong].code) +
                  " where the table has " +
                  std::to_string(table.samples[wrong % table.sample_count]);
    }
    check(name + ": the " + std::to_string(table.sample_count) +
              "-sample sine from sample 0, code for code",
          !writes.empty() && wrong == writes.size(), detail);
}

// Each write slower than a sample is due: the trace's mean interval is the
// port's write time, and the exit line names it and the frequency it allows.
void check_slow_write(const std::string& name, const std::vector<Write>& writes,
                      const Report& report, const WaveTable& table) {
    check_table(name, writes, table);
    const double span_us =
        writes.size() > 1 ? static_cast<double>(writes.back().time_us - writes.front().time_us) : 0;
    const double write_us =
        writes.size() > 1 ? span_us / static_cast<double>(writes.size() - 1) : 0;
    const double due_us = 1e6 / (1000.0 * table.sample_count);
    char detail[96];
    std::snprintf(detail, sizeof detail, "%.1f us a write in the trace", write_us);
    check(name + ": every write takes longer than a sample is due", write_us > due_us, detail);
    const double named_us = write_time_in_exit_line(report.stderr_lines);
    std::snprintf(detail, sizeof detail, "%.1f us named, %.1f us traced", named_us, write_us);
    check(name + ": the exit line names the write time within 10% of the trace's",
          named_us > 0 && std::fabs(named_us - write_us) <= 0.1 * write_us, detail);
    const double traced_hz = write_us > 0 ? 1e6 / (write_us * table.sample_count) : 0;
    const double named_hz = reached_in_exit_line(report.stderr_lines);
    std::snprintf(detail, sizeof detail, "%.3f Hz named, %.3f Hz traced", named_hz, traced_hz);
    check(name + ": the exit line names the frequency reached within 10% of the trace's",
          named_hz > 0 && std::fabs(named_hz - traced_hz) <= 0.1 * traced_hz, detail);
}

void check_phase(const std::string& name, Phase phase, const std::vector<Write>& writes,
                 const Report& report) {
    const WaveTable& sine32 = wave_tables[WAVE_SINE][size_index_for_range(RANGE_X1KHZ)];
    const WaveTable& sine16 = wave_tables[WAVE_SINE][size_index_for_range(RANGE_X10K)];
    const std::string count = std::to_string(writes.size()) + " writes";
    switch (phase) {
        case Phase::sine_1k: {
            check_table(name, writes, sine32);
            const TraceRate rate = trace_frequency(writes, sine32.sample_count, 1000);
            check(name + ": 1000 Hz within 0.1% by the trace clock",
                  std::fabs(rate.hertz - 1000) <= 1.0, rate_text("%.3f Hz", rate));
            break;
        }
        case Phase::sine_any:
            check_table(name, writes, sine32);
            break;
        case Phase::slow_write:
            check_slow_write(name, writes, report, sine32);
            break;
        case Phase::slow_20k: {
            check_table(name, writes, sine16);
            const TraceRate rate = trace_frequency(writes, sine16.sample_count, 20000);
            check(name + ": the trace shows a frequency below 20 kHz",
                  rate.hertz > 0 && rate.hertz < 20000, rate_text("%.0f Hz", rate));
            const double named = reached_in_exit_line(report.stderr_lines);
            check(name + ": the exit line names a reached frequency within 5% of the trace's",
                  named > 0 && std::fabs(named - rate.hertz) <= 0.05 * rate.hertz,
                  named > 0 ? rate_text("%.0f Hz named", {named, 0}) : "no such line");
            break;
        }
        case Phase::stopped:
            check(name + ": F2 again writes nothing more", writes.empty(), count);
            break;
        case Phase::exiting:
            check(name + ": exit writes nothing", writes.empty(), count);
            break;
        case Phase::silent:
            check(name + ": nothing is written to the port", writes.empty(), count);
            break;
    }
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : " | ") + line;
    }
    return text;
}

void check_output(const std::string& name, const CaseExpectation& e, const Report& report) {
    const std::string said = joined(report.stderr_lines);
    check(name + ": exit status " + std::to_string(e.status), report.status == e.status,
          "status " + std::to_string(report.status) + (said.empty() ? "" : ", said: " + said));
    for (const char* text : e.says) {
        if (text != nullptr) {
            const bool found = said.find(text) != std::string::npos;
            check(name + ": says \"" + text + "\"", found,
                  found          ? ""
                  : said.empty() ? "said nothing"
                                 : said);
        }
    }
    for (const char* text : e.lines) {
        if (text != nullptr) {
            bool found = false;
            for (const std::string& line : report.stderr_lines) {
                found = found || line == text;
            }
            check(name + ": the line \"" + text + "\"", found, found ? "" : "said: " + said);
        }
    }
    if (e.never != nullptr) {
        check(name + ": never says \"" + std::string(e.never) + "\"",
              said.find(e.never) == std::string::npos, said);
    }
    if (e.title != nullptr) {
        check(name + ": the window title \"" + std::string(e.title) + "\"", report.title == e.title,
              "title \"" + report.title + "\"");
    }
    if (e.quiet) {
        std::vector<std::string> others;
        for (const std::string& line : report.stderr_lines) {
            if (line.find("the signal stopped") == std::string::npos) {
                others.push_back(line);
            }
        }
        check(name + ": prints nothing on standard error (but the stops it counted)",
              others.empty(), joined(others));
    }
}

void check_case(const CaseExpectation& e, const Trace& trace, const Report& report) {
    const std::string name = std::string("vm ") + e.group + "/" + e.name;
    std::printf("-- %s: %s\n", name.c_str(), e.what);
    if (!report.ended || !report.errors.empty()) {
        check(name + ": the case ran", false,
              report.ended ? joined(report.errors) : "no report from the guest");
        return;
    }
    std::vector<size_t> at;
    if (!find_marks(trace, report, at) || at.size() != static_cast<size_t>(e.phase_count + 1)) {
        check(name + ": its marks are in the trace", false,
              std::to_string(report.marks.size()) + " marks reported");
        return;
    }
    for (size_t i = 0; i + 1 < at.size(); ++i) {
        const std::vector<Write> writes(trace.writes.begin() + static_cast<long>(at[i]),
                                        trace.writes.begin() + static_cast<long>(at[i + 1]));
        check_phase(name, e.phases[i], writes, report);
    }
    check_output(name, e, report);
    const int last = at.back() > 0 ? trace.writes[at.back() - 1].code : -1;
    for (const PortPeek& peek : e.peeks) {
        if (peek.port != 0) {
            const auto read = report.peeks.find(peek.port);
            const int expected = peek.value == LAST_CODE ? last : peek.value;
            const int value = read != report.peeks.end() ? read->second : -1;
            char port[16];
            std::snprintf(port, sizeof port, "0x%x", static_cast<unsigned>(peek.port));
            check(name + ": the data register at " + port +
                      (peek.value == LAST_CODE ? " holds the last code" : " was left alone"),
                  value == expected,
                  "read " + std::to_string(value) + ", expected " + std::to_string(expected));
        }
    }
    if (e.keeps_last_code) {
        check(name + ": the port keeps the last code", report.peeked == last,
              "read " + std::to_string(report.peeked) + ", last written " + std::to_string(last));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: lptgen_vm_check GROUP TRACE REPORTS\n");
        return 2;
    }
    const Trace trace = read_trace(argv[2], data_register_in_trace(argv[1]));
    const std::map<std::string, Report> reports = read_reports(argv[3]);
    for (const std::span<const CaseExpectation> table :
         {std::span<const CaseExpectation>(expectations),
          std::span<const CaseExpectation>(port_layout_expectations)}) {
        for (const CaseExpectation& e : table) {
            if (std::strcmp(e.group, argv[1]) == 0) {
                const auto found = reports.find(e.name);
                check_case(e, trace, found != reports.end() ? found->second : Report{});
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
