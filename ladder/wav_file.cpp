#include "ladder/wav_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ladder/wav_riff.h"

namespace {

constexpr const char* PATH_HINT = " (wav:PATH names a file to create or overwrite)";
// The name may be replaced between the look and the open; tried again this often.
constexpr int OPEN_TRIES = 3;
constexpr int OPEN_FLAGS = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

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

std::string kind_error(const char* kind) {
    return std::string("is ") + kind + ", not a file" + PATH_HINT;
}

// Written through, a link would let whoever made it choose the file replaced.
std::string link_error() {
    return std::string("is a symbolic link, which wav: does not write through") + PATH_HINT;
}

std::string errno_error(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error) + PATH_HINT;
}

// A regular file is held exclusively for the whole recording, so that a second
// program cannot empty it under the first; file systems without locks are let be.
bool lock_recording(int fd, const std::string& path, std::string& error) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
        return true;
    }
    error = path + " is being recorded by another program";
    return false;
}

// Room for the header (the larger, a float file's) on the file system of fd
// (the file, or the folder a new one goes in) and under the file size limit,
// so that the start cannot fail half way. A limit is then an error of the
// write, not a kill.
bool has_room(int fd, std::string& error) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < WAV_FLOAT_HEADER_BYTES) {
        error = std::string("cannot start the recording: ") + std::strerror(EFBIG) +
                " (the file size limit, ulimit -f, is " + std::to_string(limit.rlim_cur) +
                " bytes)";
        return false;
    }
    struct statvfs room {};
    const uint64_t blocks = fstatvfs(fd, &room) != 0 ? 1
                            : geteuid() == 0         ? room.f_bfree
                                                     : room.f_bavail;
    if (blocks * room.f_frsize < WAV_FLOAT_HEADER_BYTES && room.f_frsize > 0) {
        error = std::string("cannot start the recording: ") + std::strerror(ENOSPC);
        return false;
    }
    return true;
}

struct PathParts {
    std::string folder;
    std::string name;
};

PathParts split_path(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// What is at the name now, as it is (a link not followed): 0, or the errno.
int look_at(const RecordingFile& file, struct stat& status) {
    if (file.name.empty()) {
        return fstat(file.folder_fd, &status) == 0 ? 0 : errno;
    }
    return fstatat(file.folder_fd, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? 0
                                                                                         : errno;
}

// The name is free: the file made, only once there is room for its start.
int create_file(RecordingFile& file, std::string& error) {
    if (!has_room(file.folder_fd, error)) {
        return -1;
    }
    file.fd = openat(file.folder_fd, file.name.c_str(), OPEN_FLAGS | O_CREAT | O_EXCL, 0666);
    file.created = file.fd >= 0;
    return file.fd >= 0 ? 0 : errno;
}

// One look and open of the name: 0 with file.fd open, EAGAIN where the name
// changed under it, or -1 with error set.
int open_once(RecordingFile& file, std::string& error) {
    struct stat status {};
    const int looked = look_at(file, status);
    if (looked == ENOENT) {
        const int created = create_file(file, error);
        if (created == EEXIST) {
            return EAGAIN;
        }
        if (created > 0) {
            error = errno_error("cannot create the file", created);
        }
        return created == 0 ? 0 : -1;
    }
    if (looked != 0) {
        error = errno_error("cannot create the file", looked);
        return -1;
    }
    // Refused before it is opened: opening a device or a FIFO may act on it.
    const char* kind = S_ISLNK(status.st_mode) ? nullptr : unrecordable_kind(status);
    if (S_ISLNK(status.st_mode) || kind != nullptr) {
        error = S_ISLNK(status.st_mode) ? link_error() : kind_error(kind);
        return -1;
    }
    file.fd = openat(file.folder_fd, file.name.c_str(), OPEN_FLAGS);
    if (file.fd >= 0) {
        return 0;
    }
    if (errno == ENOENT || errno == ELOOP) {
        return EAGAIN;  // removed, or made a link, since the look
    }
    error = errno_error("cannot open the file", errno);
    return -1;
}

// What was opened, checked on the descriptor itself: what the name showed
// before the open may have been replaced.
bool check_opened(RecordingFile& file, const std::string& path, std::string& error) {
    struct stat status {};
    if (fstat(file.fd, &status) != 0) {
        error = errno_error("cannot open the file", errno);
        return false;
    }
    if (const char* kind = unrecordable_kind(status)) {
        error = kind_error(kind);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        return true;  // /dev/null: no room, lock or cut needed
    }
    return lock_recording(file.fd, path, error) && (file.created || has_room(file.fd, error));
}

}  // namespace

bool open_recording_file(const std::string& path, RecordingFile& file, std::string& error) {
    file = RecordingFile{};
    const PathParts parts = split_path(path);
    file.folder_fd = open(parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (file.folder_fd < 0) {
        error = errno_error("cannot create the file", errno);
        return false;
    }
    file.name = parts.name;
    int outcome = EAGAIN;
    for (int tries = 0; outcome == EAGAIN && tries < OPEN_TRIES; ++tries) {
        outcome = open_once(file, error);
    }
    if (outcome == EAGAIN) {
        error = std::string("the file changed while it was opened") + PATH_HINT;
    }
    if (outcome != 0 || !check_opened(file, path, error)) {
        drop_recording_file(file);
        return false;
    }
    return true;
}

bool keep_recording_file(RecordingFile& file, off_t length, std::string& error) {
    struct stat status {};
    if (fstat(file.fd, &status) == 0 && S_ISREG(status.st_mode) &&
        ftruncate(file.fd, length) != 0) {
        error = std::string("cannot empty the file: ") + std::strerror(errno);
        return false;
    }
    close(file.folder_fd);
    file.folder_fd = -1;
    return true;
}

void drop_recording_file(RecordingFile& file) {
    struct stat opened {};
    struct stat named {};
    // Removed only while the name is still the file made here.
    if (file.created && fstat(file.fd, &opened) == 0 && look_at(file, named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        unlinkat(file.folder_fd, file.name.c_str(), 0);
    }
    if (file.fd >= 0) {
        close(file.fd);
    }
    if (file.folder_fd >= 0) {
        close(file.folder_fd);
    }
    file = RecordingFile{};
}
