// What the CPU sections measure the process with, and the sound card they
// measure it on.
#pragma once

#include <string>

// User and system time of the whole process (every thread), in seconds.
double process_cpu_seconds();

// Another process's utime + stime, every thread's, from /proc/PID/stat, in
// seconds; negative once it is gone.
double process_cpu_of(int pid);

// A line of /proc/PID/status (VmRSS, VmLck) in megabytes; 0 where there is none.
double status_mb(int pid, const std::string& key);

// ALSA's null PCM under the name lptgen_bench: a sound card that takes every
// frame at once, so the figures are the program's own.
void use_null_sound_card();
