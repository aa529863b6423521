// The session's autogroup nice comes back however the guarded instances end,
// SIGKILL included, and only once the last of them lets go. Each test makes a
// session of its own: a "shell" that stays in it (whose group is read) and
// guarded instances forked from it, driven through pipes.
#include "pc/autogroup_watcher.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/autogroup_link.h"
#include "pc/autogroup_nice.h"
#include "pc/run_guard.h"

namespace {

using namespace std::chrono_literals;

constexpr auto DEADLINE = 5s;
constexpr auto PUT_BACK_LIMIT = 1s;

int nice_of(pid_t pid) {
    int nice = 99;
    read_autogroup_nice(("/proc/" + std::to_string(pid) + "/autogroup").c_str(), nice);
    return nice;
}

// Fields of /proc/PID/stat after the command's name: state, parent, group, session.
struct ProcessIds {
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    std::string name;
};

bool ids_of(pid_t pid, ProcessIds& ids) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos) {
        return false;
    }
    ids.name = line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    rest >> state >> ids.parent >> ids.group >> ids.session;
    return state != 'Z' && state != 'X';
}

// The processes of a session, but those named.
std::vector<pid_t> others_in_session(pid_t session, const std::vector<pid_t>& known) {
    std::vector<pid_t> found;
    DIR* processes = opendir("/proc");
    while (const dirent* entry = processes != nullptr ? readdir(processes) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        ProcessIds ids;
        if (pid > 0 && ids_of(pid, ids) && ids.session == session &&
            std::find(known.begin(), known.end(), pid) == known.end()) {
            found.push_back(pid);
        }
    }
    if (processes != nullptr) {
        closedir(processes);
    }
    return found;
}

bool read_within(int fd, void* data, size_t size) {
    pollfd polled = {fd, POLLIN, 0};
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(DEADLINE);
    return poll(&polled, 1, static_cast<int>(timeout.count())) == 1 &&
           read(fd, data, size) == static_cast<ssize_t>(size);
}

// An instance: 's' starts a guarded run, 'x' ends it, 'e' ends it and exits
// as the program does; each answered on the answer pipe.
[[noreturn]] void run_instance(int commands, int answers) {
    set_run_guard_enabled(true);
    set_run_guard_autogroup_files(nullptr);
    char command = 0;
    while (read(commands, &command, 1) == 1) {
        if (command == 's') {
            start_run_guard();
        } else if (command == 'x') {
            end_run_guard();
        } else {
            end_run_guard();
            release_run_guard_at_exit();
        }
        [[maybe_unused]] const ssize_t told = write(answers, &command, 1);
        if (command == 'e') {
            _exit(0);
        }
    }
    _exit(1);
}

class GuardedSession {
  public:
    // The shell's group starts at initial_nice; `instances` wait for commands.
    GuardedSession(int initial_nice, int instances) : commands_(static_cast<size_t>(instances)) {
        int answers[2];
        EXPECT_EQ(pipe(answers), 0);
        for (auto& pipe_ends : commands_) {
            EXPECT_EQ(pipe(pipe_ends.data()), 0);
        }
        shell_ = fork();
        if (shell_ == 0) {
            setsid();
            { std::ofstream("/proc/self/autogroup") << initial_nice; }
            signal(SIGCHLD, SIG_IGN);  // the instances reaped as they end
            for (auto& pipe_ends : commands_) {
                const pid_t instance = fork();
                if (instance == 0) {
                    run_instance(pipe_ends[0], answers[1]);
                }
                [[maybe_unused]] const ssize_t told = write(answers[1], &instance, sizeof instance);
            }
            const pid_t ready = 0;
            [[maybe_unused]] const ssize_t told = write(answers[1], &ready, sizeof ready);
            for (;;) {
                pause();
            }
        }
        answers_ = answers[0];
        close(answers[1]);
        for (int k = 0; k < instances; ++k) {
            pid_t instance = 0;
            EXPECT_TRUE(read_within(answers_, &instance, sizeof instance));
            instances_.push_back(instance);
            close(commands_[static_cast<size_t>(k)][0]);
        }
        pid_t ready = -1;
        EXPECT_TRUE(read_within(answers_, &ready, sizeof ready) && ready == 0);
    }
    ~GuardedSession() {
        for (const pid_t instance : instances_) {
            kill(instance, SIGKILL);
        }
        kill(shell_, SIGKILL);
        waitpid(shell_, nullptr, 0);
        for (const auto& pipe_ends : commands_) {
            close(pipe_ends[1]);
        }
        close(answers_);
    }
    bool tell(int instance, char command) {
        char answer = 0;
        return write(commands_[static_cast<size_t>(instance)][1], &command, 1) == 1 &&
               read_within(answers_, &answer, 1) && answer == command;
    }
    // The command only, its answer read later with answer().
    bool send(int instance, char command) {
        return write(commands_[static_cast<size_t>(instance)][1], &command, 1) == 1;
    }
    bool answer_ready() const {
        pollfd polled = {answers_, POLLIN, 0};
        return poll(&polled, 1, 0) == 1;
    }
    char answer() {
        char answer = 0;
        return read_within(answers_, &answer, 1) ? answer : '\0';
    }
    void kill_instance(int instance) { kill(instances_[static_cast<size_t>(instance)], SIGKILL); }
    int nice() const { return nice_of(shell_); }
    pid_t shell() const { return shell_; }
    // The session's processes but the shell and the instances still alive.
    std::vector<pid_t> others() const {
        std::vector<pid_t> known = instances_;
        known.push_back(shell_);
        return others_in_session(shell_, known);
    }
    pid_t instance(int k) const { return instances_[static_cast<size_t>(k)]; }

  private:
    pid_t shell_ = -1;
    int answers_ = -1;
    std::vector<std::array<int, 2>> commands_;
    std::vector<pid_t> instances_;
};

// Blocked in poll: an instance waiting for the watcher's answer.
bool waits_in_poll(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    in >> number;
#ifdef SYS_poll
    if (number == SYS_poll) {
        return true;
    }
#endif
    return number == SYS_ppoll;
}

char state_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    return line.rfind(')') != std::string::npos && line.rfind(')') + 2 < line.size()
               ? line[line.rfind(')') + 2]
               : '?';
}

template <typename Condition>
bool within(std::chrono::milliseconds limit, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The kernel lets this process lower a group's nice (root, CAP_SYS_NICE or
// RLIMIT_NICE); the tests skip where it does not.
bool may_lower_a_group() {
    int nice = 0;
    if (!read_autogroup_nice("/proc/self/autogroup", nice)) {
        return false;
    }
    GuardedSession probe(-1, 0);
    return probe.nice() == -1;
}

class AutogroupWatcher : public testing::Test {
  protected:
    void SetUp() override {
        if (!may_lower_a_group()) {
            GTEST_SKIP() << "no autogroup, or this process may not lower a group's nice";
        }
    }
};

// Two instances overlap; the first is killed, and the group stays lowered for
// the second; the second is killed too, and the session's nice is back within
// a second, the watcher gone. Meanwhile the watcher held nothing of theirs.
TEST_F(AutogroupWatcher, PutsTheNiceBackWhenTheLastInstanceIsKilled) {
    GuardedSession session(0, 2);
    ASSERT_TRUE(session.tell(0, 's'));
    ASSERT_TRUE(session.tell(1, 's'));
    EXPECT_EQ(session.nice(), -20);
    const std::vector<pid_t> watchers = session.others();
    ASSERT_EQ(watchers.size(), 1u) << "one watcher for the session";
    ProcessIds watcher;
    ASSERT_TRUE(ids_of(watchers[0], watcher));
    EXPECT_EQ(watcher.name, "lptgen-nice");
    EXPECT_NE(watcher.parent, session.instance(0)) << "an instance's child would be its zombie";
    EXPECT_EQ(watcher.group, watchers[0]) << "in the job's process group, Ctrl-Z would stop it";
    size_t descriptors = 0;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(watchers[0]) + "/fd")) {
        EXPECT_EQ(std::filesystem::read_symlink(fd.path()).string().rfind("socket:", 0), 0u)
            << fd.path() << " is no socket of its own";
        ++descriptors;
    }
    EXPECT_EQ(descriptors, 3u) << "its listener and one connection for each instance";

    session.kill_instance(0);
    EXPECT_FALSE(within(500ms, [&] { return session.nice() != -20; }))
        << "put back while an instance was still guarded";
    session.kill_instance(1);
    EXPECT_TRUE(within(PUT_BACK_LIMIT, [&] { return session.nice() == 0; })) << session.nice();
    EXPECT_TRUE(within(PUT_BACK_LIMIT, [&] { return session.others().empty(); }))
        << "the watcher outlived its purpose";
}

// An ordinary end puts back the session's own value, once the last instance's
// run has ended: at once when it exits, within a second when only its run
// ends (a moment later: a key's next run finds the group lowered). A group
// found at -20 with no run holding it (left by a run killed before the watcher
// was there) is put back to the default: -20 is never taken for the session's own.
TEST_F(AutogroupWatcher, AnOrdinaryEndPutsBackTheSessionsOwnValueNeverMinusTwenty) {
    const struct {
        int initial;
        int after;
        char last_end;  // 'e': the last instance exits; 'x': only its run ends
    } cases[] = {{5, 5, 'e'}, {0, 0, 'e'}, {-20, 0, 'e'}, {5, 5, 'x'}, {-20, 0, 'x'}};
    for (const auto& c : cases) {
        GuardedSession session(c.initial, 2);
        ASSERT_TRUE(session.tell(0, 's'));
        ASSERT_TRUE(session.tell(1, 's'));
        ASSERT_TRUE(session.tell(0, 'e'));
        EXPECT_EQ(session.nice(), -20) << c.initial << ": the other instance is still guarded";
        ASSERT_TRUE(session.tell(1, c.last_end));
        if (c.last_end == 'e') {
            EXPECT_EQ(session.nice(), c.after) << c.initial;
        } else {
            EXPECT_TRUE(within(PUT_BACK_LIMIT, [&] { return session.nice() == c.after; }))
                << c.initial << " came back as " << session.nice();
            ASSERT_TRUE(session.tell(1, 's'));
            EXPECT_EQ(session.nice(), -20) << "lowered again for the next run";
            ASSERT_TRUE(session.tell(1, 'e'));
            EXPECT_EQ(session.nice(), c.after);
        }
        EXPECT_TRUE(within(PUT_BACK_LIMIT, [&] { return session.others().empty(); }));
    }
}

// A run's start that finds the group lowered by another instance, and that
// instance's end, reach the watcher together, the end first (the watcher,
// stopped, wakes to both): the group is put back, and the starting run, which
// looked before the watcher counted it, must still have it lowered.
TEST_F(AutogroupWatcher, AStartThatFindsTheGroupLoweredOutlastsAnotherInstancesEnd) {
    GuardedSession session(5, 2);
    ASSERT_TRUE(session.tell(0, 's'));
    const std::vector<pid_t> watchers = session.others();
    ASSERT_EQ(watchers.size(), 1u);
    const pid_t watcher = watchers[0];
    struct Continued {  // a stopped watcher would outlive a failed test
        pid_t pid;
        ~Continued() { kill(pid, SIGCONT); }
    } continued{watcher};
    ASSERT_EQ(kill(watcher, SIGSTOP), 0);
    ASSERT_TRUE(within(DEADLINE, [&] { return state_of(watcher) == 'T'; }));
    ASSERT_TRUE(session.send(0, 'e'));
    ASSERT_TRUE(within(DEADLINE, [&] { return waits_in_poll(session.instance(0)); }));
    ASSERT_TRUE(session.send(1, 's'));
    // The instance waits for the watcher's answer (up to half a second) or,
    // not waiting, has answered already.
    ASSERT_TRUE(within(
        DEADLINE, [&] { return waits_in_poll(session.instance(1)) || session.answer_ready(); }));
    ASSERT_EQ(kill(continued.pid, SIGCONT), 0);
    const std::string answers = {session.answer(), session.answer()};
    EXPECT_TRUE(answers == "es" || answers == "se") << answers;
    EXPECT_EQ(session.nice(), -20) << "the group was put back under the run";
    ASSERT_TRUE(session.tell(1, 'e'));
    EXPECT_EQ(session.nice(), 5);
}

}  // namespace
