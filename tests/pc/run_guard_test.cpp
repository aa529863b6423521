#include "pc/run_guard.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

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

class RunGuard : public ::testing::Test {
  protected:
    void SetUp() override { set_run_guard_enabled(true); }
    void TearDown() override {
        end_run_guard();
        set_run_guard_enabled(true);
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

TEST(RealtimeThrottle, ReadFromTheRuntimeFile) {
    const auto file =
        std::filesystem::temp_directory_path() / ("lptgen_rt_runtime_" + std::to_string(getpid()));
    const struct {
        const char* content;
        bool throttled;
    } cases[] = {{"950000\n", true}, {"-1\n", false}, {"0\n", true}, {"", true}};
    for (const auto& c : cases) {
        std::ofstream(file) << c.content;
        EXPECT_EQ(realtime_is_throttled(file.c_str()), c.throttled) << c.content;
    }
    std::filesystem::remove(file);
    EXPECT_TRUE(realtime_is_throttled(file.c_str()));
}

}  // namespace
