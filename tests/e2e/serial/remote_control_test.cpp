// SCPI over TCP end to end: the program without a screen, listening on
// loopback, worked by clients as lab software works a bench generator. What
// they set reaches the recording; what is wrong goes into the error queue and
// the next line is served; a fifth client is turned away; and clients that
// send byte by byte, stop reading or flood hold up no other client and leave
// the signal as it was.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_output.h"
#include "e2e/remote_session.h"
#include "e2e/wav_file.h"
#include "ladder/wav_chunks.h"

namespace {

using namespace std::chrono_literals;
using remote::Client;
using remote::Session;

// Where a square's rising edges are, in samples, from the first write on (the
// port holds 0 until then).
std::vector<size_t> rising_edges(const std::vector<uint8_t>& samples) {
    std::vector<size_t> edges;
    for (size_t k = 1; k < samples.size(); ++k) {
        if (samples[k - 1] < 128 && samples[k] >= 128 && samples[k - 1] != 0) {
            edges.push_back(k);
        }
    }
    return edges;
}

std::vector<size_t> rising_edge_intervals(const std::vector<uint8_t>& samples) {
    const std::vector<size_t> edges = rising_edges(samples);
    std::vector<size_t> intervals;
    for (size_t k = 1; k < edges.size(); ++k) {
        intervals.push_back(edges[k] - edges[k - 1]);
    }
    return intervals;
}

TEST(RemoteControl, WhatAClientSetsIsWhatItReadsAndWhatSounds) {
    Session session;
    ASSERT_TRUE(session.start({}));
    Client client;
    session.connect(client);
    EXPECT_EQ(client.ask("*IDN?"), "lptgen,R-2R ladder generator,0," LPTGEN_VERSION);
    EXPECT_EQ(client.ask("OUTP?"), "0");  // off until a client starts it
    client.send_text("*RST;*CLS\r\nSOURce1:FREQuency 500;:FUNCtion SQUare;:OUTPut1 ON\r\n");
    EXPECT_EQ(client.ask("freq?;func?;outp?"), "+5.00000000000000E+02;SQU;1");
    EXPECT_EQ(client.ask("SYST:ERR?"), "+0,\"No error\"");
    std::this_thread::sleep_for(500ms);  // what the recording is judged by
    EXPECT_EQ(client.ask("*OPC?"), "1");
    EXPECT_EQ(session.stop(), 0);
    ASSERT_TRUE(wav_matches_file(session.recording()));
    const std::vector<size_t> intervals =
        rising_edge_intervals(read_wav_chunks(session.recording()).samples);
    ASSERT_GT(intervals.size(), 200u);
    for (size_t interval : intervals) {
        EXPECT_NEAR(static_cast<double>(interval), 192000.0 / 500, 1.0);
    }
}

TEST(RemoteControl, BadInputIsAnErrorAndTheNextLineIsServed) {
    Session session;
    ASSERT_TRUE(session.start({}));
    Client client;
    session.connect(client);
    struct Case {
        std::string line;
        const char* error;
    };
    const Case cases[] = {
        {std::string(5000, 'A'), "-100,\"Command error\""},
        {"FREQ 1234", "-221,\"Settings conflict\""},
        {"VOLT -10", "-221,\"Settings conflict\""},
        {"FREQ 9", "-222,\"Data out of range\""},
        {std::string("FREQ \0\xff", 7), "-102,\"Syntax error\""},
        {"FUNC NOIS", "-221,\"Settings conflict\""},
        {"DISP:TEXT 'hello'", "-113,\"Undefined header\""},
        {"MMEM:LOAD:STAT 'x'", "-113,\"Undefined header\""},
        {"SYST:COMM:LAN:IP '1.2.3.4'", "-113,\"Undefined header\""},
    };
    for (const Case& c : cases) {
        client.send_text(c.line + "\n");
        EXPECT_EQ(client.ask("SYST:ERR?"), c.error) << c.line.substr(0, 40);
        EXPECT_EQ(client.ask("SYST:ERR?"), "+0,\"No error\"");
    }
    EXPECT_EQ(client.ask("FREQ?"), "+1.00000000000000E+03");
    EXPECT_EQ(session.stop(), 0);
}

TEST(RemoteControl, FourClientsAreServedAndAFifthIsTurnedAway) {
    Session session;
    ASSERT_TRUE(session.start({}));
    Client clients[5];
    for (int k = 0; k < 4; ++k) {
        session.connect(clients[k]);
        EXPECT_EQ(clients[k].ask("*OPC?"), "1") << k;
    }
    session.connect(clients[4]);
    EXPECT_TRUE(clients[4].closed_by_peer(3000ms));
    close(clients[0].fd);
    clients[0].fd = -1;
    Client again;
    for (auto deadline = remote::Clock::now() + 3s; remote::Clock::now() < deadline;) {
        session.connect(again);  // the slot is free once the program has seen the close
        if (!again.closed_by_peer(100ms)) {
            break;
        }
        close(again.fd);
    }
    EXPECT_EQ(again.ask("*OPC?"), "1");
    EXPECT_EQ(session.stop(), 0);
}

// One client trickles a line byte by byte, one floods queries and reads
// nothing, one floods changes and bad lines; the fourth is answered at once
// all the while, and the signal has every period in its place.
TEST(RemoteControl, SlowAndFloodingClientsHoldUpNoOneAndTheSignalGoesOn) {
    Session session;
    ASSERT_TRUE(session.start({"--start", "--waveform", "square"}));
    Client trickle;
    Client silent;
    Client flood;
    Client prompt;
    for (Client* client : {&trickle, &silent, &flood, &prompt}) {
        session.connect(*client);
        ASSERT_GE(client->fd, 0);
    }
    fcntl(silent.fd, F_SETFL, O_NONBLOCK);
    fcntl(flood.fd, F_SETFL, O_NONBLOCK);
    std::string queries_line;
    for (int k = 0; k < 4000; ++k) {
        queries_line += "FREQ?;*IDN?\n";
    }
    std::string flood_lines;
    for (int k = 0; k < 200; ++k) {
        flood_lines += "FREQ 1000;FUNC SQU;BOGUS;VOLT 3V\n";
    }
    const std::string trickled = "FREQ?;FUNC?\n";
    size_t trickled_at = 0;
    const auto end = remote::Clock::now() + 1500ms;
    int answered = 0;
    while (remote::Clock::now() < end) {
        silent.send_text(queries_line);  // until the socket is full: never read
        flood.send_text(flood_lines);
        char ignored[65536];
        while (recv(flood.fd, ignored, sizeof ignored, MSG_DONTWAIT) > 0) {
        }
        if (trickled_at < trickled.size()) {
            trickle.send_text(trickled.substr(trickled_at++, 1));
        }
        const auto asked = remote::Clock::now();
        EXPECT_EQ(prompt.ask("FREQ?"), "+1.00000000000000E+03");
        EXPECT_LT(remote::Clock::now() - asked, 200ms);
        ++answered;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(trickle.read_line(), "+1.00000000000000E+03;SQU");
    EXPECT_GT(answered, 20);
    EXPECT_EQ(session.stop(), 0);
    ASSERT_TRUE(wav_matches_file(session.recording()));
    const std::vector<size_t> intervals =
        rising_edge_intervals(read_wav_chunks(session.recording()).samples);
    ASSERT_GT(intervals.size(), 1000u);
    size_t off = 0;
    for (size_t interval : intervals) {
        off += interval < 191 || interval > 193 ? 1 : 0;
    }
    EXPECT_EQ(off, 0u) << "of " << intervals.size() << " periods";
}

}  // namespace

namespace {

// Debian's own Python, where its PyMeasure and PyVISA packages are.
constexpr const char* DEBIAN_PYTHON = "/usr/bin/python3";

bool pymeasure_installed() {
    return std::system(
               (std::string(DEBIAN_PYTHON) + " -c 'import pymeasure, pyvisa_py' >/dev/null 2>&1")
                   .c_str()) == 0;
}

// The AC RMS of a stretch of codes: around its mean.
double ac_rms(const std::vector<uint8_t>& codes) {
    double mean = 0;
    for (uint8_t code : codes) {
        mean += code;
    }
    mean /= static_cast<double>(codes.size());
    double sum = 0;
    for (uint8_t code : codes) {
        sum += (code - mean) * (code - mean);
    }
    return std::sqrt(sum / static_cast<double>(codes.size()));
}

TEST(RemoteControl, PyMeasuresGeneratorDriverWorksIt) {
    if (!pymeasure_installed()) {
        GTEST_SKIP() << "PyMeasure and PyVISA-py are not installed (make test installs them)";
    }
    Session session;
    ASSERT_TRUE(session.start({"--instrument"}));
    // Its warnings (a release's notes on the driver) go apart: stdout says what failed.
    const std::string errors = session.recording() + ".stderr";
    const std::string answer = command_output(
        std::string(DEBIAN_PYTHON) + " " LPTGEN_SOURCE_DIR "/tests/e2e/pymeasure_client.py " +
        std::to_string(session.port()) + " 2>'" + errors + "'");
    EXPECT_EQ(answer, "ok\n") << command_output("cat '" + errors + "'");
    EXPECT_EQ(session.stop(), 0);
    ASSERT_TRUE(wav_matches_file(session.recording()));
    // The first 0.4 s after the output went on: the 440 Hz square at full swing;
    // the half second after VOLT -10: 10 dB under it; and last, after a pause
    // with the output off and one with it armed for the bus trigger, nothing
    // but the trigger's burst of five periods: one pause, not two. Armed, the
    // port holds the burst's sample 0 at -20 dBm (the square's low half, so no
    // rising edge), which the burst starts from and ends on.
    const WavChunks wav = read_wav_chunks(session.recording());
    const std::vector<uint8_t>& samples = wav.samples;
    size_t start = 0;
    while (start < samples.size() && samples[start] == 0) {
        ++start;
    }
    const auto part = [&](double from_s, double to_s) {
        const auto at = [&](double s) {
            return samples.begin() +
                   static_cast<std::ptrdiff_t>(start + static_cast<size_t>(s * 192000));
        };
        return std::vector<uint8_t>(at(from_s), at(to_s));
    };
    ASSERT_GT(samples.size(), start + 192000);
    const std::vector<size_t> intervals = rising_edge_intervals(part(0, 0.4));
    ASSERT_GT(intervals.size(), 150u);
    for (size_t interval : intervals) {
        EXPECT_NEAR(static_cast<double>(interval), 192000.0 / 440, 1.0);
    }
    EXPECT_NEAR(20 * std::log10(ac_rms(part(0.6, 0.95)) / ac_rms(part(0.05, 0.45))), -10.0, 0.5);
    const std::vector<size_t> edges = rising_edges(samples);
    size_t pauses = 0;
    size_t burst = 0;  // the first edge after the last pause
    for (size_t k = 1; k < edges.size(); ++k) {
        if (edges[k] - edges[k - 1] > 192000 / 10) {
            ++pauses;
            burst = k;
        }
    }
    EXPECT_EQ(pauses, 1u);
    ASSERT_GT(burst, 0u);
    EXPECT_GE(edges.size() - burst, 4u) << "edges in the burst";
    EXPECT_LE(edges.back() - edges[burst], 5 * 192000 / 440 + 4) << "the burst's edges' span";
    ASSERT_GT(edges[burst], 192000u / 5);
    const uint8_t held = samples.back();
    for (size_t k = edges[burst] - 192000 / 5; k < edges[burst] - 2; ++k) {
        ASSERT_EQ(samples[k], held)
            << (edges[burst] - k) << " samples before the burst's first edge";
    }
    // The wave's stop marker is on its own last write, not on the held code.
    ASSERT_GE(wav.cues.size(), 4u);
    const WavCue& wave_stop = wav.cues[wav.cues.size() - 3];
    EXPECT_EQ(wave_stop.label, "stop");
    EXPECT_LE(wave_stop.position, edges[burst - 1] + 192000 / 440);
}

}  // namespace
