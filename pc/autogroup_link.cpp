#include "pc/autogroup_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pc/autogroup_watcher.h"

namespace {

using namespace autogroup_protocol;

constexpr int JOIN_TRIES = 3;
constexpr int ANSWER_WAIT_MS = 500;

int64_t monotonic_ms() {
    return autogroup_monotonic_ms();
}

// "lptgen-nice-UID/autogroup-N" in the abstract namespace: nothing on disk
// to leave behind, gone with the watcher.
socklen_t watcher_address(const char* own_file, sockaddr_un& address) {
    int nice = 0;
    char name[64];
    char text[128];
    const int fd = open(own_file, O_RDONLY | O_CLOEXEC);
    const ssize_t length = fd >= 0 ? read(fd, text, sizeof text) : -1;
    if (fd >= 0) {
        close(fd);
    }
    if (length <= 0 || !parse_autogroup(text, static_cast<int>(length), name, sizeof name, nice)) {
        return 0;
    }
    address = {};
    address.sun_family = AF_UNIX;
    const int used = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                                   "lptgen-nice-%u%s", static_cast<unsigned>(geteuid()), name);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(used));
}

// A watcher of this user's: one bound by another user could lie about the group.
int connect_to_watcher(const sockaddr_un& address, socklen_t length) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Bound here, so that the instance can connect before the watcher runs; the
// watcher is a grandchild, its parent gone at once, so that no zombie stays.
void start_watcher(const sockaddr_un& address, socklen_t length, const char* own_file) {
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        return;
    }
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        listen(listener, MAX_CLIENTS) != 0) {
        close(listener);  // another instance's came first
        return;
    }
    const pid_t middle = fork();
    if (middle == 0) {
        if (fork() == 0) {
            run_autogroup_watcher(listener, own_file);
        }
        _exit(0);
    }
    close(listener);
    while (middle > 0 && waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The answers owed, read in order: the last one read is the newest's.
bool read_answers(WatcherLink& link, char expected, int timeout_ms) {
    const int64_t deadline = monotonic_ms() + timeout_ms;
    char reply = 0;
    while (link.owed > 0) {
        pollfd polled = {link.fd, POLLIN, 0};
        const int64_t left = deadline - monotonic_ms();
        const int ready = left > 0 ? poll(&polled, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready != 1 || recv(link.fd, &reply, 1, 0) != 1) {
            return false;
        }
        --link.owed;
    }
    return reply == expected;
}

// Answers already there are taken, so that they never pile up.
void take_ready_answers(WatcherLink& link) {
    char replies[16];
    ssize_t length = 0;
    while (link.owed > 0 && (length = recv(link.fd, replies, sizeof replies, MSG_DONTWAIT)) > 0) {
        link.owed -= static_cast<int>(length);
    }
}

bool tell(WatcherLink& link, char message, bool answered) {
    take_ready_answers(link);
    if (send(link.fd, &message, 1, MSG_NOSIGNAL) != 1) {
        return false;
    }
    link.owed += answered ? 1 : 0;
    return true;
}

}  // namespace

WatcherLink join_autogroup_watcher(const char* own_file) {
    sockaddr_un address{};
    const socklen_t length = watcher_address(own_file, address);
    for (int tries = 0; length > 0 && tries < JOIN_TRIES; ++tries) {
        const int connection = connect_to_watcher(address, length);
        if (connection >= 0 || errno == EACCES) {
            return {connection, 0};
        }
        start_watcher(address, length, own_file);
    }
    return {};
}

bool hold_autogroup(WatcherLink& link) {
    return tell(link, HOLD, true) && read_answers(link, HELD, ANSWER_WAIT_MS);
}

bool let_go_of_autogroup(WatcherLink& link, bool at_once, int timeout_ms) {
    if (!at_once) {
        return tell(link, LET_GO_LATER, false);
    }
    return tell(link, LET_GO, true) && read_answers(link, PUT_BACK, timeout_ms);
}
