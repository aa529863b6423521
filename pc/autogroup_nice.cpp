/*
 * Lowers the nice value of the process's autogroup and later puts the old one back. Lowering keeps
 * the old nice in saved_nice and raises the lowered flag; restoring clears the flag and writes the
 * value, raising it again if the kernel wants a later try. Both hold group_mutex; the exit
 * function sleeps between its tries without it.
 */
#include "pc/autogroup_nice.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr auto KERNEL_WAIT_BETWEEN_CHANGES = std::chrono::milliseconds(100);
constexpr int EXIT_ATTEMPTS = 3;

// The console thread (a stop of the job, the exit cleanup) may change the group
// while the loop's thread starts or ends a run.
std::mutex group_mutex;
// True while saved_nice is still to be written back; atomic because the exit loop reads it without
// the mutex.
std::atomic<bool> lowered{false};
int saved_nice = 0;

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

// 0, or the errno of the refused write (EPERM, EAGAIN...).
int write_autogroup_nice(const char* file, int nice) {
    const int fd = open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d", nice);
    const int error = write(fd, text, static_cast<size_t>(length)) == length ? 0 : errno;
    close(fd);
    return error;
}

}  // namespace

const AutogroupFiles system_autogroup_files = {"/proc/sys/kernel/sched_autogroup_enabled",
                                               "/proc/self/autogroup"};

bool read_autogroup_nice(const char* file, int& nice) {
    FILE* in = std::fopen(file, "r");
    if (in == nullptr) {
        return false;
    }
    char name[128];
    const bool read = std::fscanf(in, "%127s nice %d", name, &nice) == 2;
    std::fclose(in);
    return read;
}

void lower_autogroup_nice(const AutogroupFiles& files, int nice) {
    const std::lock_guard<std::mutex> lock(group_mutex);
    if (lowered.load() || !autogroup_is_on(files.enabled)) {
        return;  // still lowered from a run whose restore the kernel refused
    }
    int saved = 0;
    // Only a real lowering is written: for a wanted -5, a group at 0 is changed and one at -10 is
    // left. The state is set after the write succeeds, so a refusal leaves nothing to restore.
    if (read_autogroup_nice(files.own, saved) && saved > nice &&
        write_autogroup_nice(files.own, nice) == 0) {
        saved_nice = saved;
        lowered.store(true);
    }
}

void restore_autogroup_nice(const AutogroupFiles& files) {
    const std::lock_guard<std::mutex> lock(group_mutex);
    // Only EAGAIN keeps the restore pending; after another error it is given up.
    if (lowered.exchange(false) && write_autogroup_nice(files.own, saved_nice) == EAGAIN) {
        lowered.store(true);
    }
}

void restore_autogroup_nice_at_exit(const AutogroupFiles& files) {
    for (int attempt = 0; lowered.load() && attempt < EXIT_ATTEMPTS; ++attempt) {
        restore_autogroup_nice(files);
        if (lowered.load()) {
            // Sleeping half the wait puts the three tries at about 0, 50 and 100 ms.
            std::this_thread::sleep_for(KERNEL_WAIT_BETWEEN_CHANGES / 2);
        }
    }
}
