// Faults around a recording and the terminal: the program ends cleanly, gives
// the terminal back, names the error in one line, and the recording's header
// matches what reached the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/e2e_session.h"
#include "e2e/pty_run.h"
#include "e2e/tmux_driver.h"
#include "e2e/wav_file.h"

namespace {

using namespace std::chrono_literals;
using e2e::MAIN_TITLE;
using e2e::read_text;
using e2e::test_name;
using e2e::TITLE_LINE;

constexpr auto DEADLINE = 20s;
constexpr const char* F2_XTERM = "\033[12~";

// The program recording to path, in tmux, past the title screen with output on.
class Recording : public testing::Test {
  protected:
    Recording() : tmux_(test_name()) {}

    // launcher: a command that runs the program in its own process (prlimit...).
    void start_output(const std::string& path, bool output_on = true,
                      const std::string& rate = "192000", const std::string& launcher = "") {
        path_ = path;
        ASSERT_TRUE(tmux_.start(launcher + LPTGEN_BINARY + " 2>'" + errors() + "'",
                                {{"LPTGEN_PORT", "wav:" + path},
                                 {"LPTGEN_WAV_RATE", rate},
                                 {"LPTGEN_REALTIME", "0"},
                                 {"LANG", "C.UTF-8"}}));
        ASSERT_TRUE(tmux_.wait_for_text(TITLE_LINE, DEADLINE)) << tmux_.capture();
        tmux_.send_keys("a");
        ASSERT_TRUE(tmux_.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux_.capture();
        if (output_on) {
            tmux_.send_keys("F2");
            ASSERT_TRUE(tmux_.wait_for_text("Stop", DEADLINE)) << tmux_.capture();
        }
    }

    // Ended with this status, the terminal as found and one line naming the error.
    void expect_clean_end(int status, const std::string& line) {
        EXPECT_EQ(tmux_.exit_status(DEADLINE), status) << tmux_.capture();
        EXPECT_FALSE(tmux_.modes_before().empty());
        EXPECT_EQ(tmux_.modes_after(), tmux_.modes_before());
        EXPECT_EQ(read_text(errors()), line);
    }

    std::string errors() const { return tmux_.file("errors"); }

    TmuxDriver tmux_;
    std::string path_;
};

// A tmpfs of its own, small enough to fill within seconds at 192 kHz.
class FullFilesystem : public Recording {
  protected:
    void SetUp() override {
        mount_point_ = tmux_.file("small");
        ASSERT_EQ(mkdir(mount_point_.c_str(), 0700), 0);
        if (mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            GTEST_SKIP() << "mounting a 1 MB tmpfs was refused (" << std::strerror(errno)
                         << "); needs root";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) {
            umount2(mount_point_.c_str(), MNT_DETACH);
        }
    }
    std::string mount_point_;
    bool mounted_ = false;
};

TEST_F(FullFilesystem, EndsWithTheErrorAndAHeaderThatMatchesTheFile) {
    ASSERT_NO_FATAL_FAILURE(start_output(mount_point_ + "/a.wav"));
    expect_clean_end(
        1, "lptgen: " + path_ + ": cannot write the recording: No space left on device\n");
    EXPECT_TRUE(wav_matches_file(path_));
    EXPECT_GT(file_size(path_), 500000u);  // it filled the space, not stopped early
}

// Full at the start: refused before the screen with status 2 and one line,
// an old recording byte for byte, a new one not made.
TEST_F(FullFilesystem, AtTheStartRefusesAndLeavesTheOldFileAsItWas) {
    const std::string old_file = mount_point_ + "/old.wav";
    const std::string old_contents(200000, 'o');
    std::ofstream(old_file) << old_contents;
    {
        std::ofstream filler(mount_point_ + "/filler", std::ios::binary);
        while (filler << std::string(4096, 'f')) {
        }
    }
    for (const std::string& path : {old_file, mount_point_ + "/new.wav"}) {
        PtyRun run;
        ASSERT_TRUE(run.start({{"LPTGEN_PORT", "wav:" + path}, {"LPTGEN_REALTIME", "0"}}))
            << run.start_error();
        EXPECT_EQ(run.wait(DEADLINE), 2) << path;
        EXPECT_EQ(run.standard_error(), "lptgen: LPTGEN_PORT=\"wav:" + path +
                                            "\": cannot start the recording: No space left on "
                                            "device\n");
    }
    EXPECT_EQ(read_text(old_file), old_contents);
    EXPECT_FALSE(std::filesystem::exists(mount_point_ + "/new.wav"));
}

TEST_F(Recording, RemovedMidRunEndsWithTheError) {
    ASSERT_NO_FATAL_FAILURE(start_output(tmux_.file("a.wav")));
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return file_size(path_) > 100000; }, DEADLINE));
    ASSERT_EQ(unlink(path_.c_str()), 0);
    expect_clean_end(1, "lptgen: " + path_ + ": the file was removed while recording\n");
}

// Once output has stopped nothing is written to the port, yet the recording
// goes on (the level held): its failure must end the program then too, not at
// Alt-X.
TEST_F(Recording, RemovedWhileOutputIsOffEndsWithTheError) {
    ASSERT_NO_FATAL_FAILURE(start_output(tmux_.file("a.wav")));
    tmux_.send_keys("F2");
    ASSERT_TRUE(tmux_.wait_for_text("Start", DEADLINE)) << tmux_.capture();
    const uint64_t stopped_at = file_size(path_);
    ASSERT_TRUE(
        TmuxDriver::wait_until([&] { return file_size(path_) > stopped_at + 100000; }, DEADLINE));
    ASSERT_EQ(unlink(path_.c_str()), 0);
    expect_clean_end(1, "lptgen: " + path_ + ": the file was removed while recording\n");
}

TEST_F(Recording, HangUpFinishesTheRecording) {
    ASSERT_NO_FATAL_FAILURE(start_output(tmux_.file("a.wav")));
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return file_size(path_) > 100000; }, DEADLINE));
    tmux_.signal_program(SIGHUP);
    expect_clean_end(128 + SIGHUP, "");
    EXPECT_TRUE(wav_matches_file(path_));
}

// The file size limit (ulimit -f) reached at 2 MHz within a second: the write
// fails as on a full disk, with its message, instead of a silent SIGXFSZ.
TEST_F(Recording, FileSizeLimitEndsWithTheErrorAndAHeaderThatMatchesTheFile) {
    constexpr uint64_t LIMIT = 2048 * 1024;
    ASSERT_NO_FATAL_FAILURE(start_output(tmux_.file("a.wav"), true, "2000000",
                                         "prlimit --fsize=" + std::to_string(LIMIT) + " "));
    expect_clean_end(1, "lptgen: " + path_ + ": cannot write the recording: File too large\n");
    EXPECT_TRUE(wav_matches_file(path_));
    EXPECT_LE(file_size(path_), LIMIT);
    EXPECT_GT(file_size(path_), LIMIT - 100000);  // it reached the limit, not stopped early
}

// Every signal whose default action ends the process: the terminal given back,
// the recording finished, and the end the signal itself gives (128 + it).
struct FatalSignalCase {
    const char* name;
    int number;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const FatalSignalCase& value, std::ostream* out) {
    *out << value.name;
}

const FatalSignalCase fatal_signals[] = {
    {"SigUsr1", SIGUSR1},     {"SigUsr2", SIGUSR2},   {"SigAlrm", SIGALRM},
    {"SigVtalrm", SIGVTALRM}, {"SigProf", SIGPROF},   {"SigIo", SIGIO},
    {"SigPwr", SIGPWR},       {"SigSys", SIGSYS},     {"SigTrap", SIGTRAP},
    {"SigStkflt", SIGSTKFLT}, {"SigXcpu", SIGXCPU},   {"SigQuit", SIGQUIT},
    {"SigRtMin", SIGRTMIN},   {"SigRtMax", SIGRTMAX}, {"SigRtMin5", SIGRTMIN + 5},
};

class FatalSignal : public Recording, public testing::WithParamInterface<FatalSignalCase> {};

TEST_P(FatalSignal, EndsCleanly) {
    ASSERT_NO_FATAL_FAILURE(start_output(tmux_.file("a.wav")));
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return file_size(path_) > 100000; }, DEADLINE));
    tmux_.signal_program(GetParam().number);
    expect_clean_end(128 + GetParam().number, "");
    EXPECT_TRUE(wav_matches_file(path_));
}

INSTANTIATE_TEST_SUITE_P(Program, FatalSignal, testing::ValuesIn(fatal_signals),
                         [](const testing::TestParamInfo<FatalSignalCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The terminal's other end closes without a signal: reading it gives end of file.
TEST(TerminalGone, EndOfFileEndsTheProgramAndFinishesTheRecording) {
    char pattern[] = "/tmp/lptgen-eof-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/a.wav";
    PtyRun run;
    ASSERT_TRUE(e2e::start_recording_on_pty(run, path));
    run.type("a");
    ASSERT_TRUE(run.wait_for_terminal_text("Freq.", DEADLINE)) << run.terminal_output();
    run.type(F2_XTERM);
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] {
            run.wait(0ms);
            return file_size(path) > 100000;
        },
        DEADLINE));
    run.close_terminal();
    EXPECT_EQ(run.wait(DEADLINE), 128 + SIGHUP);
    EXPECT_EQ(run.standard_error(), "");
    EXPECT_TRUE(wav_matches_file(path));
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}

// A terminal that takes no output at all (held by XOFF whatever the modes say, or
// an emulator that stopped reading): a quit still ends the program, releasing the
// port, finishing the recording and restoring the modes, with a bounded wait.
struct StuckQuit {
    const char* name;
    const char* keys;   // typed, or null
    int signal_number;  // sent, when no keys
    int status;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const StuckQuit& value, std::ostream* out) {
    *out << value.name;
}

const StuckQuit stuck_quits[] = {
    {"AltX", "\033x", 0, 0},
    {"SigTerm", nullptr, SIGTERM, 128 + SIGTERM},
};

class StuckTerminal : public testing::TestWithParam<StuckQuit> {};

TEST_P(StuckTerminal, AQuitStillEndsTheProgram) {
    char pattern[] = "/tmp/lptgen-stuck-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/a.wav";
    PtyRun run;
    ASSERT_TRUE(e2e::start_recording_on_pty(run, path));
    run.type("a");
    ASSERT_TRUE(run.wait_for_terminal_text("Freq.", DEADLINE)) << run.terminal_output();
    run.type(F2_XTERM);
    ASSERT_TRUE(run.wait_for_terminal_text("Stop", DEADLINE)) << run.terminal_output();
    run.suspend_output();
    run.send_signal(SIGWINCH);  // a whole new screen, which the terminal will not take
    if (GetParam().keys != nullptr) {
        run.type(GetParam().keys);
    } else {
        run.send_signal(GetParam().signal_number);
    }
    EXPECT_EQ(run.wait(5s), GetParam().status);
    run.resume_output();
    EXPECT_TRUE(run.modes_unchanged());
    EXPECT_TRUE(wav_matches_file(path));
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}

INSTANTIATE_TEST_SUITE_P(Program, StuckTerminal, testing::ValuesIn(stuck_quits),
                         [](const testing::TestParamInfo<StuckQuit>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
