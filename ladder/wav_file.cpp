#include "ladder/wav_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* PATH_HINT = " (wav:PATH names a file to create or overwrite)";

bool is_dev_null(const struct stat& status) {
    struct stat null_status {};
    return S_ISCHR(status.st_mode) && stat("/dev/null", &null_status) == 0 &&
           status.st_rdev == null_status.st_rdev;
}

// A recording goes to a regular file or /dev/null; anything else would block
// (a FIFO with no reader) or fail on the header's rewrite. Null if it will do.
const char* unrecordable_kind(const struct stat& status) {
    if (S_ISREG(status.st_mode) || is_dev_null(status)) {
        return nullptr;
    }
    return S_ISDIR(status.st_mode)    ? "a directory"
           : S_ISFIFO(status.st_mode) ? "a FIFO"
           : S_ISSOCK(status.st_mode) ? "a socket"
                                      : "a device";
}

std::string kind_error(const std::string& path, const char* kind) {
    return path + ": is " + kind + ", not a file" + PATH_HINT;
}

// A regular file is held exclusively for the whole recording, so that a second
// program cannot empty it under the first; file systems without locks are let be.
bool lock_recording(int fd, const struct stat& status, const std::string& path,
                    std::string& error) {
    if (!S_ISREG(status.st_mode) || flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
        return true;
    }
    error = path + " is being recorded by another program";
    return false;
}

}  // namespace

// Checked before the open (which must not block) and again on what was opened;
// an existing file is emptied only once it is known to be one, and locked.
int open_recording_file(const std::string& path, std::string& error) {
    struct stat status {};
    const char* kind = stat(path.c_str(), &status) == 0 ? unrecordable_kind(status) : nullptr;
    if (kind != nullptr) {
        error = kind_error(path, kind);
        return -1;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = path + ": cannot create the file: " + std::strerror(errno) + PATH_HINT;
        return -1;
    }
    const bool known = fstat(fd, &status) == 0;
    kind = known ? unrecordable_kind(status) : nullptr;
    if (known && kind == nullptr && !lock_recording(fd, status, path, error)) {
        close(fd);
        return -1;
    }
    if (!known || kind != nullptr || (S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0)) {
        error = kind != nullptr ? kind_error(path, kind)
                                : path + ": cannot empty the file: " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}
