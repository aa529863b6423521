// What the signal really was: every output run's samples and length, kept
// where they show the signal was not what the screen said, for the exit report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/sample_timing.h"
#include "settings/frequency_setting.h"

// One output run, measured by one clock read at each end of its loop.
struct OutputRun {
    SampleTiming timing;
    FrequencySetting frequency;
    uint16_t sample_count;
    uint64_t samples = 0;     // samples written
    int64_t duration_ns = 0;  // from the first write to the end of the loop
    uint64_t late = 0;        // exact timing: samples whose deadline had passed
    uint32_t stops = 0;       // exact timing: times the loop stood still and started afresh
    int64_t stopped_ns = 0;   // exact timing: how long it stood still in them
    bool continues = false;   // exact timing: it went on with the signal of the run before
};

// A setting at which a run was off, by its worst run.
struct OffSetting {
    SampleTiming timing;
    FrequencySetting frequency;
    uint16_t sample_count;
    double reached_hz;
    double error;       // |reached - set| / set
    double late_share;  // exact timing: late samples / samples
};

inline constexpr int REPORTED_SETTINGS = 3;
inline constexpr double OFF_LIMIT = 0.005;             // more than 0.5 % from the set frequency
inline constexpr int64_t MEASURED_RUN_NS = 100000000;  // runs shorter than 0.1 s are not judged

inline constexpr double STOPPED_SHARE_LIMIT = 0.01;  // stops over 1 % of a run: its average said

// The runs whose stops took more than STOPPED_SHARE_LIMIT of them: the share of
// the set frequency the signal had over each one's whole time, stops included,
// weighted by that time.
struct StoppedRuns {
    int count;
    double share_seconds;  // sum of share x seconds
    double seconds;
    FrequencySetting frequency;  // the setting, while every one of them had the same
    bool one_setting;
};

struct SignalReport {
    OffSetting worst[REPORTED_SETTINGS];  // one per setting, worst first
    int off_count;
    uint32_t stops;
    int64_t stopped_ns;
    StoppedRuns stopped_runs;
};

extern SignalReport signal_report;

void clear_signal_report();

// Judges a finished run: time the loop stood still does not count as signal.
// A run that goes on with the signal of the one before adds to its stretch,
// judged as one when the next signal starts or the first line is asked for.
void note_output_run(const OutputRun& run);
void close_signal_stretch();
// Stops the loop could not see (a device whose clock stood still with the
// process): counted with its own.
void add_signal_stops(uint32_t stops, int64_t stopped_ns);

inline constexpr size_t SIGNAL_REPORT_LINE_BYTES = 192;

// Line number index (0 first) of the exit report, without the program's name:
// the off settings worst first, then the stops. False past the last line.
// Asking for line 0 judges the stretch still open.
bool signal_report_line(int index, char* line, size_t size);
