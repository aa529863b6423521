// The nice value of the process's autogroup. Where the kernel groups processes
// by session (sched_autogroup_enabled), a thread's nice counts only against the
// threads of its own session: a program started from another terminal still
// takes half the CPU. Lowering the group's nice is what lifts the run above it.
#pragma once

struct AutogroupFiles {
    const char* enabled;  // /proc/sys/kernel/sched_autogroup_enabled
    const char* own;      // /proc/self/autogroup
};

extern const AutogroupFiles system_autogroup_files;

// Lowers the group's nice to `nice` where autogroup is on and the process may
// (root, or an RLIMIT_NICE that allows it), once the session's watcher
// (pc/autogroup_watcher) counts this instance: the watcher puts back what the
// group had when the last instance lets go, or is gone, however it ended.
void lower_autogroup_nice(const AutogroupFiles& files, int nice);
// This instance holds the group lowered no more: put back, if it was the last,
// at once, before this returns (or a little later, where the kernel makes it
// wait), or else within a fifth of a second, unless a run starts by then.
void restore_autogroup_nice(const AutogroupFiles& files, bool at_once);
// At exit: let go, waited for up to a second, and the watcher left.
void restore_autogroup_nice_at_exit(const AutogroupFiles& files);

// "/autogroup-471 nice 0" gives 0; false if the file says nothing of the kind.
bool read_autogroup_nice(const char* file, int& nice);
