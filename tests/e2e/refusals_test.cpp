// A run refused for want of a terminal touches no file (a cron job, ssh host
// lptgen, a service unit); and what wav: records to: a new or existing regular
// file, or /dev/null.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/e2e_session.h"
#include "e2e/pty_run.h"
#include "e2e/wav_file.h"

namespace {

using namespace std::chrono_literals;
using e2e::DEADLINE;
using e2e::read_text;
using e2e::TITLE_LINE;

struct Outcome {
    int status;  // -1: still running at the deadline (then killed)
    std::string standard_error;
};

// In a session of its own with no controlling terminal, standard input from /dev/null.
Outcome run_without_terminal(const std::string& port_setting) {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        return {-1, "no pipe"};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        setenv("LPTGEN_PORT", port_setting.c_str(), 1);
        execl(LPTGEN_BINARY, LPTGEN_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    Outcome outcome{-1, ""};
    bool ended = false;  // standard error closed: the program is exiting
    const auto end = std::chrono::steady_clock::now() + DEADLINE;
    for (char buffer[4096]; !ended && std::chrono::steady_clock::now() < end;) {
        pollfd fd = {err[0], POLLIN, 0};
        if (poll(&fd, 1, 20) > 0) {
            const ssize_t count = read(err[0], buffer, sizeof buffer);
            ended = count <= 0;
            outcome.standard_error.append(buffer, count > 0 ? static_cast<size_t>(count) : 0);
        }
    }
    if (!ended) {
        kill(pid, SIGKILL);  // blocked: the status stays -1
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (ended) {
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(err[0]);
    return outcome;
}

class Refusals : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/lptgen-refusals-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    // A file of 100 kB that is not a WAV file, whose bytes are compared after.
    std::string make_kept_file(const std::string& name) {
        const std::string path = directory_ + "/" + name;
        std::string bytes(100000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 13);
        }
        std::ofstream(path, std::ios::binary) << bytes;
        kept_ = bytes;
        return path;
    }

    std::string directory_;
    std::string kept_;
};

TEST_F(Refusals, NoTerminalLeavesTheNamedFileAsItWas) {
    const std::string path = make_kept_file("keep.wav");
    const Outcome outcome = run_without_terminal("wav:" + path);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.standard_error, "lptgen: needs a terminal (--no-screen runs without one)\n");
    EXPECT_TRUE(read_text(path) == kept_) << "keep.wav was changed";
}

TEST_F(Refusals, NoTerminalCreatesNoFile) {
    const std::string path = directory_ + "/new.wav";
    EXPECT_EQ(run_without_terminal("wav:" + path).status, 2);
    struct stat status {};
    EXPECT_NE(stat(path.c_str(), &status), 0) << path << " was created";
}

struct Target {
    const char* name;
    const char* path;  // "@" stands for the test's directory
    bool existing;     // made beforehand, with other contents
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Target& value, std::ostream* out) {
    *out << value.name << " (" << value.path << ")";
}

const Target targets[] = {
    {"NewFile", "@/new.wav", false},
    {"ExistingFile", "@/old.wav", true},
    {"DevNull", "/dev/null", false},
};

class RecordingTargets : public Refusals, public testing::WithParamInterface<Target> {};

TEST_P(RecordingTargets, AreRecordedTo) {
    std::string path = GetParam().path;
    if (path[0] == '@') {
        path.replace(0, 1, directory_);
    }
    if (GetParam().existing) {
        make_kept_file(path.substr(directory_.size() + 1));
    }
    PtyRun run;
    ASSERT_TRUE(e2e::start_recording_on_pty(run, path));
    run.type("a");
    ASSERT_TRUE(run.wait_for_terminal_text("Freq.", DEADLINE)) << run.terminal_output();
    run.type("\033x");
    EXPECT_EQ(run.wait(DEADLINE), 0) << run.standard_error();
    EXPECT_EQ(run.standard_error(), "");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    if (path == "/dev/null") {
        EXPECT_TRUE(S_ISCHR(status.st_mode)) << "/dev/null was replaced";
    } else {
        EXPECT_TRUE(wav_matches_file(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Wav, RecordingTargets, testing::ValuesIn(targets),
                         [](const testing::TestParamInfo<Target>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
