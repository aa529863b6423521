/* Runs one case inside the virtual PC: the program on an 80 x 25 pty, keys typed
 * one at a time, each after the screen has settled, and a report of what it printed
 * and how it ended on standard output. Marks are writes to the first serial port's
 * scratch register: the host's trace records them in order with the parallel port's
 * writes, so they cut the trace into the case's phases.
 *
 *   vm_drive NAME [-u UID] [-g GID] [-G GID,GID] [-e VAR=VALUE]... STEP... -- PROGRAM ARG...
 *
 * Steps, in order: start (the program), mark:N, settle, key:NAME, sleep:MS,
 * touch:FILE, until:FILE, end (waits for the program to exit), peek:0xPORT,
 * poke:0xPORT=0xVALUE (before a case's first mark: a value the program must not change).
 * The last window title the program set (xterm's OSC 2) is reported as "title TEXT".
 * Keys: a, F2, F3, F8, F10, altx, as xterm sends them.
 *
 *   vm_drive cost PORT
 *
 * The cost of one data-register write, the mean of many: outb at PORT, PPWDATA
 * on /dev/parport0, outb again. Static, so that it needs nothing in the guest. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "port_cost.h"

enum {
    MAX_ENV = 16,
    MAX_GROUPS = 8,
    SETTLE_QUIET_MS = 200,
    DEADLINE_MS = 30000,
    TAIL_BYTES = 400,
    TITLE_BYTES = 160
};

static const unsigned short MARK_PORT = 0x3F8 + 7; /* COM1 scratch register */

struct run {
    const char* name;
    uid_t uid;
    gid_t gid;
    gid_t groups[MAX_GROUPS];
    int group_count;
    char* env[MAX_ENV + 4];
    int env_count;
    int master;
    pid_t pid;
    int status; /* -1 while running */
    long screen_bytes;
    long bytes_at_key;
    char tail[TAIL_BYTES]; /* the last bytes sent to the screen, for a report of a failure */
    int failed;
    int err_fd;
    int title_state; /* how much of ESC ] 2 ; has been seen; 4: in the title */
    char title[TITLE_BYTES];
    char title_seen[TITLE_BYTES]; /* the last whole title */
    int title_length;
};

static long now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* Follows xterm's title sequence, ESC ] 2 ; TEXT BEL, through the screen's bytes. */
static void follow_title(struct run* r, char c) {
    static const char start[] = "\033]2;";
    if (r->title_state < 4) {
        r->title_state = c == start[r->title_state] ? r->title_state + 1 : c == '\033';
        r->title_length = 0;
    } else if (c == '\007' || c == '\033') {
        r->title[r->title_length] = '\0';
        memcpy(r->title_seen, r->title, sizeof r->title);
        r->title_state = c == '\033';
    } else if (r->title_length + 1 < TITLE_BYTES) {
        r->title[r->title_length++] = c;
    }
}

/* Reads what the program sent to the screen for up to ms; false once it has closed. */
static int drain(struct run* r, int ms) {
    struct pollfd p = {r->master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) {
        return 1;
    }
    char buffer[4096];
    const ssize_t n = read(r->master, buffer, sizeof buffer);
    if (n <= 0) {
        return 0;
    }
    for (ssize_t i = 0; i < n; ++i) {
        r->tail[(r->screen_bytes + i) % TAIL_BYTES] = buffer[i];
        follow_title(r, buffer[i]);
    }
    r->screen_bytes += n;
    return 1;
}

static void fail(struct run* r, const char* what) {
    printf("error: %s\n", what);
    r->failed = 1;
}

/* The end of what the program drew, escapes shown as \e, so a failure shows where it stood. */
static void report_screen_tail(const struct run* r) {
    const long count = r->screen_bytes < TAIL_BYTES ? r->screen_bytes : TAIL_BYTES;
    printf("screen-tail ");
    for (long i = r->screen_bytes - count; i < r->screen_bytes; ++i) {
        const unsigned char c = (unsigned char)r->tail[i % TAIL_BYTES];
        if (c == 033) {
            printf("\\e");
        } else if (c >= 0x20 && c < 0x7F) {
            putchar(c);
        }
    }
    putchar('\n');
}

static void reap(struct run* r, int options) {
    int status = 0;
    if (r->status < 0 && waitpid(r->pid, &status, options) == r->pid) {
        r->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}

/* New output since the last key, then a quiet spell: the screen is drawn and the
 * program waits for its next key. */
static int settle(struct run* r) {
    const long deadline = now_ms() + DEADLINE_MS;
    long quiet_since = now_ms();
    long seen = r->screen_bytes;
    while (now_ms() < deadline) {
        reap(r, WNOHANG);
        if (!drain(r, 20) || r->status >= 0) {
            return 0;
        }
        if (r->screen_bytes != seen) {
            seen = r->screen_bytes;
            quiet_since = now_ms();
        } else if (seen > r->bytes_at_key && now_ms() - quiet_since >= SETTLE_QUIET_MS) {
            return 1;
        }
    }
    return 0;
}

static const char* key_bytes(const char* name) {
    static const char* const keys[][2] = {{"a", "a"},          {"F2", "\033OQ"},
                                          {"F3", "\033OR"},    {"F8", "\033[19~"},
                                          {"F10", "\033[21~"}, {"altx", "\033x"}};
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
        if (strcmp(keys[i][0], name) == 0) {
            return keys[i][1];
        }
    }
    return NULL;
}

static void mark(int value) {
    printf("mark %d\n", value);
    if (ioperm(MARK_PORT, 1, 1) == 0) {
        outb((unsigned char)value, MARK_PORT);
    } else {
        printf("error: mark %d: %s\n", value, strerror(errno));
    }
}

static void peek(unsigned short port) {
    if (ioperm(port, 1, 1) == 0) {
        printf("peek 0x%X 0x%02X\n", port, inb(port));
    } else {
        printf("error: peek: %s\n", strerror(errno));
    }
}

static void poke(const char* assignment) {
    char* value = NULL;
    const unsigned short port = (unsigned short)strtoul(assignment, &value, 16);
    if (*value != '=' || ioperm(port, 1, 1) != 0) {
        printf("error: poke %s: %s\n", assignment, *value != '=' ? "not PORT=VALUE" : strerror(errno));
        return;
    }
    outb((unsigned char)strtoul(value + 1, NULL, 16), port);
}

static void wait_exit(struct run* r) {
    const long deadline = now_ms() + DEADLINE_MS;
    while (r->status < 0 && now_ms() < deadline) {
        drain(r, 20);
        reap(r, WNOHANG);
    }
    if (r->status < 0) {
        fail(r, "still running at the deadline");
        kill(r->pid, SIGKILL);
        reap(r, 0);
    }
}

static void wait_file(const char* path) {
    struct stat s;
    const long deadline = now_ms() + DEADLINE_MS;
    while (stat(path, &s) != 0 && now_ms() < deadline) {
        usleep(20000);
    }
}

static void child(struct run* r, char** argv) {
    setsid();
    const int slave = open(ptsname(r->master), O_RDWR);
    if (slave < 0 || fchown(slave, r->uid, r->gid) != 0) {
        _exit(120);
    }
    ioctl(slave, TIOCSCTTY, 0);
    struct winsize size = {25, 80, 0, 0};
    ioctl(slave, TIOCSWINSZ, &size);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(r->err_fd, 2);
    if (setgroups((size_t)r->group_count, r->groups) != 0 || setgid(r->gid) != 0 ||
        setuid(r->uid) != 0) {
        _exit(121);
    }
    execve(argv[0], argv, r->env);
    _exit(127);
}

static int start(struct run* r, char** argv) {
    r->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (r->master < 0 || grantpt(r->master) != 0 || unlockpt(r->master) != 0) {
        return 0;
    }
    char err_path[256];
    snprintf(err_path, sizeof err_path, "/tmp/%s.err", r->name);
    r->err_fd = open(err_path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    r->pid = fork();
    if (r->pid == 0) {
        child(r, argv);
    }
    return r->pid > 0;
}

static void report_stderr(struct run* r) {
    char text[4096];
    const ssize_t n = pread(r->err_fd, text, sizeof text - 1, 0);
    text[n > 0 ? n : 0] = '\0';
    for (char* line = strtok(text, "\n"); line != NULL; line = strtok(NULL, "\n")) {
        printf("stderr %s\n", line);
    }
}

static void step(struct run* r, const char* s, char** program) {
    if (strcmp(s, "start") == 0) {
        if (!start(r, program)) {
            printf("error: cannot start %s\n", program[0]);
        }
    } else if (strncmp(s, "poke:", 5) == 0) {
        poke(s + 5);
    } else if (r->pid <= 0 && strncmp(s, "mark:", 5) != 0) {
        printf("error: step %s before start\n", s);
    } else if (strncmp(s, "mark:", 5) == 0) {
        mark(atoi(s + 5));
    } else if (strcmp(s, "settle") == 0) {
        if (!settle(r)) {
            fail(r, "the screen did not settle");
        }
    } else if (strncmp(s, "key:", 4) == 0 && key_bytes(s + 4) != NULL) {
        r->bytes_at_key = r->screen_bytes;
        const char* bytes = key_bytes(s + 4);
        if (write(r->master, bytes, strlen(bytes)) < 0) {
            printf("error: key %s: %s\n", s + 4, strerror(errno));
        }
    } else if (strncmp(s, "sleep:", 6) == 0) {
        const long until = now_ms() + atol(s + 6);
        while (now_ms() < until) {
            drain(r, (int)(until - now_ms()));
        }
    } else if (strncmp(s, "touch:", 6) == 0) {
        close(open(s + 6, O_WRONLY | O_CREAT, 0600));
    } else if (strncmp(s, "until:", 6) == 0) {
        wait_file(s + 6);
    } else if (strcmp(s, "end") == 0) {
        wait_exit(r);
    } else if (strncmp(s, "peek:", 5) == 0) {
        peek((unsigned short)strtoul(s + 5, NULL, 16));
    } else {
        printf("error: unknown step %s\n", s);
    }
}

static void parse_groups(struct run* r, char* list) {
    for (char* g = strtok(list, ","); g != NULL && r->group_count < MAX_GROUPS;
         g = strtok(NULL, ",")) {
        r->groups[r->group_count++] = (gid_t)atoi(g);
    }
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "cost") == 0) {
        measure_costs((unsigned short)strtoul(argv[2], NULL, 16));
        return 0;
    }
    static struct run r = {.status = -1, .master = -1};
    r.name = argc > 1 ? argv[1] : "case";
    r.env[r.env_count++] = "PATH=/bin";
    r.env[r.env_count++] = "TERM=xterm";
    r.env[r.env_count++] = "TERMINFO=/usr/share/terminfo";
    int i = 2;
    for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] != '-'; i += 2) {
        if (argv[i][1] == 'u') {
            r.uid = (uid_t)atoi(argv[i + 1]);
        } else if (argv[i][1] == 'g') {
            r.gid = (gid_t)atoi(argv[i + 1]);
        } else if (argv[i][1] == 'G') {
            parse_groups(&r, argv[i + 1]);
        } else if (argv[i][1] == 'e' && r.env_count < MAX_ENV) {
            r.env[r.env_count++] = argv[i + 1];
        }
    }
    const int first_step = i;
    while (i < argc && strcmp(argv[i], "--") != 0) {
        ++i;
    }
    if (i + 1 >= argc) {
        fprintf(stderr, "usage: vm_drive NAME [options] STEP... -- PROGRAM ARG...\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("case %s\n", r.name);
    for (int s = first_step; s < i; ++s) {
        step(&r, argv[s], argv + i + 1);
    }
    if (r.pid > 0) {
        wait_exit(&r);
    }
    printf("status %d\nscreen %ld\n", r.status, r.screen_bytes);
    if (r.title_seen[0] != '\0') {
        printf("title %s\n", r.title_seen);
    }
    report_stderr(&r);
    if (r.failed) {
        report_screen_tail(&r);
    }
    printf("end %s\n", r.name);
    return 0;
}
