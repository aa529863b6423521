// What the CPU sections measure the process with, and the sound card they
// measure it on.
#pragma once

#include <string>

// User and system time of the whole process (every thread), in seconds.
double process_cpu_seconds();

// Another process's time on a CPU, every thread's, from
// /proc/PID/task/*/schedstat (nanoseconds), in seconds; negative once it is gone.
double process_cpu_of(int pid);

// A line of /proc/PID/status (VmRSS, VmLck) in megabytes; 0 where there is none.
double status_mb(int pid, const std::string& key);

// ALSA's null PCM under the name lptgen_bench: a sound card that takes every
// frame at once, so the figures are the program's own.
void use_null_sound_card();

// A file of this bench process's own under /tmp, so that two benches at once
// never open each other's recording.
std::string bench_scratch_path(const char* name);

// The voluntary context switches (wake-ups from a sleep) of every thread of
// this process so far, by thread id, and its name.
struct ThreadWakeups {
    int tid;
    unsigned long long wakeups;
    char name[16];
};
inline constexpr int MAX_THREADS_MEASURED = 32;
int thread_wakeups(ThreadWakeups* threads, int capacity);

// Wake-ups a second between two counts: loop_tid's in loop_rate, and the
// most of any other thread's (threads that came or went between are left out).
double most_other_wakeups_per_second(const ThreadWakeups* before, int before_count,
                                     const ThreadWakeups* after, int after_count, double seconds,
                                     int loop_tid, double& loop_rate);
