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
// (root, or an RLIMIT_NICE that allows it); remembers what it was.
void lower_autogroup_nice(const AutogroupFiles& files, int nice);
// Puts back what lower_autogroup_nice changed. The kernel takes one change of a
// group's nice in 100 ms from a process without CAP_SYS_ADMIN: a refused one is
// kept to be made at the next lowering (where nothing needs writing) or at exit.
void restore_autogroup_nice(const AutogroupFiles& files);
// At exit: retries a refused restore for a little longer than the kernel's wait.
void restore_autogroup_nice_at_exit(const AutogroupFiles& files);

// "/autogroup-471 nice 0" gives 0; false if the file says nothing of the kind.
bool read_autogroup_nice(const char* file, int& nice);
