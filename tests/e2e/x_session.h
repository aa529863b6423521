// A real X terminal for the end-to-end tests: an X server without a display
// (Xvfb), one xterm in it with a known font, key presses through the server
// (xdotool), screenshots read as pixels (ImageMagick's import), and the
// screen's text from xterm's own print action.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_output.h"

namespace x11 {

// 9 x 15 pixels a cell, from the fixed fonts of xfonts-base.
inline constexpr const char* FONT = "-misc-fixed-medium-r-normal--15-140-75-75-c-90-iso10646-1";
inline constexpr int CELL_WIDTH = 9;
inline constexpr int CELL_HEIGHT = 15;

struct Colour {
    int red;
    int green;
    int blue;
};

inline std::ostream& operator<<(std::ostream& out, const Colour& colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
    return out << text;
}

inline bool near(const Colour& a, const Colour& b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

// A screenshot of the xterm window; cells are 1-based, column first.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    bool valid() const {
        return width >= 80 * CELL_WIDTH && height >= 25 * CELL_HEIGHT &&
               rgb.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    }
    // The window's inner border, the same on every side.
    int border() const { return (width - 80 * CELL_WIDTH) / 2; }
    Colour pixel(int x, int y) const {
        const size_t at =
            (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }
    // The pixel at (dx, dy) inside a cell.
    Colour in_cell(int column, int row, int dx, int dy) const {
        return pixel(border() + (column - 1) * CELL_WIDTH + dx,
                     border() + (row - 1) * CELL_HEIGHT + dy);
    }
    Colour centre(int column, int row) const {
        return in_cell(column, row, CELL_WIDTH / 2, CELL_HEIGHT / 2);
    }
    // True if some pixel of the cell is within tolerance of colour.
    bool cell_shows(int column, int row, const Colour& colour, int tolerance) const {
        for (int dy = 0; dy < CELL_HEIGHT; ++dy) {
            for (int dx = 0; dx < CELL_WIDTH; ++dx) {
                if (near(in_cell(column, row, dx, dy), colour, tolerance)) {
                    return true;
                }
            }
        }
        return false;
    }
};

// A binary PPM (P6, 8 bits a channel), as import writes it.
inline Screenshot parse_ppm(const std::string& bytes) {
    Screenshot shot;
    std::istringstream in(bytes);
    std::string magic;
    int max_value = 0;
    in >> magic >> shot.width >> shot.height >> max_value;
    in.get();  // the one whitespace byte before the pixels
    if (magic != "P6" || max_value != 255 || !in) {
        return {};
    }
    const size_t size = static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height) * 3;
    shot.rgb.resize(size);
    in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(size));
    return in ? shot : Screenshot{};
}

inline bool on_path(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The status of a child once it has ended, or -1 at the deadline.
inline int wait_for_exit(pid_t pid, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return -1;
}

inline void end_child(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        if (wait_for_exit(pid, std::chrono::seconds(5)) < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
}

// Starts program with argv and exactly the environment given.
inline pid_t spawn(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, int keep_fd = -1) {
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keep_fd) {
            close(fd);
        }
    }
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

// An X server of its own. The display number is chosen from the process id, not
// as the lowest free one: a server ending in a test beside this one may still
// remove the socket of the number it held.
class VirtualDisplay {
  public:
    ~VirtualDisplay() { end_child(pid_); }

    // False with the reason if no server comes up.
    bool start(std::string& why) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const int number = 1000 + (static_cast<int>(getpid()) + attempt * 997) % 30000;
            if (start_on(number)) {
                name_ = ":" + std::to_string(number);
                return true;
            }
        }
        why = "Xvfb did not start on any of 8 displays";
        return false;
    }
    const std::string& name() const { return name_; }

  private:
    // Xvfb writes the number to the pipe once it accepts clients, or ends.
    bool start_on(int number) {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        pid_ =
            spawn({"Xvfb", ":" + std::to_string(number), "-displayfd", std::to_string(fds[1]),
                   "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                  {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin")},
                  fds[1]);
        close(fds[1]);
        const bool ready = read_display_number(fds[0]) == std::to_string(number);
        close(fds[0]);
        if (!ready) {
            end_child(pid_);
        }
        return ready;
    }

    // Xvfb writes the number and a newline once it accepts clients.
    static std::string read_display_number(int fd) {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd ready = {fd, POLLIN, 0};
            char byte = 0;
            if (poll(&ready, 1, 100) == 1 && read(fd, &byte, 1) != 1) {
                break;  // the server ended without a display
            }
            text += byte != 0 ? std::string(1, byte) : "";
        }
        return text.find('\n') == std::string::npos ? "" : text.substr(0, text.find('\n'));
    }

    pid_t pid_ = -1;
    std::string name_;
};

// One xterm of 80 x 25 cells on the display, running a shell command. Its
// resources: the font, plain black on white outside the program, and a key of
// its own (Shift-Ctrl-F12) that prints the screen's text to a file; the
// palette is xterm's own.
class Xterm {
  public:
    Xterm(const std::string& display, const std::string& directory)
        : display_(display), directory_(directory) {}
    ~Xterm() { end_child(pid_); }

    // xterm can fail to open a display that has just come up: it is tried again.
    bool start(const std::string& term, const std::vector<std::string>& environment,
               const std::string& command) {
        std::vector<std::string> env = {"DISPLAY=" + display_, "HOME=" + directory_, "LANG=C.UTF-8",
                                        "PATH=" + std::string(std::getenv("PATH"))};
        env.insert(env.end(), environment.begin(), environment.end());
        for (int attempt = 0; attempt < 3 && window_.empty(); ++attempt) {
            end_child(pid_);
            pid_ = spawn(arguments(term, command), env);
            find_window();
        }
        return !window_.empty() && take_focus();
    }

    // A key as xdotool names it ("space", "F3", "alt+x"), through the X server.
    void key(const std::string& name) { xdotool("key " + name); }

    Screenshot screenshot() {
        return parse_ppm(
            command_output(x("import -window " + window_ + " -depth 8 ppm:- 2>/dev/null")));
    }
    bool save_png(const std::string& path) {
        return std::system(x("import -window " + window_ + " png:'" + path + "'").c_str()) == 0;
    }

    // The screen's text as xterm prints it, trailing blanks trimmed; empty if no print came.
    std::vector<std::string> text() {
        const size_t pages = count_pages();
        key("shift+ctrl+F12");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (count_pages() == pages && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return last_page();
    }

    // xterm's exit status once it has ended, or -1 at the deadline.
    int wait_for_exit(std::chrono::milliseconds deadline) {
        const int status = x11::wait_for_exit(pid_, deadline);
        if (status >= 0) {
            pid_ = -1;
        }
        return status;
    }
    bool window_present() { return !xdotool("search --classname " + instance()).empty(); }

  private:
    std::string instance() const { return "lptgen-x-" + std::to_string(getpid()); }
    std::string x(const std::string& command) const {
        return "DISPLAY=" + display_ + " " + command;
    }
    std::string xdotool(const std::string& arguments) {
        return command_output(x("xdotool " + arguments + " 2>/dev/null"));
    }

    std::vector<std::string> arguments(const std::string& term, const std::string& command) const {
        std::vector<std::string> words = {"xterm", "-name",     instance(),  "-fn",
                                          FONT,    "-geometry", "80x25+0+0", "-u8",
                                          "-ut",   "-tn",       term};
        const std::string resources[] = {
            "XTerm*foreground: black",
            "XTerm*background: white",
            "XTerm*cursorColor: black",
            "XTerm*cursorBlink: false",
            "XTerm*printerCommand: cat >> '" + directory_ + "/printed'",
            "XTerm*printerFormFeed: true",
            "XTerm*printAttributes: 0",
            "XTerm*VT100.translations: #override Shift Ctrl <Key>F12: print()",
        };
        for (const std::string& resource : resources) {
            words.insert(words.end(), {"-xrm", resource});
        }
        words.insert(words.end(), {"-e", "sh", "-c", command});
        return words;
    }

    // The window, until xterm ends without one or the deadline passes.
    bool find_window() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (window_.empty() && std::chrono::steady_clock::now() < end) {
            std::istringstream(xdotool("search --classname " + instance())) >> window_;
            if (window_.empty() && waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return !window_.empty();
    }
    // No window manager: the input focus is set on the window itself.
    bool take_focus() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string focused;
        while (focused != window_ && std::chrono::steady_clock::now() < end) {
            xdotool("windowfocus " + window_);
            std::istringstream(xdotool("getwindowfocus")) >> focused;
        }
        return focused == window_;
    }

    std::string printed() const {
        std::ifstream in(directory_ + "/printed", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    size_t count_pages() const {
        const std::string all = printed();
        return static_cast<size_t>(std::count(all.begin(), all.end(), '\f'));
    }
    // Pages end with a form feed; the last one's lines.
    std::vector<std::string> last_page() const {
        std::string all = printed();
        if (all.empty() || all.back() != '\f') {
            return {};
        }
        all.pop_back();
        const size_t start = all.rfind('\f');
        std::istringstream page(start == std::string::npos ? all : all.substr(start + 1));
        std::vector<std::string> lines;
        for (std::string line; std::getline(page, line);) {
            lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        }
        return lines;
    }

    std::string display_;
    std::string directory_;
    std::string window_;
    pid_t pid_ = -1;
};

}  // namespace x11
