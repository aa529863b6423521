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

#include "instrument_cases.h"
#include "instrument_check.h"
#include "lpt_cases.h"
#include "output/wave_tables.h"
#include "port_layout_cases.h"
#include "port_trace.h"
#include "settings/settings.h"
#include "vm_cases.h"

// Shared by every check in the program: check() raises it, also when called from
// instrument_check.cpp, and main reads it only after the last case. A failed check therefore stops
// nothing by itself; the later checks still run and print.
int failures = 0;

// The default for detail stands in the header's declaration. An empty detail also drops the ": "
// before it, so a bare name ends the line.
void check(const std::string& name, bool passed, const std::string& detail) {
    std::printf("%s %s%s%s\n", passed ? "ok  " : "FAIL", name.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    failures += passed ? 0 : 1;
}

namespace {

// What the guest said of one case, filled line by line by read_report_line. The -1 in status and
// peeked means no such line came: exit status 0 or a byte from a port cannot be mistaken for it.
// ended stays false until the case's "end " line, and check_case judges nothing else without it.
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

// The first word picks the field, and a line with another first word is ignored. The texts are cut
// from the line by position rather than read as words, so their inner spaces survive for the exact
// comparisons in check_output.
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
        // Port and value are both read as hexadecimal: "peek 378 1f" stores 31 under 0x378. peeked
        // keeps the latest value whatever its port, while peeks keeps the latest for each port.
        report.peeked = static_cast<int>(std::strtol(value.c_str(), nullptr, 16));
        report.peeks[static_cast<int>(std::strtol(port.c_str(), nullptr, 16))] = report.peeked;
    } else if (word == "title") {
        // A bare "title" has 5 characters, and substr(6) would throw on it; the length test makes
        // it an empty title instead.
        report.title = line.size() > 6 ? line.substr(6) : "";
    } else if (word == "error:") {
        // One such line is enough for check_case to fail the whole case, with these lines as the
        // detail.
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
        // Lines may end in CR LF. Left in place, the CR would become part of the case's name, and
        // main would not find the report under the expected one.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("case ", 0) == 0) {
            // The pointer stays good while more cases are added, since a std::map does not move
            // its elements. A name seen again adds to the report it already has, and a new "case "
            // line before an "end " leaves the earlier report not ended.
            current = &reports[line.substr(5)];
        } else if (current != nullptr && line.rfind("end ", 0) == 0) {
            // The name after "end " is not compared: the line closes whichever case is open. Lines
            // between cases are dropped, as current is null there.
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
    // The search only moves forward, so the report's marks must come in the trace's order, while
    // marks of other cases are passed over. With 1, 2, 5, 6 in the trace and 5, 6 in the report,
    // the first two are skipped. Each position is the number of writes before the mark, which is
    // also the index of the first write after it.
    size_t from = 0;
    for (int value : report.marks) {
        while (from < trace.marks.size() && trace.marks[from].first != value) {
            ++from;
        }
        if (from == trace.marks.size()) {
            return false;
        }
        positions.push_back(trace.marks[from].second);
        // Steps past the mark just used, so that two equal marks in a report need two in the
        // trace.
        ++from;
    }
    return true;
}

// The number after phrase in the first exit line that has one, times scale
// when the unit that follows it is big_unit; 0 without such a line.
double number_in_exit_line(const std::vector<std::string>& lines, const char* phrase,
                           const char* big_unit, double scale) {
    for (const std::string& line : lines) {
        const size_t at = line.find(phrase);
        double value = 0;
        char unit[4] = "";
        // Both the number and a unit must follow the phrase, or the search goes on to the next
        // line. %3s fits unit with its terminator and cuts "kHz:" to "kHz", so the colon does not
        // spoil the comparison: "6.07 kHz:" gives 6070, and "24.0 ms a write" gives 24000. A
        // number in any other unit is returned unscaled.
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

// The format must hold exactly one conversion, for a double. With no stalls the text is the number
// alone, which lets check_phase print a frequency from the exit line through it as {named, 0}.
std::string rate_text(const char* format, const TraceRate& rate) {
    char text[96];
    std::snprintf(text, sizeof text, format, rate.hertz);
    std::string line = text;
    if (rate.stalls > 0) {
        line += ", " + std::to_string(rate.stalls) +
                " stalls over 1 ms or grids started afresh, and their catch-up, left out";
    }
    return line;
}

// The table played from sample 0, scaled to the instrument's level if one is set.
void check_table(const std::string& name, const std::vector<Write>& writes, const WaveTable& table,
                 int level_db = 0) {
    const std::vector<uint8_t> codes = codes_at_level(table, level_db);
    // The codes repeat for as long as there are writes, so the phase may end in mid-period. The
    // result is writes.size() when all agree, and also when there are none; hence the separate
    // test for an empty phase below.
    const size_t wrong = first_wrong_code(writes, 0, writes.size(), codes);
    std::string detail = std::to_string(writes.size()) + " writes";
    if (wrong < writes.size()) {
        detail += ", write " + std::to_string(wrong) + " is " + std::to_string(writes[wrong].code) +
                  " where the table has " + std::to_string(codes[wrong % codes.size()]);
    }
    check(name + ": the " + std::to_string(table.sample_count) + "-sample sine" +
              (level_db != 0 ? " at " + std::to_string(level_db) + " dBm" : "") +
              " from sample 0, code for code",
          !writes.empty() && wrong == writes.size(), detail);
}

// Each write slower than a sample is due: the trace's mean interval is the
// port's write time, and the exit line names it and the frequency it allows.
void check_slow_write(const std::string& name, const std::vector<Write>& writes,
                      const Report& report, const WaveTable& table) {
    check_table(name, writes, table);
    // n writes enclose n - 1 intervals: 101 writes over 2.4 s make 24000 us each. With fewer than
    // two writes the time is 0, which fails the check against due_us.
    const double span_us =
        writes.size() > 1 ? static_cast<double>(writes.back().time_us - writes.front().time_us) : 0;
    const double write_us =
        writes.size() > 1 ? span_us / static_cast<double>(writes.size() - 1) : 0;
    // The time between samples at 1 kHz; 31.25 us for a table of 32 samples.
    const double due_us = 1e6 / (1000.0 * table.sample_count);
    char detail[96];
    std::snprintf(detail, sizeof detail, "%.1f us a write in the trace", write_us);
    check(name + ": every write takes longer than a sample is due", write_us > due_us, detail);
    // A missing exit line reads as 0. The test for named_us > 0 is needed because 0 named against
    // 0 traced would otherwise lie within the 10%.
    const double named_us = write_time_in_exit_line(report.stderr_lines);
    std::snprintf(detail, sizeof detail, "%.1f us named, %.1f us traced", named_us, write_us);
    check(name + ": the exit line names the write time within 10% of the trace's",
          named_us > 0 && std::fabs(named_us - write_us) <= 0.1 * write_us, detail);
    // The frequency these writes amount to: one period takes sample_count of them. At 24000 us a
    // write and 32 samples that is about 1.3 Hz.
    const double traced_hz = write_us > 0 ? 1e6 / (write_us * table.sample_count) : 0;
    const double named_hz = reached_in_exit_line(report.stderr_lines);
    std::snprintf(detail, sizeof detail, "%.3f Hz named, %.3f Hz traced", named_hz, traced_hz);
    check(name + ": the exit line names the frequency reached within 10% of the trace's",
          named_hz > 0 && std::fabs(named_hz - traced_hz) <= 0.1 * traced_hz, detail);
}

// Judges the writes between two neighbouring marks by what the phase should show. The slow phases
// also need the report, as they compare the trace with the program's own exit line.
void check_phase(const std::string& name, const CaseExpectation& e, Phase phase,
                 const std::vector<Write>& writes, const Report& report) {
    const WaveTable& sine32 = wave_tables[WAVE_SINE][size_index_for_range(RANGE_X1KHZ)];
    const WaveTable& sine16 = wave_tables[WAVE_SINE][size_index_for_range(RANGE_X10K)];
    const std::string count = std::to_string(writes.size()) + " writes";
    switch (phase) {
        case Phase::sine_1k: {
            check_table(name, writes, sine32, e.level_db);
            if (e.level_db != 0) {
                check_level(name, writes, sine32, e.level_db);
            }
            // The rate is 0 when no run between stalls lasts over 150 ms (three grid windows), so
            // a phase too short or too broken to measure fails here.
            const TraceRate rate = trace_frequency(writes, sine32.sample_count, 1000);
            check(name + ": 1000 Hz within 0.1% by the trace clock",
                  std::fabs(rate.hertz - 1000) <= 1.0, rate_text("%.3f Hz", rate));
            break;
        }
        case Phase::sine_any:
            check_table(name, writes, sine32);
            break;
        case Phase::bursts_1k:
            // check_table would not do here: each burst ends on an extra write of sample 0's code,
            // which puts a table repeated without a break one sample out of step from the second
            // burst on.
            check_bursts(name, writes, sine32, e.level_db, e.bursts);
            check_level(name, writes, sine32, e.level_db);
            break;
        case Phase::slow_write:
            check_slow_write(name, writes, report, sine32);
            break;
        case Phase::slow_20k: {
            check_table(name, writes, sine16);
            // The nominal 20 kHz only sets the grid the writes are measured against. A rate of 0
            // means nothing could be measured, so it must not count as below 20 kHz.
            const TraceRate rate = trace_frequency(writes, sine16.sample_count, 20000);
            check(name + ": the trace shows a frequency below 20 kHz",
                  rate.hertz > 0 && rate.hertz < 20000, rate_text("%.0f Hz", rate));
            const double named = reached_in_exit_line(report.stderr_lines);
            check(name + ": the exit line names a reached frequency within 5% of the trace's",
                  named > 0 && std::fabs(named - rate.hertz) <= 0.05 * rate.hertz,
                  named > 0 ? rate_text("%.0f Hz named", {named, 0}) : "no such line");
            break;
        }
        // This phase and the two after it ask the same of the trace, not one write between their
        // marks, and differ in what the check is called.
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

// Four kinds of expectation, from loose to strict: says and never look for a part of the joined
// output, lines wants a whole line equal to the text, and quiet allows no line beyond the known
// ones. A null pointer in these fields means nothing is asked.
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
        // The emulated PC is no real-time machine: what the report says of its
        // stops and late samples is the program's honest account, and the trace
        // checks the frequency itself. The texts it must say are no others either.
        for (const std::string& line : report.stderr_lines) {
            // A line is excused as a whole if it contains one of these texts, whatever else stands
            // in it.
            bool expected = line.find("the signal stopped") != std::string::npos ||
                            line.find("of its samples went out late") != std::string::npos;
            for (const char* text : e.says) {
                expected = expected || (text != nullptr && line.find(text) != std::string::npos);
            }
            if (!expected) {
                others.push_back(line);
            }
        }
        check(name + ": prints nothing on standard error (but " +
                  (e.says[0] != nullptr ? "what it must say, " : "") +
                  "the stops and late samples it counted)",
              others.empty(), joined(others));
    }
}

// The order matters: without a finished report there are no marks to look for, and without the
// marks the trace cannot be cut into phases. Either failure gives one failed check and ends the
// case, rather than a row of others that follow from it.
void check_case(const CaseExpectation& e, const Trace& trace, const Report& report) {
    const std::string name = std::string("vm ") + e.group + "/" + e.name;
    std::printf("-- %s: %s\n", name.c_str(), e.what);
    if (!report.ended || !report.errors.empty()) {
        check(name + ": the case ran", false,
              report.ended ? joined(report.errors) : "no report from the guest");
        return;
    }
    std::vector<size_t> at;
    // Phases lie between marks, so one phase needs two marks and phase_count of them one more than
    // that.
    if (!find_marks(trace, report, at) || at.size() != static_cast<size_t>(e.phase_count + 1)) {
        check(name + ": its marks are in the trace", false,
              std::to_string(report.marks.size()) + " marks reported");
        return;
    }
    // Phase i is the writes from at[i] up to, but not including, at[i + 1]: marks at 10 and 330
    // give 320 writes. Equal positions give an empty phase.
    for (size_t i = 0; i + 1 < at.size(); ++i) {
        const std::vector<Write> writes(trace.writes.begin() + static_cast<long>(at[i]),
                                        trace.writes.begin() + static_cast<long>(at[i + 1]));
        check_phase(name, e, e.phases[i], writes, report);
    }
    check_output(name, e, report);
    // The last write before the case's final mark, taken from the whole trace: if the case itself
    // wrote nothing, it is the code an earlier one left in the register. It is -1 only when no
    // write came before that mark.
    const int last = at.back() > 0 ? trace.writes[at.back() - 1].code : -1;
    for (const PortPeek& peek : e.peeks) {
        if (peek.port != 0) {
            const auto read = report.peeks.find(peek.port);
            // LAST_CODE is no value to compare but a request for the traced one; any other value
            // is what the register must still hold. A port the report has no peek of reads as -1,
            // which matches no byte.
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
    // Status 2 keeps a wrong call apart from failed checks, which give 1.
    if (argc != 4) {
        std::fprintf(stderr, "usage: lptgen_vm_check GROUP TRACE REPORTS\n");
        return 2;
    }
    // The group decides which register number counts as the data register, so it must be known
    // before the trace is read: lpt3bc looks for 4, the others for 0.
    const Trace trace = read_trace(argv[2], data_register_in_trace(argv[1]));
    const std::map<std::string, Report> reports = read_reports(argv[3]);
    for (const std::span<const CaseExpectation> table :
         {std::span<const CaseExpectation>(lpt_expectations),
          std::span<const CaseExpectation>(port_layout_expectations),
          std::span<const CaseExpectation>(instrument_expectations)}) {
        for (const CaseExpectation& e : table) {
            if (std::strcmp(e.group, argv[1]) == 0) {
                const auto found = reports.find(e.name);
                // A case the guest never reported gets an empty Report, whose ended is false, so
                // check_case fails it instead of passing over it.
                check_case(e, trace, found != reports.end() ? found->second : Report{});
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
