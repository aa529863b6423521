/*
 * Reads what the system records about processes: the bench's own CPU time and thread switches, and
 * the CPU time and memory of another process by its pid. Apart from getrusage for the bench
 * itself, the figures come from text files under /proc, whose threads may come and go during a
 * read, so an entry that cannot be read is skipped. The counters only grow; callers take two
 * readings and work with the difference. Scratch files for the bench are named here too.
 */
#include "bench/process_measures.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string bench_scratch_path(const char* name) {
    // The pid keeps two benches running at once from sharing a file, while repeated calls in one
    // process give the same path.
    return "/tmp/lptgen-bench-" + std::to_string(getpid()) + "-" + name;
}

void use_null_sound_card() {
    const std::string path = bench_scratch_path("asound.conf");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the variable points to it.
    std::ofstream(path) << "pcm.lptgen_bench { type null }\n";
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

namespace {

// The name and the voluntary switches from a thread's status file.
bool read_thread(const std::string& status_path, ThreadWakeups& thread) {
    std::ifstream in(status_path);
    std::string line;
    bool counted = false;
    while (std::getline(in, line)) {
        // Tests for a prefix, not for a match anywhere: the status file also has a
        // nonvoluntary_ctxt_switches line, which contains the text searched for below.
        if (line.rfind("Name:", 0) == 0) {
            const std::string name = line.substr(line.find_first_not_of(" \t", 5));
            std::strncpy(thread.name, name.c_str(), sizeof thread.name - 1);
            // strncpy writes no terminator when the name fills the space, so the last byte is set
            // by hand.
            thread.name[sizeof thread.name - 1] = 0;
        } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            thread.wakeups = std::strtoull(line.c_str() + 24, nullptr, 10);
            counted = true;
        }
    }
    return counted;
}

}  // namespace

int thread_wakeups(ThreadWakeups* threads, int capacity) {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return 0;
    }
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        ThreadWakeups thread{std::atoi(entry->d_name), 0, ""};
        // The entries "." and ".." convert to 0 and are dropped by the tid test. Threads beyond
        // the capacity are left out.
        if (thread.tid > 0 && count < capacity &&
            read_thread("/proc/self/task/" + std::string(entry->d_name) + "/status", thread)) {
            threads[count++] = thread;
        }
    }
    closedir(tasks);
    return count;
}

double most_other_wakeups_per_second(const ThreadWakeups* before, int before_count,
                                     const ThreadWakeups* after, int after_count, double seconds,
                                     int loop_tid, double& loop_rate) {
    double most = 0;
    loop_rate = 0;
    for (int a = 0; a < after_count; ++a) {
        for (int b = 0; b < before_count; ++b) {
            // Pairs the two readings by thread id, so a thread present in only one of them has no
            // rate. A count going from 200 to 1200 in 2 s gives 500 a second.
            if (after[a].tid != before[b].tid) {
                continue;
            }
            const double rate = static_cast<double>(after[a].wakeups - before[b].wakeups) / seconds;
            if (after[a].tid == loop_tid) {
                loop_rate = rate;
            } else if (rate > most) {
                most = rate;
            }
        }
    }
    return most;
}

// Every thread's time on a CPU as the scheduler counts it, in nanoseconds
// (the first field of schedstat): the ticks of /proc/PID/stat are 10 ms, as
// coarse as the differences between the programs measured. A thread that
// ends takes its time with it: the programs measured keep theirs.
double process_cpu_of(int pid) {
    const std::string tasks_path = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(tasks_path.c_str());
    if (tasks == nullptr) {
        return -1;
    }
    unsigned long long ns = 0;
    bool any = false;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream in(tasks_path + "/" + entry->d_name + "/schedstat");
        unsigned long long on_cpu = 0;
        // A thread that ended after being listed fails here and is ignored. If none could be read
        // the result is -1, which callers can tell from a process that used no CPU.
        if (in >> on_cpu) {
            ns += on_cpu;
            any = true;
        }
    }
    closedir(tasks);
    return any ? static_cast<double>(ns) / 1e9 : -1;
}

double status_mb(int pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            // The file gives kB and stod stops at the unit: "VmRSS: 20480 kB" becomes 20.
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
        }
    }
    return 0;
}
