// Measured on a 6.18 kernel with the default throttling (950000 us of every
// 1000000): a SCHED_FIFO loop spinning on one CPU stops for 50 ms every second.
// So the loop is real-time only where throttling is off; otherwise it gets the
// highest ordinary priority, which no throttle stops. The helper threads sleep
// nearly always, so SCHED_FIFO for them costs no throttling and lets them
// preempt the loop the moment a key arrives.
// Measured on a 7.3 kernel with throttling off (runtime = period) and a busy
// program from another session on the loop's CPU: the kernel's fair server
// still gives it 50 ms of every second (6 %, 4 stops in 5 s); at nice -20 with
// the autogroup lowered it gets 3 % in short slices (14 stops, 57 ms in all).
#include "pc/run_guard.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "output/pc_ops.h"
#include "pc/autogroup_nice.h"
#include "pc/memory_lock.h"

namespace {

constexpr const char* RT_RUNTIME_FILE = "/proc/sys/kernel/sched_rt_runtime_us";
constexpr const char* RT_PERIOD_FILE = "/proc/sys/kernel/sched_rt_period_us";
constexpr int LOOP_RT_PRIORITY = 1;
constexpr int HELPER_RT_PRIORITY = 2;  // above the loop
constexpr int LOOP_NICE = -20;
constexpr int MAX_HELPERS = 32;

struct SavedPolicy {
    pid_t tid;
    int policy;
    sched_param param;
};

struct GuardState {
    bool active = false;
    bool affinity_saved = false;
    cpu_set_t affinity;
    bool policy_raised = false;
    SavedPolicy own_policy;
    bool nice_raised = false;
    int own_nice = 0;
    SavedPolicy helpers[MAX_HELPERS];
    int helper_count = 0;
};

bool guard_enabled = true;
GuardState guard;
std::atomic<bool> run_guarded{false};  // guard.active, for the console thread
const AutogroupFiles* autogroup_files = &system_autogroup_files;
// Locking takes about a millisecond, so the memory stays locked from run to
// run while output is on. Under the mutex: a stop of the job lets it go on the
// console thread.
std::mutex memory_mutex;
bool memory_held = false;

pid_t own_tid() {
    return gettid();
}

void pin_to_current_cpu() {
    const int cpu = sched_getcpu();
    if (cpu < 0 || sched_getaffinity(0, sizeof guard.affinity, &guard.affinity) != 0) {
        return;
    }
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(static_cast<unsigned>(cpu), &only);
    guard.affinity_saved = sched_setaffinity(0, sizeof only, &only) == 0;
}

bool save_policy(pid_t tid, SavedPolicy& saved) {
    saved.tid = tid;
    saved.policy = sched_getscheduler(tid);
    return saved.policy >= 0 && sched_getparam(tid, &saved.param) == 0;
}

bool set_fifo(pid_t tid, int priority) {
    const sched_param param{priority};
    return sched_setscheduler(tid, SCHED_FIFO, &param) == 0;
}

void raise_loop_thread() {
    if (!realtime_is_throttled(RT_RUNTIME_FILE, RT_PERIOD_FILE)) {
        guard.policy_raised = save_policy(0, guard.own_policy) &&
                              guard.own_policy.policy != SCHED_FIFO &&
                              set_fifo(0, LOOP_RT_PRIORITY);
        if (guard.policy_raised) {
            return;
        }
    }
    errno = 0;
    guard.own_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(own_tid()));
    guard.nice_raised = errno == 0 && guard.own_nice > LOOP_NICE &&
                        setpriority(PRIO_PROCESS, static_cast<id_t>(own_tid()), LOOP_NICE) == 0;
}

bool real_time(int policy) {
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

// The loop's real-time priority once it is raised: its own where the process
// came with one (chrt), else LOOP_RT_PRIORITY.
int loop_priority() {
    SavedPolicy own{};
    if (save_policy(0, own) && real_time(own.policy)) {
        return own.param.sched_priority > LOOP_RT_PRIORITY ? own.param.sched_priority
                                                           : LOOP_RT_PRIORITY;
    }
    return LOOP_RT_PRIORITY;
}

// A helper goes above the loop whatever policy the process came with: one at
// the loop's priority would never run beside it on one CPU, and a key would
// not end the run.
void raise_helper(pid_t tid, int above) {
    SavedPolicy& saved = guard.helpers[guard.helper_count];
    const int wanted =
        std::min(std::max(HELPER_RT_PRIORITY, above + 1), sched_get_priority_max(SCHED_FIFO));
    if (save_policy(tid, saved) &&
        (!real_time(saved.policy) || saved.param.sched_priority < wanted) &&
        set_fifo(tid, wanted)) {
        ++guard.helper_count;
    }
}

void raise_helper_threads() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return;
    }
    const pid_t self = own_tid();
    const int above = loop_priority();
    while (const dirent* entry = readdir(tasks)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid > 0 && tid != self && guard.helper_count < MAX_HELPERS) {
            raise_helper(tid, above);
        }
    }
    closedir(tasks);
}

void hold_run_memory() {
    const std::lock_guard<std::mutex> lock(memory_mutex);
    if (!memory_held) {
        memory_held = lock_run_memory();
    }
}

void restore_policy(const SavedPolicy& saved) {
    sched_setscheduler(saved.tid, saved.policy, &saved.param);  // a thread gone is fine
}

// Off, the guard touches nothing, but for one thing: a process started under
// a real-time policy still gets its helpers above the loop, or on one CPU no
// key would ever end a run.
void start_unguarded_run() {
    SavedPolicy own{};
    if (!save_policy(0, own) || !real_time(own.policy)) {
        return;
    }
    guard = GuardState{};
    guard.active = true;
    raise_helper_threads();
}

}  // namespace

bool realtime_is_throttled(const char* runtime_file, const char* period_file) {
    std::ifstream runtime_in(runtime_file);
    std::ifstream period_in(period_file);
    long runtime = 0;
    long period = 0;
    if (!(runtime_in >> runtime)) {
        return true;  // unknown: assume the kernel's default throttle
    }
    // A runtime of the whole period leaves nothing to throttle.
    return runtime != -1 && !(period_in >> period && runtime >= period);
}

void set_run_guard_autogroup_files(const AutogroupFiles* files) {
    autogroup_files = files != nullptr ? files : &system_autogroup_files;
}

void set_run_guard_enabled(bool enabled) {
    guard_enabled = enabled;
}

void start_run_guard() {
    if (guard.active) {
        return;
    }
    if (!guard_enabled) {
        start_unguarded_run();
        return;
    }
    guard = GuardState{};
    guard.active = true;
    // First, while the thread is still ordinary: it may start the session's
    // watcher, which should not be born pinned and real-time.
    lower_autogroup_nice(*autogroup_files, LOOP_NICE);
    pin_to_current_cpu();
    raise_helper_threads();
    raise_loop_thread();
    hold_run_memory();
    run_guarded.store(true);
}

void start_run_guard_for_port() {
    if (!data_port_on_signal_time()) {
        start_run_guard();
    } else if (!guard.active) {
        start_unguarded_run();  // classic timing spins on a virtual device too
    }
}

void end_run_guard() {
    if (!guard.active) {
        return;
    }
    restore_autogroup_nice(*autogroup_files, false);  // a key's next run finds it lowered
    if (guard.nice_raised) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(own_tid()), guard.own_nice);
    }
    if (guard.policy_raised) {
        restore_policy(guard.own_policy);
    }
    for (int i = 0; i < guard.helper_count; ++i) {
        restore_policy(guard.helpers[i]);
    }
    if (guard.affinity_saved) {
        sched_setaffinity(0, sizeof guard.affinity, &guard.affinity);
    }
    guard.active = false;
    run_guarded.store(false);
}

void release_run_memory() {
    const std::lock_guard<std::mutex> lock(memory_mutex);
    if (memory_held) {
        unlock_run_memory();
        memory_held = false;
    }
}

void note_output_stopped() {
    release_run_memory();
}

void pause_run_guard_for_stop(bool stopping) {
    if (stopping) {
        release_run_memory();                            // the next run locks it again
        restore_autogroup_nice(*autogroup_files, true);  // the shell's, while stopped
    } else if (run_guarded.load()) {
        lower_autogroup_nice(*autogroup_files, LOOP_NICE);
    }
}

void release_run_guard_at_exit() {
    release_run_memory();
    restore_autogroup_nice_at_exit(*autogroup_files);
}
