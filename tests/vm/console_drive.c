/* Runs the program on the kernel's own text console (tty1, VGA text mode) the way a
 * login shell with job control would, types keys into tty1 (TIOCSTI: they pass the
 * line discipline like typed ones, so Ctrl-C, Ctrl-\ and Ctrl-Z signal), and reads
 * what the console shows from /dev/vcsa1. After Ctrl-C, Ctrl-\ and Ctrl-Z (and
 * Alt-X after fg) no cell may keep the program's text or colours, and the cursor
 * must be at the top; fg must draw the main screen again. Then the guest's shell
 * runs the program from a script: Ctrl-Z there gives the console back too.
 *
 *   console_drive PROGRAM
 *
 * One line a check on standard output: "console PASS name" or "console FAIL name:
 * why", a failure followed by the console's rows. Static, so that it needs nothing
 * in the guest. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { ROWS_MAX = 60, COLUMNS_MAX = 132, DEADLINE_MS = 60000, SETTLE_MS = 300 };

/* The Linux console's blank cell after the default attributes: grey on black. */
static const unsigned char BLANK_ATTRIBUTE = 0x07;
static const char* const TITLE_LINE = "AUDIO SIGNAL GENERATOR";
static const char* const MAIN_TITLE = "A U D I O   S I G N A L   G E N E R A T O R";
static const char* const FREQUENCY = "1 . 0 0   k H z";

struct screen {
    int rows, columns, cursor_x, cursor_y;
    unsigned char text[ROWS_MAX][COLUMNS_MAX + 1];
    unsigned char attribute[ROWS_MAX][COLUMNS_MAX];
};

static int tty = -1;
static const char* program;
static int failures = 0;

static long now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void sleep_ms(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&t, NULL);
}

/* vcsa: rows, columns, cursor column, cursor row, then a character and an attribute
 * byte a cell. The characters are the font's glyph numbers: ASCII as itself. */
static int read_screen(struct screen* s) {
    unsigned char buffer[4 + ROWS_MAX * COLUMNS_MAX * 2];
    const int fd = open("/dev/vcsa1", O_RDONLY);
    if (fd < 0) {
        return 0;
    }
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n < 4 || buffer[0] > ROWS_MAX || buffer[1] > COLUMNS_MAX ||
        n < 4 + buffer[0] * buffer[1] * 2) {
        return 0;
    }
    s->rows = buffer[0];
    s->columns = buffer[1];
    s->cursor_x = buffer[2];
    s->cursor_y = buffer[3];
    for (int row = 0; row < s->rows; ++row) {
        for (int column = 0; column < s->columns; ++column) {
            const unsigned char* cell = buffer + 4 + (row * s->columns + column) * 2;
            s->text[row][column] = cell[0];
            s->attribute[row][column] = cell[1];
        }
        s->text[row][s->columns] = '\0';
    }
    return 1;
}

static int screen_shows(const char* text) {
    struct screen s;
    if (!read_screen(&s)) {
        return 0;
    }
    for (int row = 0; row < s.rows; ++row) {
        if (strstr((const char*)s.text[row], text) != NULL) {
            return 1;
        }
    }
    return 0;
}

/* Until the console shows the text, then a little longer: the program drops keys
 * typed while it is still drawing. */
static int wait_for_text(const char* text) {
    const long deadline = now_ms() + DEADLINE_MS;
    while (!screen_shows(text)) {
        if (now_ms() > deadline) {
            return 0;
        }
        sleep_ms(50);
    }
    sleep_ms(SETTLE_MS);
    return 1;
}

static void print_screen(void) {
    struct screen s;
    if (!read_screen(&s)) {
        printf("  (no /dev/vcsa1)\n");
        return;
    }
    printf("  cursor %d,%d\n", s.cursor_x, s.cursor_y);
    for (int row = 0; row < s.rows; ++row) {
        printf("  |");
        for (int column = 0; column < s.columns; ++column) {
            const unsigned char c = s.text[row][column];
            putchar(c >= 0x20 && c < 0x7F ? c : '#');
        }
        printf("| %02x\n", s.attribute[row][0]);
    }
}

static void check(const char* name, int passed, const char* why) {
    if (passed) {
        printf("console PASS %s\n", name);
    } else {
        printf("console FAIL %s: %s\n", name, why);
        print_screen();
        ++failures;
    }
    fflush(stdout);
}

/* Every cell blank in the default attributes and the cursor at the top left. */
static void check_clean(const char* name) {
    struct screen s;
    char why[160] = "";
    if (!read_screen(&s)) {
        snprintf(why, sizeof why, "/dev/vcsa1: %s", strerror(errno));
    }
    for (int row = 0; why[0] == '\0' && row < s.rows; ++row) {
        for (int column = 0; why[0] == '\0' && column < s.columns; ++column) {
            if (s.text[row][column] != ' ' || s.attribute[row][column] != BLANK_ATTRIBUTE) {
                snprintf(why, sizeof why, "row %d, column %d keeps 0x%02x in attribute 0x%02x",
                         row + 1, column + 1, s.text[row][column], s.attribute[row][column]);
            }
        }
    }
    if (why[0] == '\0' && (s.cursor_x != 0 || s.cursor_y != 0)) {
        snprintf(why, sizeof why, "the cursor is at column %d, row %d", s.cursor_x + 1,
                 s.cursor_y + 1);
    }
    check(name, why[0] == '\0', why);
}

static void type(const char* bytes) {
    for (const char* c = bytes; *c != '\0'; ++c) {
        if (ioctl(tty, TIOCSTI, c) != 0) {
            printf("console FAIL typing: TIOCSTI: %s\n", strerror(errno));
            ++failures;
        }
    }
}

/* The program in a process group of its own, in the foreground of tty1, as a shell
 * starts a job; its standard error kept apart so that only its screen is on tty1. */
static pid_t start_program(void) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        tcsetpgrp(tty, getpid());
        signal(SIGTTOU, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        dup2(tty, 0);
        dup2(tty, 1);
        const int errors = open("/tmp/console_errors", O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(errors, 2);
        char* const argv[] = {(char*)program, NULL};
        char* const env[] = {"TERM=linux", "LANG=C.UTF-8", "LPTGEN_PORT=none", "PATH=/bin", NULL};
        execve(program, argv, env);
        _exit(127);
    }
    setpgid(pid, pid);
    tcsetpgrp(tty, pid);
    return pid;
}

/* Exited or stopped: its status as a shell reports it (stopped: -1), or -2 at the
 * deadline. The shell then takes the terminal back. */
static int wait_program(pid_t pid) {
    const long deadline = now_ms() + DEADLINE_MS;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG | WUNTRACED) != pid) {
        if (now_ms() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            tcsetpgrp(tty, getpgrp());
            return -2;
        }
        sleep_ms(20);
    }
    tcsetpgrp(tty, getpgrp());
    if (WIFSTOPPED(status)) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static int open_main_screen(const char* name, pid_t* pid) {
    *pid = start_program();
    if (!wait_for_text(TITLE_LINE)) {
        check(name, 0, "the title text never showed");
        return 0;
    }
    type("a");
    if (!wait_for_text(MAIN_TITLE)) {
        check(name, 0, "the main screen never showed");
        return 0;
    }
    return 1;
}

static void check_status(const char* name, int status, int expected) {
    char why[80];
    snprintf(why, sizeof why, "ended with %d, not %d", status, expected);
    check(name, status == expected, why);
}

static void quit_by_key(const char* name, const char* key, int expected) {
    pid_t pid;
    if (!open_main_screen(name, &pid)) {
        kill(pid, SIGKILL);
        wait_program(pid);
        return;
    }
    type(key);
    check_status(name, wait_program(pid), expected);
    check_clean(name);
}

/* Ctrl-Z, then fg (the terminal given to the job again, SIGCONT), then Alt-X. */
static void suspend_and_resume(void) {
    pid_t pid;
    if (!open_main_screen("ctrl-z", &pid)) {
        kill(pid, SIGKILL);
        wait_program(pid);
        return;
    }
    type("\032");
    check_status("ctrl-z stops", wait_program(pid), -1);
    check_clean("ctrl-z");
    tcsetpgrp(tty, pid);
    kill(-pid, SIGCONT);
    check("fg redraws", wait_for_text(MAIN_TITLE) && screen_shows(FREQUENCY),
          "the main screen did not come back");
    type("\033x");
    check_status("alt-x after fg", wait_program(pid), 0);
    check_clean("alt-x after fg");
}

/* No cell keeps the program's text or colours: the shell's own lines may stay. */
static void check_no_program_left(const char* name) {
    static const char* const marks[] = {"A U D I O", "Freq", "k H z", "Help"};
    struct screen s;
    char why[160] = "";
    if (!read_screen(&s)) {
        snprintf(why, sizeof why, "/dev/vcsa1: %s", strerror(errno));
    }
    for (int row = 0; why[0] == '\0' && row < s.rows; ++row) {
        for (size_t mark = 0; why[0] == '\0' && mark < sizeof marks / sizeof marks[0]; ++mark) {
            if (strstr((const char*)s.text[row], marks[mark]) != NULL) {
                snprintf(why, sizeof why, "row %d keeps \"%s\"", row + 1, marks[mark]);
            }
        }
        for (int column = 0; why[0] == '\0' && column < s.columns; ++column) {
            if (s.attribute[row][column] != BLANK_ATTRIBUTE) {
                snprintf(why, sizeof why, "row %d, column %d is in attribute 0x%02x", row + 1,
                         column + 1, s.attribute[row][column]);
            }
        }
    }
    check(name, why[0] == '\0', why);
}

/* The guest's shell, interactive with job control, in the foreground of tty1. */
static pid_t start_shell(void) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        tcsetpgrp(tty, getpid());
        signal(SIGTTOU, SIG_DFL);
        signal(SIGTTIN, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        char* const argv[] = {"sh", "-i", NULL};
        char* const env[] = {"TERM=linux", "LANG=C.UTF-8", "LPTGEN_PORT=none",
                             "PATH=/bin",  "PS1=prompt$ ", NULL};
        execve("/bin/sh", argv, env);
        _exit(127);
    }
    setpgid(pid, pid);
    tcsetpgrp(tty, pid);
    return pid;
}

/* The program run by a script (its shell the job's first process) at the shell's
 * prompt: Ctrl-Z gives the console back to the shell with nothing of the program
 * left, fg brings the screen back, Alt-X ends it with 0. */
static void suspend_script_job(void) {
    FILE* script = fopen("/tmp/job.sh", "w");
    if (script == NULL) {
        check("script job", 0, "cannot write /tmp/job.sh");
        return;
    }
    fprintf(script, "%s\nexit $?\n", program);
    fclose(script);
    const pid_t shell = start_shell();
    if (!wait_for_text("prompt$")) {
        check("script job", 0, "the shell's prompt never showed");
    } else {
        type("clear; sh /tmp/job.sh\n");
        if (wait_for_text(TITLE_LINE)) {
            type("a");
        }
        check("script job starts", wait_for_text(MAIN_TITLE), "the main screen never showed");
        type("\032");
        check("script job ctrl-z", wait_for_text("Stopped"), "the shell did not say it stopped");
        check_no_program_left("script job ctrl-z");
        type("fg\n");
        check("script job fg", wait_for_text(MAIN_TITLE) && screen_shows(FREQUENCY),
              "the main screen did not come back");
        type("\033x");
        wait_for_text("prompt$");
        type("clear; echo status=$?\n");
        check("script job alt-x", wait_for_text("status=0"), "the script did not end with 0");
    }
    type("exit\n");
    if (wait_program(shell) == -2) {
        check("script job shell", 0, "the shell did not exit");
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: console_drive PROGRAM\n");
        return 2;
    }
    program = argv[1];
    /* A session of its own with tty1 as its terminal, as getty and a login shell. */
    setsid();
    tty = open("/dev/tty1", O_RDWR);
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 1) != 0) {
        printf("console FAIL tty1: %s\n", strerror(errno));
        return 1;
    }
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    quit_by_key("ctrl-c", "\003", 128 + SIGINT);
    quit_by_key("ctrl-backslash", "\034", 128 + SIGQUIT);
    suspend_and_resume();
    suspend_script_job();
    printf("console done, %d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
