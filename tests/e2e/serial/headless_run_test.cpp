// A run without a screen, as a script starts it: no terminal anywhere (a new
// session, standard input from /dev/null), the start settings from the command
// line, one line on standard error, and the run ended by --for on the device's
// clock or by a signal, each as Alt-X ends it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "command_output.h"
#include "e2e/wav_file.h"
#include "ladder/wav_chunks.h"

namespace {

class HeadlessRun : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/lptgen-headless-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // The script's lines after a cd to the directory; its status is echoed last.
    std::string run_script(const std::string& lines) {
        const std::string path = directory_ + "/run.sh";
        std::ofstream(path) << "cd '" << directory_ << "' || exit 9\n" << lines << "\necho $?\n";
        return command_output("setsid -w sh '" + path + "' </dev/null 2>'" + directory_ +
                              "/stderr'");
    }
    std::string standard_error() const {
        std::ifstream file(directory_ + "/stderr");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::string recording() const { return directory_ + "/x.wav"; }

    std::string directory_;
};

// The samples from the first write on: the port holds 0 until then.
size_t first_write(const std::vector<uint8_t>& samples) {
    size_t k = 0;
    while (k < samples.size() && samples[k] == 0) {
        ++k;
    }
    return k;
}

TEST_F(HeadlessRun, ASquareForTwoSecondsFromAScriptWithNoTerminal) {
    const std::string status =
        run_script("LPTGEN_PORT=wav:x.wav " LPTGEN_BINARY
                   " --no-screen --frequency 440 --waveform square --start --for 2s");
    EXPECT_EQ(status, "0\n") << standard_error();
    EXPECT_EQ(standard_error(), "lptgen: 0x378 recording to x.wav: 440 Hz square, for 2 s\n");
    ASSERT_TRUE(wav_matches_file(recording()));
    const WavChunks wav = read_wav_chunks(recording());
    const size_t start = first_write(wav.samples);
    const double seconds = static_cast<double>(wav.samples.size() - start) / wav.rate;
    EXPECT_NEAR(seconds, 2.0, 0.010);
    // The rising edges of the square, from the first to the last.
    const uint8_t middle = 128;
    size_t first_edge = 0;
    size_t last_edge = 0;
    int edges = 0;
    for (size_t k = start + 1; k < wav.samples.size(); ++k) {
        if (wav.samples[k - 1] < middle && wav.samples[k] >= middle) {
            first_edge = edges++ == 0 ? k : first_edge;
            last_edge = k;
        }
    }
    ASSERT_GT(edges, 800);
    const double hertz =
        (edges - 1) * static_cast<double>(wav.rate) / static_cast<double>(last_edge - first_edge);
    EXPECT_NEAR(hertz, 440.0, 0.44);
}

TEST_F(HeadlessRun, ASignalEndsItAsAltXDoesWithTheRecordingFinished) {
    for (const char* signal : {"INT", "TERM", "HUP"}) {
        const std::string status = run_script("LPTGEN_PORT=wav:x.wav " LPTGEN_BINARY
                                              " --no-screen & program=$!\n"
                                              "until [ -s x.wav ]; do sleep 0.05; done; sleep 0.3\n"
                                              "kill -" +
                                              std::string(signal) + " $program; wait $program");
        EXPECT_EQ(status, "0\n") << signal << ": " << standard_error();
        EXPECT_EQ(standard_error(),
                  "lptgen: 0x378 recording to x.wav: 1.00 kHz sine until stopped (Ctrl-C, "
                  "SIGTERM)\n");
        EXPECT_TRUE(wav_matches_file(recording())) << signal;
        EXPECT_GT(read_wav_chunks(recording()).samples.size(), 192000u / 4) << signal;
    }
}

// Refused as with the screen: status 2, the one line, no file made.
TEST_F(HeadlessRun, WhatADeviceRefusesIsRefusedBeforeTheRun) {
    const std::string status =
        run_script("LPTGEN_PORT=wav:/no/such/dir/x.wav " LPTGEN_BINARY " --no-screen --for 1s");
    EXPECT_EQ(status, "2\n");
    const std::string error = standard_error();
    EXPECT_NE(error.find("cannot create the file"), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1);
}

}  // namespace
