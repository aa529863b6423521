// The program keeps its screen through a suspend and a resize, and sleeps while it waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/e2e_session.h"
#include "e2e/wav_file.h"

namespace {

using namespace std::chrono_literals;

using e2e::DEADLINE;
using e2e::MAIN_TITLE;
using e2e::read_text;
using e2e::TITLE_LINE;

const char* const FREQUENCY_MENU = " Help    Start    Up     Down    x10Hz   x100    x1kHz   x10k ";

void open_main_screen(TmuxDriver& tmux, const std::string& command) {
    ASSERT_TRUE(tmux.start(command, {{"LPTGEN_PORT", "none"}, {"LPTGEN_REALTIME", "0"}}));
    ASSERT_TRUE(tmux.wait_for_text(TITLE_LINE, DEADLINE)) << tmux.capture();
    tmux.send_keys("a");
    ASSERT_TRUE(tmux.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux.capture();
}

TEST(Suspend, CtrlZGivesTheTerminalBackAndFgRedrawsTheScreen) {
    TmuxDriver tmux("suspend");
    // An interactive shell with job control runs the program, so that Ctrl-Z and fg work.
    const std::string shell = "bash --norc -i";
    ASSERT_TRUE(tmux.start(shell, {{"PS1", "prompt$ "}}));
    ASSERT_TRUE(tmux.wait_for_text("prompt$", DEADLINE)) << tmux.capture();
    tmux.send_keys("'stty -g > " + tmux.file("shell_modes") + "' Enter");
    tmux.send_keys("'LPTGEN_PORT=none LPTGEN_REALTIME=0 " + std::string(LPTGEN_BINARY) + "' Enter");
    ASSERT_TRUE(tmux.wait_for_text(TITLE_LINE, DEADLINE)) << tmux.capture();
    tmux.send_keys("a");
    ASSERT_TRUE(tmux.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux.capture();
    tmux.send_keys("F3");
    ASSERT_TRUE(tmux.wait_for_text(FREQUENCY_MENU, DEADLINE)) << tmux.capture();

    tmux.send_keys("C-z");
    ASSERT_TRUE(tmux.wait_for_text("Stopped", DEADLINE)) << tmux.capture();
    tmux.send_keys("'clear; stty -g > " + tmux.file("suspended_modes") + "' Enter");
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] { return !read_text(tmux.file("suspended_modes")).empty(); }, DEADLINE));
    EXPECT_EQ(read_text(tmux.file("suspended_modes")), read_text(tmux.file("shell_modes")))
        << "while suspended the terminal is in the shell's modes";
    EXPECT_EQ(tmux.capture().find(MAIN_TITLE), std::string::npos) << tmux.capture();

    tmux.send_keys("fg Enter");
    ASSERT_TRUE(tmux.wait_for_text(FREQUENCY_MENU, DEADLINE)) << tmux.capture();
    EXPECT_NE(tmux.row(2).find(MAIN_TITLE), std::string::npos) << tmux.capture();
    EXPECT_NE(tmux.capture().find("1 . 0 0   k H z"), std::string::npos) << tmux.capture();
    tmux.send_keys("M-x");
    ASSERT_TRUE(tmux.wait_for_text("prompt$", DEADLINE)) << tmux.capture();
}

// An interactive shell with job control, its modes saved, running the program with
// output on and recording to a.wav, then Ctrl-Z.
class SuspendedRecording : public testing::Test {
  protected:
    SuspendedRecording() : tmux_(e2e::test_name()) {}

    void SetUp() override {
        path_ = tmux_.file("a.wav");
        ASSERT_TRUE(tmux_.start("bash --norc -i", {{"PS1", "prompt$ "}}));
        ASSERT_TRUE(tmux_.wait_for_text("prompt$", DEADLINE)) << tmux_.capture();
        run_and_wait("stty -g > " + tmux_.file("shell_modes"), "shell_modes");
        tmux_.send_keys("'LPTGEN_PORT=wav:" + path_ + " LPTGEN_REALTIME=0 " +
                        std::string(LPTGEN_BINARY) + "' Enter");
        ASSERT_TRUE(tmux_.wait_for_text(TITLE_LINE, DEADLINE)) << tmux_.capture();
        tmux_.send_keys("a");
        ASSERT_TRUE(tmux_.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux_.capture();
        tmux_.send_keys("F2");
        ASSERT_TRUE(tmux_.wait_for_text("Stop", DEADLINE)) << tmux_.capture();
        tmux_.send_keys("C-z");
        ASSERT_TRUE(tmux_.wait_for_text("Stopped", DEADLINE)) << tmux_.capture();
    }

    // Types a command line whose last step writes the file `done`, and waits for it.
    void run_and_wait(const std::string& line, const std::string& done) {
        tmux_.send_keys("'" + line + "' Enter");
        ASSERT_TRUE(
            TmuxDriver::wait_until([&] { return !read_text(tmux_.file(done)).empty(); }, DEADLINE))
            << tmux_.capture();
    }

    bool modes_are_the_shells(const std::string& file) {
        return read_text(tmux_.file(file)) == read_text(tmux_.file("shell_modes"));
    }

    TmuxDriver tmux_;
    std::string path_;
};

// kill %1 sends SIGTERM, then SIGCONT: the program ends from the background
// without taking the terminal back or drawing.
TEST_F(SuspendedRecording, KillEndsItWithoutDrawingAndFinishesTheRecording) {
    // wait returns 148 at once while the shell still has the job as stopped.
    run_and_wait(
        "clear; kill %1; wait %1; s=$?; while [ $s = 148 ]; do wait %1; s=$?; done; "
        "echo status=$s > " +
            tmux_.file("status") + "; stty -g > " + tmux_.file("after_modes"),
        "after_modes");
    EXPECT_EQ(read_text(tmux_.file("status")), "status=143\n");
    EXPECT_EQ(tmux_.capture().find(MAIN_TITLE), std::string::npos) << tmux_.capture();
    EXPECT_TRUE(modes_are_the_shells("after_modes"));
    EXPECT_TRUE(wav_matches_file(path_));
}

// bg: it runs on (the recording grows) with the terminal left to the shell; fg
// brings the screen back.
TEST_F(SuspendedRecording, BgRunsWithoutTheTerminalAndFgTakesItBack) {
    const uint64_t stopped_size = file_size(path_);
    run_and_wait("clear; bg; stty -g > " + tmux_.file("bg_modes"), "bg_modes");
    EXPECT_TRUE(
        TmuxDriver::wait_until([&] { return file_size(path_) > stopped_size + 200000; }, DEADLINE))
        << "not running in the background: " << tmux_.capture();
    EXPECT_TRUE(modes_are_the_shells("bg_modes"));
    run_and_wait("stty -g > " + tmux_.file("later_modes"), "later_modes");
    EXPECT_TRUE(modes_are_the_shells("later_modes"));
    EXPECT_EQ(tmux_.capture().find(MAIN_TITLE), std::string::npos) << tmux_.capture();

    tmux_.send_keys("fg Enter");
    ASSERT_TRUE(tmux_.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux_.capture();
    tmux_.send_keys("M-x");
    ASSERT_TRUE(tmux_.wait_for_text("prompt$", DEADLINE)) << tmux_.capture();
    run_and_wait("stty -g > " + tmux_.file("after_modes"), "after_modes");
    EXPECT_TRUE(modes_are_the_shells("after_modes"));
    EXPECT_TRUE(wav_matches_file(path_));
}

// The sound card through a stop of 5 s (Ctrl-Z, kill -STOP), ALSA's null
// device behind it: playing goes on after SIGCONT, and Alt-X ends with 0.
TEST(Suspend, TheSoundCardPlaysOnAfterAStop) {
    TmuxDriver tmux("audio_stop");
    ASSERT_TRUE(
        tmux.start(LPTGEN_BINARY, {{"LPTGEN_PORT", "audio:null"}, {"LPTGEN_REALTIME", "0"}}));
    ASSERT_TRUE(tmux.wait_for_text(TITLE_LINE, DEADLINE)) << tmux.capture();
    tmux.send_keys("a");
    ASSERT_TRUE(tmux.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux.capture();
    tmux.send_keys("F2");
    ASSERT_TRUE(tmux.wait_for_text("Stop", DEADLINE)) << tmux.capture();
    tmux.signal_program(SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    TmuxDriver::wait_until([&] { return std::chrono::steady_clock::now() - stopped > 5s; }, 6s);
    tmux.signal_program(SIGCONT);
    // Past the stall rule's 2 s after the stop, and well past it after the continue.
    const auto continued = std::chrono::steady_clock::now();
    TmuxDriver::wait_until(
        [&] {
            return !tmux.program_running() || std::chrono::steady_clock::now() - continued > 3s;
        },
        4s);
    ASSERT_TRUE(tmux.program_running()) << tmux.capture();
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
}

TEST(Resize, ASmallTerminalShowsTheSizeNeededAndTheScreenComesBackWhole) {
    TmuxDriver tmux("resize");
    open_main_screen(tmux, LPTGEN_BINARY);
    tmux.resize(70, 20);
    ASSERT_TRUE(tmux.wait_for_text("80 x 24", DEADLINE)) << tmux.capture();
    EXPECT_EQ(tmux.row(2), "10 columns and 4 rows missing") << tmux.capture();
    EXPECT_EQ(tmux.capture().find(MAIN_TITLE), std::string::npos) << tmux.capture();
    tmux.send_keys("F3");  // the program keeps working underneath
    tmux.resize(90, 30);
    ASSERT_TRUE(tmux.wait_for_text(FREQUENCY_MENU, DEADLINE)) << tmux.capture();
    EXPECT_NE(tmux.row(2).find(MAIN_TITLE), std::string::npos) << tmux.capture();
    const std::string title_row = tmux.row(2);
    const auto characters = std::count_if(title_row.begin(), title_row.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;  // not a UTF-8 continuation
    });
    EXPECT_EQ(characters, 80) << "nothing drawn right of column 80";
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0);
}

// Clock ticks of CPU time the process has used (user + system).
long cpu_ticks(int pid) {
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long user = 0;
    long system_time = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            user = std::stol(field);
        } else if (index == 15) {
            system_time = std::stol(field);
            break;
        }
    }
    return user + system_time;
}

TEST(Waiting, TheProcessSleepsWhileItWaitsForAKey) {
    TmuxDriver tmux("waiting");
    open_main_screen(tmux, LPTGEN_BINARY);
    const int pid = tmux.program_pid();
    const long before = cpu_ticks(pid);
    const auto start = std::chrono::steady_clock::now();
    TmuxDriver::wait_until([&] { return std::chrono::steady_clock::now() - start > 1s; }, 2s);
    const long used = cpu_ticks(pid) - before;
    EXPECT_LE(used, sysconf(_SC_CLK_TCK) / 10) << "more than 10% of a CPU over a second of waiting";
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0);
}

}  // namespace
