// Drives a program in a private tmux server at 80 x 25: start it with a chosen
// environment, send keys, read the screen, wait for text with a deadline, and
// read how the program ended (a wrapper records its status, pid and terminal modes).
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "command_output.h"

class TmuxDriver {
  public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    explicit TmuxDriver(const std::string& name) {
        socket_ = "lptgen-" + name + "-" + std::to_string(getpid());
        char pattern[] = "/tmp/lptgen-e2e-XXXXXX";
        owns_directory_ = mkdtemp(pattern) != nullptr;
        directory_ = owns_directory_ ? pattern : "/tmp";
    }
    ~TmuxDriver() {
        // The pane's shell ignores hang-ups (to record how the program ended), so
        // end its whole process group; otherwise it would hold its pty for minutes.
        std::istringstream pane_pids(output_of("list-panes -a -F '#{pane_pid}'"));
        for (int pid = 0; pane_pids >> pid;) {
            if (pid > 1) {
                kill(-pid, SIGKILL);
            }
        }
        tmux("kill-server");
        if (owns_directory_) {
            std::error_code ignored;
            std::filesystem::remove_all(directory_, ignored);
        }
    }
    TmuxDriver(const TmuxDriver&) = delete;
    TmuxDriver& operator=(const TmuxDriver&) = delete;

    // Starts command (a shell command line) in a new session of 80 x 25; the pane
    // stays open after it ends, unless the window was closed (its terminal
    // hung up): then nothing is left waiting. term is the pane's TERM as tmux sets it.
    bool start(const std::string& command, const Environment& environment = {},
               const std::string& term = "tmux-256color") {
        std::string exports;
        for (const auto& [name, value] : environment) {
            exports += "export " + name + "='" + value + "'; ";
        }
        const std::string script = directory_ + "/run.sh";
        // The modes after are saved before the status appears: a status seen means both are there.
        std::ofstream(script) << "trap true INT HUP TERM QUIT\n"
                              << "stty -g > '" << file("modes_before") << "'\n"
                              << "sh -c \"echo \\$\\$ > '" << file("pid") << "'; " << exports
                              << "exec " << command << "\"\n"
                              << "echo $? > '" << file("status.tmp") << "'\n"
                              << "stty -g > '" << file("modes_after") << "' 2>/dev/null\n"
                              << "mv '" << file("status.tmp") << "' '" << file("status") << "'\n"
                              << "stty -g >/dev/null 2>&1 && exec sleep 600\n";
        std::ofstream(file("tmux.conf")) << "set-option -g default-terminal " << term << "\n"
                                         << "set-option -g default-shell /bin/sh\n"
                                         << "set-option -g escape-time 10\n"
                                         << options_;
        // Two arguments: tmux runs the script itself, not through the user's
        // login shell, which would not survive a Ctrl-\ as the script does.
        return tmux("new-session -d -x " + std::to_string(columns_) + " -y " +
                    std::to_string(rows_) + " sh '" + script + "'") == 0;
    }

    // The size of the session that start opens next (80 x 25 unless set).
    void set_size(int columns, int rows) {
        columns_ = columns;
        rows_ = rows;
    }

    // A line of tmux configuration for the session that start opens next.
    void add_option(const std::string& line) { options_ += line + "\n"; }

    // Keys in tmux's names ("F10", "M-x", "C-c", "Escape", "a"), as one send-keys.
    void send_keys(const std::string& keys) { tmux("send-keys -t 0 " + keys); }
    // Exact bytes to the pane, as the terminal would send them.
    void send_bytes(const std::string& bytes) {
        std::string hex;
        char digits[4];
        for (char byte : bytes) {
            std::snprintf(digits, sizeof digits, " %02x", static_cast<unsigned char>(byte));
            hex += digits;
        }
        tmux("send-keys -t 0 -H" + hex);
    }

    // The screen's text, or with colours as escape sequences.
    std::string capture(bool colours = false) {
        return output_of("capture-pane -p -t 0" + std::string(colours ? " -e" : ""));
    }
    // The screen's text with lines the terminal wrapped joined again, as written.
    std::string capture_joined() { return output_of("capture-pane -p -J -t 0"); }
    // Row 1 to 25 of the screen's text.
    std::string row(int number) {
        std::istringstream lines(capture());
        std::string line;
        for (int i = 0; i < number && std::getline(lines, line); ++i) {
        }
        return line;
    }
    // The pane's cursor as "column,row", both 0-based.
    std::string cursor() {
        std::string position = output_of("display-message -p -t 0 '#{cursor_x},#{cursor_y}'");
        while (!position.empty() && position.back() == '\n') {
            position.pop_back();
        }
        return position;
    }

    bool wait_for_text(const std::string& text, std::chrono::milliseconds deadline) {
        return wait_until([&] { return capture().find(text) != std::string::npos; }, deadline);
    }

    // The program's exit status once it has ended, or -1 at the deadline.
    int exit_status(std::chrono::milliseconds deadline) {
        if (!wait_until([&] { return !read_file("status").empty(); }, deadline)) {
            return -1;
        }
        return std::atoi(read_file("status").c_str());
    }
    int program_pid() { return std::atoi(read_file("pid").c_str()); }
    bool program_running() {
        const int pid = program_pid();
        return pid > 0 && kill(pid, 0) == 0 && read_file("status").empty();
    }
    void signal_program(int signal_number) { kill(program_pid(), signal_number); }
    // stty -g before the program started and after it ended.
    std::string modes_before() { return read_file("modes_before"); }
    std::string modes_after() { return read_file("modes_after"); }

    void kill_window() { tmux("kill-window -t 0"); }
    void resize(int columns, int rows) {
        tmux("resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }

    int tmux(const std::string& arguments) {
        return std::system((base() + arguments + " >/dev/null 2>&1").c_str());
    }
    std::string output_of(const std::string& arguments) {
        return command_output(base() + arguments + " 2>/dev/null");
    }
    std::string file(const std::string& name) const { return directory_ + "/" + name; }

    template <typename Condition>
    static bool wait_until(Condition condition, std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

  private:
    std::string base() const {
        return "LANG=C.UTF-8 tmux -u -f '" + file("tmux.conf") + "' -L " + socket_ + " ";
    }
    std::string read_file(const std::string& name) const {
        std::ifstream in(file(name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string socket_;
    std::string options_;
    int columns_ = 80;
    int rows_ = 25;
    std::string directory_;
    bool owns_directory_ = false;  // never remove the /tmp it falls back to
};
