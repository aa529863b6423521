// Runs the program on a pseudo-terminal of its own: the terminal it would take
// over is the pty, so every byte it sends there and every mode it changes can
// be seen. Standard output and standard error go to separate pipes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

class PtyRun {
  public:
    using Environment = std::vector<std::pair<std::string, std::string>>;
    using Arguments = std::vector<std::string>;

    ~PtyRun() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {master_, slave_, out_pipe_, err_pipe_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    // Starts the program with only these LPTGEN_ settings (the others unset)
    // and these command-line arguments.
    // The pty's session leader waits for it, so the pty closing hangs up the
    // program's terminal without sending it SIGHUP: it reads end of file.
    bool start(const Environment& environment, const Arguments& arguments = {}) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            return failed("no pseudo-terminal");
        }
        slave_name_ = ptsname(master_);
        slave_ = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0 || tcgetattr(slave_, &modes_before_) != 0) {
            return failed("cannot open " + slave_name_);
        }
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            return failed("no pipe");
        }
        pid_ = fork();
        if (pid_ == 0) {
            run_child(environment, arguments, out[1], err[1]);
        }
        close(out[1]);
        close(err[1]);
        out_pipe_ = out[0];
        err_pipe_ = err[0];
        return pid_ > 0 || failed("cannot fork");
    }

    // Why start failed, with the system's reason.
    const std::string& start_error() const { return start_error_; }

    // Reads everything until the program ends; its exit status, or -1 at the deadline.
    int wait(std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (status_ < 0 && std::chrono::steady_clock::now() < end) {
            drain(20);
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        drain(0);
        return status_;
    }

    // Waits until the terminal has shown text (as bytes, so in its encoding).
    bool wait_for_terminal_text(const std::string& text, std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (terminal_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            drain(20);
        }
        return true;
    }

    void type(const std::string& bytes) {
        [[maybe_unused]] const ssize_t ignored = write(master_, bytes.data(), bytes.size());
    }

    // The terminal stops taking output (as XOFF does), or takes it again.
    void suspend_output() { tcflow(slave_, TCOOFF); }
    void resume_output() { tcflow(slave_, TCOON); }

    // To the program's process group (the leader ignores it).
    void send_signal(int signal_number) { kill(-pid_, signal_number); }

    // The terminal goes away: its other end closes.
    void close_terminal() {
        close(master_);
        master_ = -1;
    }

    bool modes_unchanged() {
        termios now{};
        if (tcgetattr(slave_, &now) != 0) {
            return false;
        }
        return now.c_iflag == modes_before_.c_iflag && now.c_oflag == modes_before_.c_oflag &&
               now.c_cflag == modes_before_.c_cflag && now.c_lflag == modes_before_.c_lflag &&
               std::memcmp(now.c_cc, modes_before_.c_cc, sizeof now.c_cc) == 0;
    }

    const std::string& terminal_output() const { return terminal_; }
    const std::string& standard_output() const { return standard_output_; }
    const std::string& standard_error() const { return standard_error_; }

  private:
    bool failed(const std::string& what) {
        start_error_ = what + ": " + std::strerror(errno);
        return false;
    }

    [[noreturn]] void run_child(const Environment& environment, const Arguments& arguments, int out,
                                int err) {
        close(master_);  // only the test holds the terminal's other end
        close(slave_);
        setsid();
        const int terminal = open(slave_name_.c_str(), O_RDWR);  // the controlling terminal
        if (fork() != 0) {
            close(out);
            close(err);
            // The leader outlives the hang-up and the signals sent to the group, and reports.
            for (int signal_number : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
                signal(signal_number, SIG_IGN);
            }
            int status = 0;
            ::wait(&status);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        signal(SIGHUP, SIG_DFL);
        dup2(terminal, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        for (const char* name :
             {"LPTGEN_PORT", "LPTGEN_WAV_RATE", "LPTGEN_AUDIO_RATE", "LPTGEN_REALTIME",
              "LPTGEN_TIMING", "LPTGEN_COLOURS", "COLORTERM"}) {
            unsetenv(name);
        }
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv = {const_cast<char*>(LPTGEN_BINARY)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(LPTGEN_BINARY, argv.data());
        _exit(127);
    }

    static bool read_into(int fd, std::string& text) {
        char buffer[4096];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            text.append(buffer, static_cast<size_t>(count));
        }
        return count > 0;
    }

    void drain(int timeout_ms) {
        pollfd fds[3] = {{master_, POLLIN, 0}, {out_pipe_, POLLIN, 0}, {err_pipe_, POLLIN, 0}};
        if (poll(fds, 3, timeout_ms) <= 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            read_into(master_, terminal_);
        }
        if ((fds[1].revents & POLLIN) != 0) {
            read_into(out_pipe_, standard_output_);
        }
        if ((fds[2].revents & POLLIN) != 0) {
            read_into(err_pipe_, standard_error_);
        }
    }

    int master_ = -1;
    int slave_ = -1;
    int out_pipe_ = -1;
    int err_pipe_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string slave_name_;
    std::string start_error_;
    termios modes_before_{};
    std::string terminal_;
    std::string standard_output_;
    std::string standard_error_;
};
