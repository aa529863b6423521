#include "pc/autogroup_nice.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "pc/autogroup_link.h"
#include "pc/autogroup_watcher.h"

namespace {

constexpr int CAP_SYS_NICE_BIT = 23;
// How long the way out waits for the watcher to put the group back: the
// kernel's wait between two changes, and some.
constexpr int PUT_BACK_WAIT_MS = 150;
constexpr int PUT_BACK_AT_EXIT_MS = 1000;

// The console thread (a stop of the job, the exit cleanup) may change the group
// while the loop's thread starts or ends a run.
std::mutex group_mutex;
WatcherLink watcher;   // the connection to the session's watcher, kept to the exit
bool holding = false;  // the watcher counts this instance as holding the group lowered

bool autogroup_is_on(const char* enabled_file) {
    int enabled = 0;
    FILE* in = std::fopen(enabled_file, "r");
    if (in == nullptr) {
        return false;
    }
    const bool read = std::fscanf(in, "%d", &enabled) == 1;
    std::fclose(in);
    return read && enabled != 0;
}

bool has_nice_capability() {
    FILE* in = std::fopen("/proc/self/status", "r");
    if (in == nullptr) {
        return false;
    }
    char line[256];
    unsigned long long effective = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, in) != nullptr) {
        found = std::sscanf(line, "CapEff: %llx", &effective) == 1;
    }
    std::fclose(in);
    return found && (effective >> CAP_SYS_NICE_BIT & 1) != 0;
}

// Asked first, so that no watcher is started for a group that cannot be
// lowered. The capability is read once: it does not change while the program
// runs, and a run's start should not read a /proc file more than it must.
bool may_lower_to(int nice) {
    static const bool capable = has_nice_capability();
    rlimit limit{};
    const rlim_t needed = static_cast<rlim_t>(20 - nice);
    return capable || (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur >= needed);
}

void forget_watcher() {
    close(watcher.fd);
    watcher = WatcherLink{};
}

}  // namespace

const AutogroupFiles system_autogroup_files = {"/proc/sys/kernel/sched_autogroup_enabled",
                                               "/proc/self/autogroup"};

bool read_autogroup_nice(const char* file, int& nice) {
    FILE* in = std::fopen(file, "r");
    if (in == nullptr) {
        return false;
    }
    char text[128];
    const size_t length = std::fread(text, 1, sizeof text, in);
    std::fclose(in);
    char name[64];
    return parse_autogroup(text, static_cast<int>(length), name, sizeof name, nice);
}

// The watcher counts this instance before the group is read, so that what it
// puts back is never a value a run lowered, and a group found lowered (the
// run before, a key ago, or another instance's) cannot be put back by another
// instance's end after this one looked: their messages come on connections of
// their own, in no order between them. Lowered already, nothing is written.
void lower_autogroup_nice(const AutogroupFiles& files, int nice) {
    const std::lock_guard<std::mutex> lock(group_mutex);
    if (holding || !autogroup_is_on(files.enabled) || !may_lower_to(nice)) {
        return;
    }
    if (watcher.fd < 0) {
        watcher = join_autogroup_watcher(files.own);
    }
    if (watcher.fd < 0) {
        return;  // nobody would put it back after a kill: not lowered
    }
    if (!hold_autogroup(watcher)) {
        forget_watcher();
        return;
    }
    holding = true;
    int current = 0;
    if (read_autogroup_nice(files.own, current) && current > nice) {
        write_autogroup_nice(files.own, nice);  // refused within the kernel's wait: not lowered
    }
}

void restore_autogroup_nice(const AutogroupFiles&, bool at_once) {
    const std::lock_guard<std::mutex> lock(group_mutex);
    if (holding && !let_go_of_autogroup(watcher, at_once, PUT_BACK_WAIT_MS)) {
        forget_watcher();
    }
    holding = false;
}

// Also where a run's end let go for later: the watcher puts it back now.
void restore_autogroup_nice_at_exit(const AutogroupFiles&) {
    const std::lock_guard<std::mutex> lock(group_mutex);
    if (watcher.fd >= 0) {
        let_go_of_autogroup(watcher, true, PUT_BACK_AT_EXIT_MS);
        forget_watcher();
    }
    holding = false;
}
