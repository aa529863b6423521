// The program run without a screen and listening, as lab software finds it:
// a free loopback port, the recording in a directory of the test's own, and
// clients that connect, send lines and read answers with deadlines.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace remote {

using Clock = std::chrono::steady_clock;

// A port the kernel had free a moment ago.
inline uint16_t free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof where;
    bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
    getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
    close(fd);
    return ntohs(where.sin_port);
}

// -1 if nothing listens there (yet).
inline int connect_to(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Client {
    int fd = -1;
    std::string pending;  // read past the last line taken

    ~Client() {
        if (fd >= 0) {
            close(fd);
        }
    }
    bool send_text(const std::string& text) const {
        return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // The next answer line, or "(none)" once the deadline passed or the peer closed.
    std::string read_line(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const size_t end = pending.find('\n');
            if (end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd ready{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return "(none)";
            }
            char buffer[4096];
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return "(none)";
            }
            pending.append(buffer, static_cast<size_t>(got));
        }
    }
    std::string ask(const std::string& line) {
        send_text(line + "\n");
        return read_line();
    }
    // Whether the program closed it: end of file within the limit.
    bool closed_by_peer(std::chrono::milliseconds limit) const {
        pollfd ready{fd, POLLIN, 0};
        char byte = 0;
        return poll(&ready, 1, static_cast<int>(limit.count())) > 0 &&
               recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    }
};

class Session {
  public:
    Session() {
        char pattern[] = "/tmp/lptgen-remote-XXXXXX";
        directory_ = mkdtemp(pattern) != nullptr ? pattern : "";
        port_ = free_port();
    }
    ~Session() {
        stop();
        std::filesystem::remove_all(directory_);
    }

    // The program with these options and the recording at `rate`; true once it listens.
    bool start(const std::vector<std::string>& options, const char* rate = "192000") {
        std::vector<std::string> words = {LPTGEN_BINARY, "--no-screen", "--listen",
                                          "127.0.0.1:" + std::to_string(port_)};
        words.insert(words.end(), options.begin(), options.end());
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            setenv("LPTGEN_PORT", ("wav:" + recording()).c_str(), 1);
            setenv("LPTGEN_WAV_RATE", rate, 1);
            std::vector<char*> argv;
            for (std::string& word : words) {
                argv.push_back(word.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            const int fd = connect_to(port_);
            if (fd >= 0) {
                close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void connect(Client& client) const { client.fd = connect_to(port_); }
    // SIGTERM, then the exit status (-1 if it did not end within 10 s).
    int stop() {
        if (pid_ <= 0) {
            return -1;
        }
        kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = 0;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string recording() const { return directory_ + "/remote.wav"; }
    uint16_t port() const { return port_; }

  private:
    std::string directory_;
    uint16_t port_ = 0;
    pid_t pid_ = 0;
};

}  // namespace remote
