// A sweep as a script asks for it, recorded at 1 MHz: the frequency averaged
// over windows of 10 ms or 8 periods, whichever is longer, within 0.1 % of
// the ideal f(t) in every window (the phase its integral: no jump), and the
// exit report naming the sweep and its time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "e2e/wav_file.h"
#include "ladder/wav_chunks.h"
#include "output/sweep_output.h"

namespace {

struct SweepCase {
    const char* option;
    SweepSetting sweep;
    const char* seconds;  // --for
    const char* marker;   // where the recording marks the sweep's start
};

// The square's rising edges in seconds from the first write (the sweep's start).
std::vector<double> rising_edges(const WavChunks& wav) {
    size_t start = 0;
    while (start < wav.samples.size() && wav.samples[start] == 0) {
        ++start;
    }
    std::vector<double> edges;
    for (size_t k = start + 1; k < wav.samples.size(); ++k) {
        if (wav.samples[k - 1] < 128 && wav.samples[k] >= 128) {
            edges.push_back(static_cast<double>(k - start) / wav.rate);
        }
    }
    return edges;
}

// The worst share by which a window's edges count off the ideal integral.
double worst_window_error(const std::vector<double>& edges, const SweepSetting& sweep) {
    const double total = sweep.time_ms / 1000.0;
    const auto cycles = [&](double t) { return sweep_cycles(sweep, std::fmod(t, total)); };
    double worst = 0;
    for (size_t first = 0, last = 0; last + 1 < edges.size(); first = last) {
        for (last = first;
             last + 1 < edges.size() && (edges[last] - edges[first] < 0.010 || last - first < 8);) {
            ++last;
        }
        if (std::fmod(edges[first], total) > std::fmod(edges[last], total) ||
            edges[last] >= total) {
            break;  // a window across the start of the next pass, or past the first
        }
        const double measured = static_cast<double>(last - first);
        const double ideal = cycles(edges[last]) - cycles(edges[first]);
        worst = std::max(worst, std::fabs(measured / ideal - 1));
    }
    return worst;
}

TEST(SweepRecording, EveryWindowWithinATenthOfAPercentOfTheIdeal) {
    const SweepCase cases[] = {
        {"20:20k:10:log",
         {1, 1, 2000, 2000000, 10000},
         "10s",
         "start sweep 20 Hz to 20000 Hz, logarithmic, over 10 s, square"},
        {"5k:1k:0.5",
         {1, 0, 500000, 100000, 500},
         "1s",
         "start sweep 5000 Hz to 1000 Hz, linear, over 0.5 s, square"},
    };
    char pattern[] = "/tmp/lptgen-sweep-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    for (const SweepCase& c : cases) {
        const std::string recording = directory + "/sweep.wav";
        const std::string output = command_output(
            "LPTGEN_WAV_RATE=1000000 LPTGEN_PORT='wav:" + recording +
            "' setsid -w " LPTGEN_BINARY " --no-screen --instrument --waveform square --sweep " +
            c.option + " --for " + c.seconds + " </dev/null 2>&1; echo status $?");
        EXPECT_NE(output.find("lptgen: the sweep "), std::string::npos) << output;
        EXPECT_NE(output.find("status 0"), std::string::npos) << output;
        ASSERT_TRUE(wav_matches_file(recording));
        const WavChunks wav = read_wav_chunks(recording);
        ASSERT_EQ(wav.cues.size(), 2u) << "one sweep: its start and its stop";
        EXPECT_EQ(wav.cues[0].label, c.marker);
        const std::vector<double> edges = rising_edges(wav);
        ASSERT_GT(edges.size(), 100u) << c.option;
        EXPECT_LT(worst_window_error(edges, c.sweep), 0.001) << c.option;
    }
    std::filesystem::remove_all(directory);
}

}  // namespace
