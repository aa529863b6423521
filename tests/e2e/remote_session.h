// The program run without a screen and listening, as lab software finds it:
// a free loopback port and the recording in a directory of the test's own;
// its clients are the remote client's.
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

#include "remote_client/remote_client.h"

namespace remote {

using Clock = std::chrono::steady_clock;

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
