#include "pc/autogroup_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

using namespace autogroup_protocol;

// A run's end lets go this long before the group is put back: a key ends one
// run and starts the next within a millisecond, which then finds the group
// still lowered, with nothing written.
constexpr int64_t LINGER_MS = 200;
// A group found at the lowest nice with no run holding it was left there by a
// run that could not put it back (killed before the watcher was there): the
// session's own value is then the default, never -20.
constexpr int LOWEST_NICE = -20;
constexpr int DEFAULT_NICE = 0;
// The kernel takes one change of a group's nice in 100 ms (from a process
// without CAP_SYS_ADMIN, whichever group it was): a refusal is tried again.
constexpr long RETRY_NS = 20000000;
constexpr int PUT_BACK_TRIES = 100;
// The instance that started the watcher connects at once; if it never does
// (killed in between), the watcher does not stay.
constexpr int FIRST_CONNECTION_MS = 5000;

volatile sig_atomic_t told_to_end = 0;

// ---- the watcher's own code: after a fork of a threaded process, system
// calls and plain code only.

bool read_group_nice(const char* file, int& nice) {
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[128];
    const ssize_t length = read(fd, text, sizeof text);
    close(fd);
    char name[64];
    return length > 0 && parse_autogroup(text, static_cast<int>(length), name, sizeof name, nice);
}

struct Client {
    int fd;
    bool holding;
};

struct Watch {
    const char* own_file;
    int listener;
    Client clients[MAX_CLIENTS];
    int count;
    int holders;
    int original;         // the group's nice before its first holder lowered it
    int64_t put_back_at;  // the last holder let go for later: when; 0 if not
};

int64_t monotonic_ms() {
    return autogroup_monotonic_ms();
}

void put_back(Watch& watch) {
    watch.put_back_at = 0;
    for (int tries = 0; tries < PUT_BACK_TRIES; ++tries) {
        int nice = 0;
        if (!read_group_nice(watch.own_file, nice) || nice == watch.original ||
            write_autogroup_nice(watch.own_file, watch.original) != EAGAIN) {
            return;
        }
        const timespec wait = {0, RETRY_NS};
        nanosleep(&wait, nullptr);
    }
}

void answer(int fd, char reply) {
    [[maybe_unused]] const ssize_t sent = send(fd, &reply, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The last holder gone: put back now, or (let go for later) in a moment.
void release(Watch& watch, Client& client, bool later) {
    if (client.holding) {
        client.holding = false;
        if (--watch.holders == 0) {
            watch.put_back_at = monotonic_ms() + LINGER_MS;
        }
    }
    if (!later && watch.holders == 0 && watch.put_back_at != 0) {
        put_back(watch);
    }
}

void hold(Watch& watch, Client& client) {
    if (client.holding) {
        return;
    }
    // Still lowered from a let-go for later: what it had stays what it had.
    if (watch.holders == 0 && watch.put_back_at == 0) {
        int nice = DEFAULT_NICE;
        watch.original =
            read_group_nice(watch.own_file, nice) && nice > LOWEST_NICE ? nice : DEFAULT_NICE;
    }
    watch.put_back_at = 0;
    client.holding = true;
    ++watch.holders;
}

void take_message(Watch& watch, Client& client, char message) {
    if (message == HOLD) {
        hold(watch, client);
        answer(client.fd, HELD);
    } else if (message == LET_GO) {
        release(watch, client, false);
        answer(client.fd, PUT_BACK);
    } else if (message == LET_GO_LATER) {
        release(watch, client, true);
    }
}

// False once the client is gone: closed, whatever ended it, it holds no more.
bool serve(Watch& watch, Client& client) {
    char messages[16];
    const ssize_t length = recv(client.fd, messages, sizeof messages, MSG_DONTWAIT);
    if (length < 0 && (errno == EAGAIN || errno == EINTR)) {
        return true;
    }
    if (length <= 0) {
        release(watch, client, false);
        close(client.fd);
        return false;
    }
    for (ssize_t i = 0; i < length; ++i) {
        take_message(watch, client, messages[i]);
    }
    return true;
}

void accept_client(Watch& watch) {
    const int fd = accept4(watch.listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0 && watch.count == MAX_CLIENTS) {
        close(fd);
    } else if (fd >= 0) {
        watch.clients[watch.count++] = {fd, false};
    }
}

[[noreturn]] void end_watch(Watch& watch) {
    if (watch.holders > 0 || watch.put_back_at != 0) {
        put_back(watch);
    }
    _exit(0);
}

// How long poll may wait: for the first connection, for a let-go for later
// to come due, or for ever.
int poll_timeout(const Watch& watch, bool joined) {
    if (watch.put_back_at != 0) {
        const int64_t left = watch.put_back_at - monotonic_ms();
        return left > 0 ? static_cast<int>(left) : 0;
    }
    return joined ? -1 : FIRST_CONNECTION_MS;
}

[[noreturn]] void watch_clients(Watch& watch) {
    pollfd polled[MAX_CLIENTS + 1];
    bool joined = false;
    for (;;) {
        if (told_to_end != 0) {
            end_watch(watch);
        }
        polled[0] = {watch.listener, POLLIN, 0};
        for (int i = 0; i < watch.count; ++i) {
            polled[i + 1] = {watch.clients[i].fd, POLLIN, 0};
        }
        const int ready =
            poll(polled, static_cast<nfds_t>(watch.count + 1), poll_timeout(watch, joined));
        if (ready == 0 && !joined) {
            end_watch(watch);  // the instance that started it never came
        }
        if (ready < 0) {
            continue;
        }
        int kept = 0;
        for (int i = 0; i < watch.count; ++i) {
            Client client = watch.clients[i];
            if (polled[i + 1].revents == 0 || serve(watch, client)) {
                watch.clients[kept++] = client;
            }
        }
        watch.count = kept;
        if ((polled[0].revents & POLLIN) != 0) {
            accept_client(watch);
            joined = true;
        }
        // Messages first: a hold that came with the moment cancels the putting back.
        if (watch.put_back_at != 0 && monotonic_ms() >= watch.put_back_at) {
            put_back(watch);
        }
        if (joined && watch.count == 0) {
            close(watch.listener);  // one connecting now is refused and starts another
            end_watch(watch);
        }
    }
}

void on_end_signal(int) {
    told_to_end = 1;
}

void close_all_but(int kept) {
    const auto first_kept = static_cast<unsigned>(kept);
    if ((first_kept > 0 && close_range(0, first_kept - 1, 0) != 0) ||
        close_range(first_kept + 1, UINT_MAX, 0) != 0) {
        for (int fd = 0; fd < 1024; ++fd) {
            if (fd != kept) {
                close(fd);
            }
        }
    }
}

// Nothing of the program is kept: its handlers, its blocked signals, its
// descriptors (the terminal among them), its process group (so that the job's
// signals, Ctrl-C and Ctrl-Z, are not the watcher's), its real-time policy.
// The session is kept: it is what names the group.
[[noreturn]] void become_watcher(int listener, const char* own_file) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        sigaction(signal_number, &action, nullptr);
    }
    action.sa_handler = SIG_IGN;
    for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) {
        sigaction(signal_number, &action, nullptr);
    }
    action.sa_handler = on_end_signal;
    sigaction(SIGTERM, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setpgid(0, 0);
    close_all_but(listener);
    [[maybe_unused]] const int moved = chdir("/");
    const sched_param ordinary{};
    sched_setscheduler(0, SCHED_OTHER, &ordinary);
    prctl(PR_SET_NAME, "lptgen-nice", 0, 0, 0);
    static Watch watch;
    watch.own_file = own_file;
    watch.listener = listener;
    watch_clients(watch);
}

}  // namespace

bool parse_autogroup(const char* text, int length, char* name, int name_size, int& nice) {
    int at = 0;
    int used = 0;
    while (at < length && text[at] != ' ' && text[at] != '\n' && used < name_size - 1) {
        name[used++] = text[at++];
    }
    name[used] = '\0';
    constexpr char WORD[] = " nice ";
    const int word_length = static_cast<int>(sizeof WORD) - 1;
    if (used == 0 || at + word_length > length || std::memcmp(text + at, WORD, word_length) != 0) {
        return false;
    }
    at += word_length;
    const bool negative = at < length && text[at] == '-';
    at += negative ? 1 : 0;
    int value = 0;
    int digits = 0;
    for (; at < length && text[at] >= '0' && text[at] <= '9' && digits < 3; ++at, ++digits) {
        value = value * 10 + (text[at] - '0');
    }
    if (digits == 0) {
        return false;
    }
    nice = negative ? -value : value;
    return true;
}

int write_autogroup_nice(const char* file, int nice) {
    const int fd = open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    char text[8];
    int length = 0;
    unsigned magnitude = static_cast<unsigned>(nice < 0 ? -nice : nice);
    char digits[4];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 && count < 3);
    if (nice < 0) {
        text[length++] = '-';
    }
    while (count > 0) {
        text[length++] = digits[--count];
    }
    const int error = write(fd, text, static_cast<size_t>(length)) == length ? 0 : errno;
    close(fd);
    return error;
}

[[noreturn]] void run_autogroup_watcher(int listener, const char* own_file) {
    become_watcher(listener, own_file);
}

int64_t autogroup_monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
