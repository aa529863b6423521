#include "output/signal_report.h"

#include <cmath>
#include <cstdio>

#include "common/monotonic_clock.h"
#include "output/frequency.h"
#include "output/signal_name.h"

SignalReport signal_report = {};

namespace {

constexpr double LATE_SHARE_OF_A_SLOW_PORT = 0.5;  // most samples late: the writes set the pace
constexpr double FEW_SAMPLES_SHARE = 0.01;         // under 1 % of the samples due went out

double set_hz(const OffSetting& off) {
    return frequency_hz(off.frequency);
}

bool same_setting(const OffSetting& a, const OffSetting& b) {
    return a.timing == b.timing && same_frequency(a.frequency, b.frequency);
}

void remove_off_setting(int slot) {
    for (int k = slot; k + 1 < signal_report.off_count; ++k) {
        signal_report.worst[k] = signal_report.worst[k + 1];
    }
    --signal_report.off_count;
}

void insert_in_order(const OffSetting& off) {
    int slot = signal_report.off_count;
    while (slot > 0 && signal_report.worst[slot - 1].error < off.error) {
        signal_report.worst[slot] = signal_report.worst[slot - 1];
        --slot;
    }
    signal_report.worst[slot] = off;
    ++signal_report.off_count;
}

// Keeps the worst run of each setting and the worst settings. A setting pushed
// out stays out unless a later run is worse than the table's least bad.
void remember(const OffSetting& off) {
    for (int slot = 0; slot < signal_report.off_count; ++slot) {
        if (same_setting(signal_report.worst[slot], off)) {
            if (off.error <= signal_report.worst[slot].error) {
                return;
            }
            remove_off_setting(slot);
            break;
        }
    }
    if (signal_report.off_count == REPORTED_SETTINGS) {
        if (off.error <= signal_report.worst[REPORTED_SETTINGS - 1].error) {
            return;
        }
        remove_off_setting(REPORTED_SETTINGS - 1);
    }
    insert_in_order(off);
}

// A measured frequency in three significant digits, as the screen shows the menus'
// settings: 20.0 kHz, 1.00 kHz, 950 Hz.
void frequency_text(double hertz, char* text, size_t size) {
    const bool kilo = hertz >= 999.5;
    const double value = kilo ? hertz / 1000.0 : hertz;
    const int decimals = value >= 99.95 ? 0 : value >= 9.995 ? 1 : 2;
    std::snprintf(text, size, "%.*f %s", decimals, value, kilo ? "kHz" : "Hz");
}

// A write's time as it reads best: 4.8 us, 24.0 ms.
void duration_text(double microseconds, char* text, size_t size) {
    if (microseconds >= 999.95) {
        std::snprintf(text, size, "%.1f ms", microseconds / 1000.0);
    } else {
        std::snprintf(text, size, "%.1f us", microseconds);
    }
}

// The set frequency and the one reached; a run that wrote under 1 % of the
// samples it was due says so first, plainly.
void reached_head(const OffSetting& off, char* head, size_t size) {
    char set_text[24];
    char reached_text[24];
    // In the screen's digits, four only where the setting has them: the
    // reached frequency beside it has three.
    shown_frequency_text(shown_frequency(off.frequency, false), set_text, sizeof set_text);
    frequency_text(off.reached_hz, reached_text, sizeof reached_text);
    const double share = off.reached_hz / set_hz(off);
    const char* timing = off.timing == TIMING_CLASSIC ? "classic timing: " : "";
    if (share < FEW_SAMPLES_SHARE) {
        std::snprintf(head, size,
                      "%sat %s only %.2g%% of the samples went out (the signal ran at %s)", timing,
                      set_text, share * 100.0, reached_text);
    } else {
        std::snprintf(head, size, "%sat %s the signal ran at %s", timing, set_text, reached_text);
    }
}

void off_setting_line(const OffSetting& off, char* line, size_t size) {
    char head[SIGNAL_REPORT_LINE_BYTES];
    reached_head(off, head, sizeof head);
    if (off.timing == TIMING_CLASSIC) {
        std::snprintf(line, size, "%s", head);
    } else if (off.late_share >= LATE_SHARE_OF_A_SLOW_PORT) {
        char write_text[24];
        char due_text[24];
        duration_text(1e6 / (off.reached_hz * off.sample_count), write_text, sizeof write_text);
        duration_text(1e6 / (set_hz(off) * off.sample_count), due_text, sizeof due_text);
        std::snprintf(line, size, "%s: the port took %s a write, and a sample is due every %s",
                      head, write_text, due_text);
    } else {
        std::snprintf(line, size, "%s: %.0f%% of its samples went out late", head,
                      off.late_share * 100.0);
    }
}

// A run whose stops took more than the limit of it, kept for the average the
// signal had over its whole time.
void note_stopped_run(const OutputRun& run) {
    StoppedRuns& stopped = signal_report.stopped_runs;
    const double seconds = static_cast<double>(run.duration_ns) / NANOSECONDS_PER_SECOND;
    const double set_periods = frequency_hz(run.frequency) * seconds;
    if (set_periods <= 0.0) {
        return;
    }
    const bool same = stopped.count == 0 || same_frequency(stopped.frequency, run.frequency);
    stopped.one_setting = same && (stopped.count == 0 || stopped.one_setting);
    stopped.frequency = run.frequency;
    const double periods = static_cast<double>(run.samples) / run.sample_count;
    stopped.share_seconds += periods / set_periods * seconds;
    stopped.seconds += seconds;
    ++stopped.count;
}

// ": on average 10.1 kHz" for one setting, ": on average at 51% of the set
// frequency" for several; empty where no run stood still for long enough.
void stopped_average_text(char* text, size_t size) {
    const StoppedRuns& stopped = signal_report.stopped_runs;
    text[0] = '\0';
    if (stopped.count == 0 || stopped.seconds <= 0.0) {
        return;
    }
    const double share = stopped.share_seconds / stopped.seconds;
    if (stopped.one_setting) {
        char average[24];
        frequency_text(share * frequency_hz(stopped.frequency), average, sizeof average);
        std::snprintf(text, size, ": on average %s", average);
    } else {
        std::snprintf(text, size, ": on average at %.0f%% of the set frequency", share * 100.0);
    }
}

void stops_line(char* line, size_t size) {
    char lasting[24];
    const double seconds = static_cast<double>(signal_report.stopped_ns) / NANOSECONDS_PER_SECOND;
    if (seconds >= 0.0995) {
        std::snprintf(lasting, sizeof lasting, "%.1f s", seconds);
    } else {
        std::snprintf(lasting, sizeof lasting, "%.0f ms", seconds * 1e3);
    }
    char average[64];
    stopped_average_text(average, sizeof average);
    if (signal_report.stops == 1) {
        std::snprintf(line, size,
                      "the signal stopped once for %s%s (the process was stopped or not "
                      "scheduled)",
                      lasting, average);
    } else {
        std::snprintf(line, size,
                      "the signal stopped %u times for %s in all%s (the process was stopped or "
                      "not scheduled)",
                      static_cast<unsigned>(signal_report.stops), lasting, average);
    }
}

// Runs that went on with the signal before them add up to one stretch, judged
// as one signal when a new one starts or the report is asked for.
OutputRun stretch;
bool stretch_open = false;

void judge_stretch(const OutputRun& run) {
    if (run.timing == TIMING_EXACT && run.duration_ns >= MEASURED_RUN_NS && run.sample_count != 0 &&
        static_cast<double>(run.stopped_ns) >
            STOPPED_SHARE_LIMIT * static_cast<double>(run.duration_ns)) {
        note_stopped_run(run);
    }
    const int64_t running_ns = run.duration_ns - run.stopped_ns;
    if (running_ns < MEASURED_RUN_NS || run.samples == 0 || run.sample_count == 0) {
        return;
    }
    OffSetting off{run.timing, run.frequency, run.sample_count, 0.0, 0.0, 0.0};
    off.reached_hz = static_cast<double>(run.samples) * NANOSECONDS_PER_SECOND /
                     static_cast<double>(running_ns) / run.sample_count;
    off.error = std::fabs(off.reached_hz - set_hz(off)) / set_hz(off);
    off.late_share = static_cast<double>(run.late) / static_cast<double>(run.samples);
    if (off.error > OFF_LIMIT) {
        remember(off);
    }
}

}  // namespace

void clear_signal_report() {
    signal_report = SignalReport{};
    stretch_open = false;
}

void close_signal_stretch() {
    if (stretch_open) {
        judge_stretch(stretch);
        stretch_open = false;
    }
}

void note_output_run(const OutputRun& run) {
    signal_report.stops += run.stops;
    signal_report.stopped_ns += run.stopped_ns;
    if (run.continues && stretch_open) {
        stretch.samples += run.samples;
        stretch.duration_ns += run.duration_ns;
        stretch.late += run.late;
        stretch.stopped_ns += run.stopped_ns;
        return;
    }
    close_signal_stretch();
    stretch = run;
    stretch_open = true;
}

void add_signal_stops(uint32_t stops, int64_t stopped_ns) {
    signal_report.stops += stops;
    signal_report.stopped_ns += stopped_ns;
}

bool signal_report_line(int index, char* line, size_t size) {
    if (index == 0) {
        close_signal_stretch();
    }
    if (index < signal_report.off_count) {
        off_setting_line(signal_report.worst[index], line, size);
        return true;
    }
    if (index == signal_report.off_count && signal_report.stops > 0) {
        stops_line(line, size);
        return true;
    }
    return false;
}
