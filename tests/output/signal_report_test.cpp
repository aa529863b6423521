// The exit report: which runs were off, how each is worded, and what it leaves out.
#include "output/signal_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings.h"

namespace {

constexpr int64_t SECOND = NANOSECONDS_PER_SECOND;

// A run at a setting that reached hertz over seconds of signal.
OutputRun run_at(SampleTiming timing, int16_t value, int16_t range, double hertz, double seconds) {
    const uint16_t samples = range == RANGE_X10K    ? 16
                             : range == RANGE_X1KHZ ? 32
                             : range == RANGE_X100  ? 128
                                                    : 256;
    OutputRun run{.timing = timing, .frequency = {value, range, 0}, .sample_count = samples};
    run.duration_ns = static_cast<int64_t>(seconds * 1e9);
    run.samples = static_cast<uint64_t>(hertz * samples * seconds + 0.5);
    return run;
}

std::vector<std::string> report_lines() {
    std::vector<std::string> lines;
    char line[SIGNAL_REPORT_LINE_BYTES];
    for (int index = 0; signal_report_line(index, line, sizeof line); ++index) {
        lines.emplace_back(line);
    }
    return lines;
}

class SignalReportTest : public testing::Test {
  protected:
    void SetUp() override { clear_signal_report(); }
    void TearDown() override { clear_signal_report(); }
};

TEST_F(SignalReportTest, NothingWhenEveryRunWasWithinHalfAPerCentOrTooShortToJudge) {
    note_output_run(run_at(TIMING_EXACT, 10, RANGE_X1KHZ, 1000.0, 5.0));
    note_output_run(run_at(TIMING_EXACT, 20, RANGE_X10K, 20099.0, 1.0));   // +0.495 %
    note_output_run(run_at(TIMING_CLASSIC, 10, RANGE_X1KHZ, 995.1, 1.0));  // -0.49 %
    note_output_run(run_at(TIMING_CLASSIC, 10, RANGE_X1KHZ, 2000.0, 0.099));
    note_output_run(run_at(TIMING_EXACT, 6, RANGE_X10HZ, 6.0, 0.1));  // 153.6 samples: rounds
    EXPECT_EQ(report_lines(), std::vector<std::string>{});
}

// A run of a year (and a stop of days in it) is judged as a short one is.
TEST_F(SignalReportTest, ARunOfAYearIsJudgedAsAnyOther) {
    const double year = 365.0 * 24 * 3600;
    note_output_run(run_at(TIMING_EXACT, 20, RANGE_X10K, 20000.0, year));
    EXPECT_EQ(report_lines(), std::vector<std::string>{});
    // 20 days of it stopped: the other 345 at the set frequency.
    OutputRun stopped = run_at(TIMING_EXACT, 20, RANGE_X10K, 20000.0 * 345 / 365, year);
    stopped.stops = 1;
    stopped.stopped_ns = 20LL * 24 * 3600 * SECOND;
    note_output_run(stopped);
    ASSERT_EQ(report_lines().size(), 1u);
    EXPECT_EQ(report_lines()[0],
              "the signal stopped once for 1728000.0 s: on average 18.9 kHz (the process was "
              "stopped or not scheduled)");
}

TEST_F(SignalReportTest, WordsASlowPortAClassicRunAndAFewLateSamples) {
    OutputRun slow = run_at(TIMING_EXACT, 20, RANGE_X10K, 13100.0, 2.0);
    slow.late = slow.samples;
    note_output_run(slow);
    note_output_run(run_at(TIMING_CLASSIC, 10, RANGE_X1KHZ, 1260.0, 1.0));
    OutputRun busy = run_at(TIMING_EXACT, 95, RANGE_X100, 940.0, 1.0);
    busy.late = busy.samples / 8;
    note_output_run(busy);
    const std::vector<std::string> expected = {
        "at 20.0 kHz the signal ran at 13.1 kHz: the port took 4.8 us a write, and a sample is "
        "due every 3.1 us",
        "classic timing: at 1.00 kHz the signal ran at 1.26 kHz",
        "at 950 Hz the signal ran at 940 Hz: 12% of its samples went out late",
    };
    EXPECT_EQ(report_lines(), expected);
}

// 24 ms a write (QEMU's port on IRQ 5): a few dozen samples in a second, said
// plainly, with the write time in the unit that reads.
TEST_F(SignalReportTest, ARunThatWroteUnderOnePerCentSaysSoFirst) {
    OutputRun crawling = run_at(TIMING_EXACT, 10, RANGE_X1KHZ, 1.0 / (32 * 0.024), 1.0);
    crawling.late = crawling.samples;
    note_output_run(crawling);
    note_output_run(run_at(TIMING_CLASSIC, 20, RANGE_X10K, 150.0, 1.0));
    const std::vector<std::string> expected = {
        "at 1.00 kHz only 0.13% of the samples went out (the signal ran at 1.31 Hz): the port "
        "took 23.8 ms a write, and a sample is due every 31.2 us",
        "classic timing: at 20.0 kHz only 0.75% of the samples went out (the signal ran at 150 "
        "Hz)",
    };
    EXPECT_EQ(report_lines(), expected);
}

TEST_F(SignalReportTest, AtMostThreeSettingsEachByItsWorstRunWorstFirst) {
    // Errors: 1 kHz 10 % then 30 %, 2 kHz 20 %, 5 kHz 5 %, 100 Hz 40 %, 10 Hz 1 %.
    note_output_run(run_at(TIMING_CLASSIC, 10, RANGE_X1KHZ, 1100.0, 1.0));
    note_output_run(run_at(TIMING_CLASSIC, 20, RANGE_X1KHZ, 2400.0, 1.0));
    note_output_run(run_at(TIMING_CLASSIC, 50, RANGE_X1KHZ, 5250.0, 1.0));
    note_output_run(run_at(TIMING_CLASSIC, 10, RANGE_X1KHZ, 1300.0, 1.0));
    note_output_run(run_at(TIMING_CLASSIC, 10, RANGE_X100, 140.0, 1.0));
    note_output_run(run_at(TIMING_CLASSIC, 10, RANGE_X10HZ, 10.1, 1.0));
    note_output_run(run_at(TIMING_CLASSIC, 10, RANGE_X1KHZ, 1050.0, 1.0));  // better: kept out
    const std::vector<std::string> expected = {
        "classic timing: at 100 Hz the signal ran at 140 Hz",
        "classic timing: at 1.00 kHz the signal ran at 1.30 kHz",
        "classic timing: at 2.00 kHz the signal ran at 2.40 kHz",
    };
    EXPECT_EQ(report_lines(), expected);
}

TEST_F(SignalReportTest, StopsAreNamedAndTheirTimeIsNotCountedAsSignal) {
    // 20.5 s of a 25 s run stood still: the 4.5 s of signal were at 10.0 kHz.
    OutputRun stopped = run_at(TIMING_EXACT, 10, RANGE_X10K, 10000.0, 4.5);
    stopped.duration_ns += 20500000000;
    stopped.stops = 2;
    stopped.stopped_ns = 20500000000;
    note_output_run(stopped);
    OutputRun once = run_at(TIMING_EXACT, 10, RANGE_X1KHZ, 1000.0, 0.05);  // too short to judge
    once.stops = 1;
    once.stopped_ns = 2 * SECOND / 1000;
    note_output_run(once);
    EXPECT_EQ(report_lines(), std::vector<std::string>{
                                  "the signal stopped 3 times for 20.5 s in all: on average 1.80 "
                                  "kHz (the process was stopped or not scheduled)"});
    clear_signal_report();
    note_output_run(once);
    EXPECT_EQ(report_lines(),
              std::vector<std::string>{
                  "the signal stopped once for 2 ms (the process was stopped or not scheduled)"});
}

TEST_F(SignalReportTest, TheStopsComeAfterTheSettings) {
    OutputRun slow = run_at(TIMING_EXACT, 10, RANGE_X10K, 6000.0, 1.0);
    slow.late = slow.samples;
    slow.stops = 1;
    slow.stopped_ns = 3 * SECOND;
    slow.duration_ns += slow.stopped_ns;
    note_output_run(slow);
    const std::vector<std::string> expected = {
        "at 10.0 kHz the signal ran at 6.00 kHz: the port took 10.4 us a write, and a sample is "
        "due every 6.2 us",
        "the signal stopped once for 3.0 s: on average 1.50 kHz (the process was stopped or not "
        "scheduled)",
    };
    EXPECT_EQ(report_lines(), expected);
}

// A CPU shared with another program: 600 stops took half of 5 s at 20.0 kHz.
// The report says what the signal had on average over the runs whose stops
// took more than 1 % of them; a few short stops add no average.
TEST_F(SignalReportTest, ManyStopsGiveTheAverageTheSignalHad) {
    const auto stopped_run = [](int16_t value, int16_t range, double hertz, double running,
                                double stopped, uint32_t stops) {
        OutputRun run = run_at(TIMING_EXACT, value, range, hertz, running);
        run.stopped_ns = static_cast<int64_t>(stopped * 1e9);
        run.duration_ns += run.stopped_ns;
        run.stops = stops;
        return run;
    };
    note_output_run(stopped_run(20, RANGE_X10K, 20000.0, 2.53, 2.47, 600));
    EXPECT_EQ(report_lines(), std::vector<std::string>{
                                  "the signal stopped 600 times for 2.5 s in all: on average 10.1 "
                                  "kHz (the process was stopped or not scheduled)"});
    clear_signal_report();
    note_output_run(stopped_run(20, RANGE_X10K, 20000.0, 5.0, 0.04, 8));  // 0.8 %: no average
    EXPECT_EQ(report_lines(),
              std::vector<std::string>{"the signal stopped 8 times for 40 ms in all (the process "
                                       "was stopped or not scheduled)"});
    note_output_run(stopped_run(10, RANGE_X1KHZ, 1000.0, 1.0, 1.0, 100));
    note_output_run(stopped_run(20, RANGE_X10K, 20000.0, 1.0, 3.0, 500));
    EXPECT_EQ(report_lines(), std::vector<std::string>{
                                  "the signal stopped 608 times for 4.0 s in all: on average at "
                                  "33% of the set frequency (the process was stopped or not "
                                  "scheduled)"});
}

}  // namespace
