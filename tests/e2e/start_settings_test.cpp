// The start settings and the remote socket with the screen: --start opens on
// the main screen with the output on, --for ends the program by itself as
// Alt-X does, and a remote client's commands show on the screen within a frame.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/e2e_session.h"
#include "e2e/remote_session.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;

TEST(StartSettings, StartAndForOpenTheMainScreenAndEndTheRunByThemselves) {
    TmuxDriver tmux(test_name());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(tmux.start(
        std::string(LPTGEN_BINARY) + " --start --frequency 440 --waveform square --for 1500ms",
        quiet_environment()));
    ASSERT_TRUE(tmux.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux.capture();
    EXPECT_TRUE(tmux.wait_for_text("4 4 0", DEADLINE)) << tmux.capture();
    EXPECT_TRUE(tmux.wait_for_text("S q u a r e", DEADLINE)) << tmux.capture();
    EXPECT_TRUE(tmux.wait_for_text(" Stop ", DEADLINE)) << tmux.capture();
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
    EXPECT_EQ(tmux.modes_after(), tmux.modes_before());
}

TEST(StartSettings, ARemoteCommandShowsOnTheScreen) {
    TmuxDriver tmux(test_name());
    const uint16_t port = remote::free_port();
    ASSERT_TRUE(tmux.start(std::string(LPTGEN_BINARY) + " --listen " + std::to_string(port),
                           quiet_environment()));
    ASSERT_TRUE(tmux.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux.capture();  // no title to pass
    remote::Client client;
    for (auto deadline = remote::Clock::now() + DEADLINE;
         client.fd < 0 && remote::Clock::now() < deadline;) {
        client.fd = remote::connect_to(port);
    }
    ASSERT_GE(client.fd, 0);
    client.send_text("FREQ 440;FUNC SQU;OUTP ON\n");
    EXPECT_TRUE(tmux.wait_for_text("4 4 0", DEADLINE)) << tmux.capture();
    EXPECT_TRUE(tmux.wait_for_text("S q u a r e", DEADLINE)) << tmux.capture();
    EXPECT_TRUE(tmux.wait_for_text(" Stop ", DEADLINE)) << tmux.capture();
    EXPECT_EQ(client.ask("FREQ?;OUTP?"), "+4.40000000000000E+02;1");
    tmux.send_keys("F2");  // a key and the socket work the same generator
    EXPECT_TRUE(tmux.wait_for_text(" Start ", DEADLINE)) << tmux.capture();
    EXPECT_EQ(client.ask("OUTP?"), "0");
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0);
}

}  // namespace
