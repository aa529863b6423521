/*
 * Takes CPU time, memory and context switches from getrusage and the text files under /proc, for
 * this process or another one by its pid. The CPU and wake-up figures are running totals, so a
 * caller reads them before and after a stretch of time and works with the difference; for
 * wake-ups, two thread_wakeups snapshots go to most_other_wakeups_per_second. Unreadable entries
 * show in the result, as -1, 0 or a thread left out.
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

// ALSA reads ALSA_CONFIG_PATH when it loads its configuration, so this has to run before the first
// PCM is opened. The temporary stream closes at the end of its statement, so the file is complete
// before the variable names it.
void use_null_sound_card() {
    const std::string path = "/tmp/lptgen_bench_asound_" + std::to_string(getpid()) + ".conf";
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
        if (line.rfind("Name:", 0) == 0) {
            const std::string name = line.substr(line.find_first_not_of(" \t", 5));
            std::strncpy(thread.name, name.c_str(), sizeof thread.name - 1);
            thread.name[sizeof thread.name - 1] = 0;
        } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            // 24 is the length of "voluntary_ctxt_switches:". The match at position 0 keeps out
            // the "nonvoluntary_ctxt_switches:" line.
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
        // atoi turns "." and ".." into 0, which drops them. A thread that ends during the listing
        // has no readable status file and is left out too.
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
            if (after[a].tid != before[b].tid) {
                continue;
            }
            // From 200 to 1200 switches in 5 s is 200 a second. seconds must not be 0.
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

double process_cpu_of(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The name in parentheses may itself hold spaces and parentheses, so fields are counted from
    // the last ')'. Two characters on starts field 3; fields 14 and 15 are utime and stime in
    // clock ticks, so 250 ticks at 100 a second are 2.5 s.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        if (k >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double status_mb(int pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            // stod skips the blanks and stops at the unit; the kernel gives kB, so 3072 becomes 3.
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
        }
    }
    return 0;
}
