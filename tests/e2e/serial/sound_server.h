// A real sound server for the tests, headless: PipeWire with WirePlumber and
// its PulseAudio service, in a runtime directory and on a session bus of the
// test's own, a null sink made the default, and its monitor recorded. With
// LPTGEN_SOUND_SERVER=pulseaudio, PulseAudio itself in the same place (a
// system of its own: tests/debian/pulse_tree.sh). Only the processes it
// started are stopped, by their ids.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_output.h"
#include "e2e/tmux_driver.h"

class SoundServer {
  public:
    static constexpr const char* SINK = "lptgen_test_sink";

    SoundServer() {
        char pattern[] = "/tmp/lptgen-sound-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            directory_ = pattern;
            chmod(pattern, 0700);
        }
    }
    ~SoundServer() {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Empty when it runs with the null sink as its default; else why not. A
    // start that does not come up (seen once: the pulse service never
    // answering) is stopped and made once more before it counts.
    std::string start() {
        const std::string missing = missing_program();
        if (!missing.empty()) {
            return missing;
        }
        std::string why = start_once();
        if (!why.empty()) {
            stop();
            empty_directory();  // no stale socket or lock left for the second start
            const std::string again = start_once();
            why = again.empty() ? "" : why + "\nand again: " + again;
        }
        return why;
    }

    // The server goes away, as when it is killed.
    void kill_server() {
        for (pid_t* pid : {&pulse_, &wireplumber_, &pipewire_}) {
            end(*pid, SIGKILL);
        }
    }

    void stop() {
        end(recorder_, SIGINT);
        for (pid_t* pid : {&pulse_, &wireplumber_, &pipewire_}) {
            end(*pid, SIGTERM);
        }
        if (bus_pid_ > 0) {
            kill(bus_pid_, SIGTERM);  // forked by dbus-daemon itself: not our child
            bus_pid_ = 0;
        }
    }

    // The sink's monitor, both channels of 16-bit frames at 48 kHz, to path.
    // A recorder on a short latency drops sound of its own when the PC is
    // busy: 100 ms, so that what it records is what the sink played. A
    // measure of when sound came asks for less, and the file's growth then
    // follows the sink within about that much.
    void record(const std::string& path, int latency_ms = 100) {
        recorder_ = spawn({"parecord", std::string("--device=") + SINK + ".monitor", "--raw",
                           "--format=s16le", "--rate=48000", "--channels=2",
                           "--latency-msec=" + std::to_string(latency_ms), path});
    }
    void stop_recording() { end(recorder_, SIGINT); }

    // What a program needs to reach this server.
    std::string runtime_directory() const { return directory_; }
    std::string bus_address() const { return "unix:path=" + directory_ + "/bus"; }

  private:
    static constexpr auto SERVER_DEADLINE = std::chrono::seconds(20);

    // Empty when every program the server needs is there.
    static bool real_pulseaudio() {
        const char* server = std::getenv("LPTGEN_SOUND_SERVER");
        return server != nullptr && std::string(server) == "pulseaudio";
    }

    static std::vector<const char*> programs_needed() {
        if (real_pulseaudio()) {
            return {"pulseaudio", "pactl", "parecord"};
        }
        return {"pipewire", "wireplumber", "pipewire-pulse", "pactl", "parecord", "dbus-daemon"};
    }

    static std::string missing_program() {
        for (const char* program : programs_needed()) {
            if (command_output(std::string("command -v ") + program).empty()) {
                return std::string(program) +
                       " is not installed (make test-deps installs pipewire, wireplumber, "
                       "pipewire-alsa, pipewire-pulse, pulseaudio-utils and dbus)";
            }
        }
        return "";
    }

    void empty_directory() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(directory_, ignored)) {
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }

    // The bus, the three servers and the null sink, once; or PulseAudio with
    // its own configuration, as a desktop has it, and its null sink.
    std::string start_once() {
        if (real_pulseaudio()) {
            pulse_ = spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1"});
            if (!TmuxDriver::wait_until([&] { return !pactl("info").empty(); }, SERVER_DEADLINE)) {
                return "PulseAudio did not answer pactl info";
            }
            return make_null_sink_default();
        }
        const std::string bus_pid = command_output(
            "dbus-daemon --session --fork --print-pid --address=unix:path=" + directory_ + "/bus");
        bus_pid_ = std::atoi(bus_pid.c_str());
        if (bus_pid_ <= 0) {
            return "the session bus did not start";
        }
        pipewire_ = spawn({"pipewire"});
        wait_for_socket("pipewire-0");
        wireplumber_ = spawn({"wireplumber"});
        pulse_ = spawn({"pipewire-pulse"});
        if (!TmuxDriver::wait_until([&] { return !pactl("info").empty(); }, SERVER_DEADLINE)) {
            return "PipeWire's PulseAudio service did not answer pactl info; its logs end: " +
                   log_tails();
        }
        return make_null_sink_default();
    }

    std::string make_null_sink_default() {
        const char* rate = std::getenv("LPTGEN_TEST_SINK_RATE");  // one that is not the program's
        pactl(std::string("load-module module-null-sink sink_name=") + SINK +
              (rate != nullptr ? std::string(" rate=") + rate : ""));
        pactl(std::string("set-default-sink ") + SINK);
        const bool ready = TmuxDriver::wait_until(
            [&] {
                return pactl("info").find(std::string("Default Sink: ") + SINK) !=
                       std::string::npos;
            },
            SERVER_DEADLINE);
        return ready ? "" : "the null sink did not become the default";
    }

    // Bounded: a service that takes the connection and never answers does not hang the test.
    std::string pactl(const std::string& arguments) const {
        return command_output("XDG_RUNTIME_DIR='" + directory_ + "' DBUS_SESSION_BUS_ADDRESS='" +
                              bus_address() + "' timeout 5 pactl " + arguments + " 2>/dev/null");
    }

    // The last lines each server process wrote, for a start that failed: the
    // directory goes with the test, so what went wrong is said in the failure.
    std::string log_tails() const {
        std::string tails;
        for (const char* name : {"pipewire", "wireplumber", "pipewire-pulse"}) {
            tails += std::string("\n[") + name + "] " +
                     command_output("tail -n 5 '" + directory_ + "/" + name + ".log' 2>&1");
        }
        return tails;
    }

    void wait_for_socket(const std::string& name) const {
        TmuxDriver::wait_until([&] { return std::filesystem::exists(directory_ + "/" + name); },
                               SERVER_DEADLINE);
    }

    pid_t spawn(const std::vector<std::string>& arguments) const {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("XDG_RUNTIME_DIR", directory_.c_str(), 1);
            setenv("DBUS_SESSION_BUS_ADDRESS", bus_address().c_str(), 1);
            const std::string log = directory_ + "/" + arguments[0] + ".log";
            if (freopen(log.c_str(), "w", stdout) == nullptr ||
                freopen(log.c_str(), "a", stderr) == nullptr) {
                _exit(126);
            }
            std::vector<char*> argv;
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    // Ends a child of ours and reaps it; a child that ignores the signal is killed.
    static void end(pid_t& pid, int signal_number) {
        if (pid <= 0) {
            return;
        }
        kill(pid, signal_number);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = 0;
    }

    std::string directory_;
    pid_t bus_pid_ = 0;
    pid_t pipewire_ = 0;
    pid_t wireplumber_ = 0;
    pid_t pulse_ = 0;
    pid_t recorder_ = 0;
};

// The server's missed cycles: the sum of pw-top's ERR column over the nodes
// (the graph's deadlines missed, and each stream's), read from pw-top on a
// terminal of its own. A PC under load makes the server miss cycles of its
// own; the sound breaks there, and the program is not the cause.
class MissedCycles {
  public:
    static constexpr long UNKNOWN = -1;

    MissedCycles(const SoundServer& server, const std::string& name) : top_(name + "-pw-top") {
        started_ = top_.start("pw-top", {{"XDG_RUNTIME_DIR", server.runtime_directory()},
                                         {"DBUS_SESSION_BUS_ADDRESS", server.bus_address()}});
    }

    // The count once pw-top has shown the present (its next refresh), or UNKNOWN.
    long count() {
        if (!started_) {
            return UNKNOWN;
        }
        const std::string before = top_.capture();
        TmuxDriver::wait_until([&] { return top_.capture() != before; }, REFRESH_DEADLINE);
        return sum_of_errors(top_.capture());
    }

  private:
    static constexpr auto REFRESH_DEADLINE = std::chrono::seconds(3);
    static constexpr size_t ERR_COLUMN = 8;  // S ID QUANT RATE WAIT BUSY W/Q B/Q ERR

    static bool is_number(const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    }

    // The ERR of each node's row (its second column an id), summed.
    static long sum_of_errors(const std::string& screen) {
        std::istringstream lines(screen);
        long sum = 0;
        bool any = false;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::vector<std::string> columns;
            for (std::string word; words >> word && columns.size() <= ERR_COLUMN;) {
                columns.push_back(word);
            }
            if (columns.size() > ERR_COLUMN && is_number(columns[1]) &&
                is_number(columns[ERR_COLUMN])) {
                sum += std::atol(columns[ERR_COLUMN].c_str());
                any = true;
            }
        }
        return any ? sum : UNKNOWN;
    }

    TmuxDriver top_;
    bool started_ = false;
};
