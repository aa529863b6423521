#include "pc/run_guard.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pc/autogroup_nice.h"
#include "pc/locked_memory.h"
#include "pc/memory_lock.h"

namespace {

struct ThreadScheduling {
    int policy;
    int priority;
    int nice;
    int cpus;
};

ThreadScheduling scheduling_of(pid_t tid) {
    sched_param param{};
    sched_getparam(tid, &param);
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(tid, sizeof cpus, &cpus);
    const pid_t who = tid == 0 ? gettid() : tid;
    return {sched_getscheduler(tid), param.sched_priority,
            getpriority(PRIO_PROCESS, static_cast<id_t>(who)), CPU_COUNT(&cpus)};
}

bool same(const ThreadScheduling& a, const ThreadScheduling& b) {
    return a.policy == b.policy && a.priority == b.priority && a.nice == b.nice && a.cpus == b.cpus;
}

// May this process raise a thread to SCHED_FIFO at all? If not, the guard must
// skip everything silently, and only the restoring can be checked.
bool may_use_realtime() {
    const sched_param param{1};
    const ThreadScheduling before = scheduling_of(0);
    if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) {
        return false;
    }
    const sched_param normal{before.priority};
    sched_setscheduler(0, before.policy, &normal);
    return true;
}

// Autogroup as if off: a guard in this process must not change the group of the
// session that runs the tests. The tests of the group run in a session of their own.
const AutogroupFiles autogroup_off = {"/nonexistent/sched_autogroup_enabled",
                                      "/proc/self/autogroup"};

class RunGuard : public ::testing::Test {
  protected:
    void SetUp() override {
        set_run_guard_enabled(true);
        set_run_guard_autogroup_files(&autogroup_off);
    }
    void TearDown() override {
        end_run_guard();
        release_run_memory();
        set_run_guard_enabled(true);
        set_run_guard_autogroup_files(nullptr);
    }
};

TEST_F(RunGuard, RaisesWhereAllowedAndRestoresEverything) {
    std::atomic<pid_t> helper_tid{0};
    std::atomic<bool> done{false};
    std::thread helper([&] {
        helper_tid = gettid();
        while (!done) {
            usleep(1000);
        }
    });
    while (helper_tid == 0) {
        usleep(100);
    }
    const ThreadScheduling loop_before = scheduling_of(0);
    const ThreadScheduling helper_before = scheduling_of(helper_tid);

    start_run_guard();
    const ThreadScheduling loop_during = scheduling_of(0);
    const ThreadScheduling helper_during = scheduling_of(helper_tid);
    end_run_guard();

    if (may_use_realtime()) {
        EXPECT_EQ(loop_during.cpus, 1);
        const bool loop_raised = loop_during.policy == SCHED_FIFO || loop_during.nice == -20;
        EXPECT_TRUE(loop_raised);
        EXPECT_EQ(helper_during.policy, SCHED_FIFO);
        EXPECT_TRUE(helper_during.policy != SCHED_FIFO || loop_during.policy != SCHED_FIFO ||
                    helper_during.priority > loop_during.priority);
    }
    EXPECT_TRUE(same(scheduling_of(0), loop_before));
    EXPECT_TRUE(same(scheduling_of(helper_tid), helper_before));
    done = true;
    helper.join();
}

TEST_F(RunGuard, OffMeansUntouched) {
    set_run_guard_enabled(false);
    const ThreadScheduling before = scheduling_of(0);
    start_run_guard();
    EXPECT_TRUE(same(scheduling_of(0), before));
    end_run_guard();
    EXPECT_TRUE(same(scheduling_of(0), before));
}

TEST_F(RunGuard, EndingWithoutAStartChangesNothing) {
    const ThreadScheduling before = scheduling_of(0);
    end_run_guard();
    start_run_guard();
    start_run_guard();  // a second start must not overwrite what the first saved
    end_run_guard();
    EXPECT_TRUE(same(scheduling_of(0), before));
}

TEST(RealtimeThrottle, ReadFromTheRuntimeAndPeriodFiles) {
    const auto file = [](const char* what) {
        return std::filesystem::temp_directory_path() /
               ("lptgen_rt_" + std::string(what) + "_" + std::to_string(getpid()));
    };
    const auto runtime = file("runtime");
    const auto period = file("period");
    const struct {
        const char* runtime;
        const char* period;
        bool throttled;
    } cases[] = {{"950000\n", "1000000\n", true},
                 {"-1\n", "1000000\n", false},
                 {"1000000\n", "1000000\n", false},
                 {"0\n", "1000000\n", true},
                 {"950000\n", "", true},
                 {"", "1000000\n", true}};
    for (const auto& c : cases) {
        std::ofstream(runtime) << c.runtime;
        std::ofstream(period) << c.period;
        EXPECT_EQ(realtime_is_throttled(runtime.c_str(), period.c_str()), c.throttled)
            << c.runtime << " of " << c.period;
    }
    std::filesystem::remove(runtime);
    std::filesystem::remove(period);
    EXPECT_TRUE(realtime_is_throttled(runtime.c_str(), period.c_str()));
}

TEST(Autogroup, ItsNiceIsReadFromTheKernelsLine) {
    const auto file =
        std::filesystem::temp_directory_path() / ("lptgen_autogroup_" + std::to_string(getpid()));
    const struct {
        const char* content;
        bool read;
        int nice;
    } cases[] = {{"/autogroup-471 nice 0\n", true, 0},
                 {"/autogroup-9 nice -20\n", true, -20},
                 {"/autogroup-9 nice 19\n", true, 19},
                 {"", false, 0},
                 {"garbage\n", false, 0}};
    for (const auto& c : cases) {
        std::ofstream(file) << c.content;
        int nice = 0;
        EXPECT_EQ(read_autogroup_nice(file.c_str(), nice), c.read) << c.content;
        EXPECT_EQ(nice, c.nice) << c.content;
    }
    std::filesystem::remove(file);
}

// Runs check in a child process of its own session, so that its autogroup is
// its own and nothing the guard does reaches this test's session; the child's
// status is what check returns.
template <typename Check>
int in_own_session(Check check) {
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        _exit(check());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

int own_autogroup_nice() {
    int nice = 99;
    read_autogroup_nice("/proc/self/autogroup", nice);
    return nice;
}

// Where autogroup is on and the process may lower the group's nice, the guard
// does for the run and puts it back, and meanwhile for a stop of the job; with
// autogroup off it leaves the group.
TEST_F(RunGuard, LowersItsOwnAutogroupForTheRunWhereItMay) {
    int nice = 0;
    if (!read_autogroup_nice("/proc/self/autogroup", nice)) {
        GTEST_SKIP() << "the kernel has no autogroup";
    }
    // A stop of the job in the middle gives the group back to the shell meanwhile.
    const int lowered = in_own_session([] {
        set_run_guard_autogroup_files(nullptr);
        const int before = own_autogroup_nice();
        start_run_guard();
        const int during = own_autogroup_nice();
        pause_run_guard_for_stop(true);
        const int stopped = own_autogroup_nice();
        pause_run_guard_for_stop(false);
        const int going_on = own_autogroup_nice();
        end_run_guard();
        // A run's end puts it back a moment later (a key's next run finds it lowered).
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (own_autogroup_nice() != 0 && std::chrono::steady_clock::now() < limit) {
            usleep(5000);
        }
        if (before != 0 || stopped != 0 || own_autogroup_nice() != 0) {
            return 3;
        }
        return during == -20 && going_on == -20 ? 1 : during == 0 && going_on == 0 ? 2 : 4;
    });
    const int allowed = in_own_session([] {
        { std::ofstream("/proc/self/autogroup") << "-1"; }
        return own_autogroup_nice() == -1 ? 1 : 2;
    });
    EXPECT_NE(lowered, 3) << "the group's nice was not put back";
    EXPECT_NE(lowered, 4) << "not lowered again after the stop";
    EXPECT_EQ(lowered, allowed) << "1: lowered, 2: left as it was";

    const auto off = std::filesystem::temp_directory_path() /
                     ("lptgen_autogroup_off_" + std::to_string(getpid()));
    std::ofstream(off) << "0\n";
    static std::string off_path;
    off_path = off.string();
    EXPECT_EQ(in_own_session([] {
                  const AutogroupFiles files = {off_path.c_str(), "/proc/self/autogroup"};
                  set_run_guard_autogroup_files(&files);
                  start_run_guard();
                  const int during = own_autogroup_nice();
                  end_run_guard();
                  return during;
              }),
              0);
    std::filesystem::remove(off);
}

constexpr size_t EIGHT_MB = 8 * 1024 * 1024;

// What the run may do while guarded: a thread with the usual 8 MB stack, a
// large allocation, a device opened. 0 if all of it worked.
int what_fails_while_guarded() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, EIGHT_MB);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes, [](void*) -> void* { return nullptr; }, nullptr);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        return 1;
    }
    pthread_join(thread, nullptr);
    void* block = std::malloc(4 * EIGHT_MB);
    if (block == nullptr) {
        return 2;
    }
    std::memset(block, 1, 4 * EIGHT_MB);
    std::free(block);
    const int fd = open("/dev/null", O_WRONLY);
    if (fd < 0) {
        return 3;
    }
    close(fd);
    return 0;
}

// A user's ulimit -l of 8 MB (root gives itself up to nobody first, since
// CAP_IPC_LOCK passes any limit): the guard locks what the limit holds, the
// loop's own pages, and nothing after it fails for want of lockable memory.
TEST_F(RunGuard, UnderAUsersLockLimitNothingFailsBecauseOfTheLock) {
    if (!THREADS_AFTER_FORK) {
        GTEST_SKIP() << "a forked child may not start threads here";
    }
    const int status = in_own_session([] {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            return 20;
        }
        const rlimit limit = {EIGHT_MB, EIGHT_MB};
        if (setrlimit(RLIMIT_MEMLOCK, &limit) != 0) {
            return 21;
        }
        start_run_guard();
        const long locked = locked_kilobytes();
        const int failed = what_fails_while_guarded();
        end_run_guard();
        release_run_memory();
        if (failed != 0) {
            return failed;
        }
        if ((LOCKING_IS_COUNTED && locked <= 0) || locked > 8192) {
            return 10;  // the loop's pages were not locked, or more than the limit
        }
        return locked_kilobytes() == 0 ? 0 : 11;
    });
    EXPECT_EQ(status, 0) << "1: thread, 2: allocation, 3: open, 10: nothing locked, 11: not "
                            "unlocked";
}

// Where the limit is none (root), everything is locked and still nothing fails.
TEST_F(RunGuard, WithoutALimitEverythingIsLockedAndNothingFails) {
    if (!may_lock_without_limit("/proc/self/status") || !THREADS_AFTER_FORK) {
        GTEST_SKIP() << "this user's lock limit applies, or a forked child may not start threads";
    }
    const int status = in_own_session([] {
        start_run_guard();
        const int failed = what_fails_while_guarded();
        const long locked = locked_kilobytes();
        end_run_guard();
        const long locked_between = locked_kilobytes();  // until output stops or the job does
        pause_run_guard_for_stop(true);
        pause_run_guard_for_stop(false);
        const bool counted = (locked > 1024 && locked_between >= locked) || !LOCKING_IS_COUNTED;
        return failed != 0 ? failed : counted && locked_kilobytes() == 0 ? 0 : 10;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
