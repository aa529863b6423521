// 12. Beside the players: the whole process's CPU (every thread's time on a
// CPU, in nanoseconds, from /proc) of the built program on the sound card, worked in tmux
// as a person works it, and of the ordinary players of a WAV file of the same
// tone, through one headless PipeWire started as the tests start it; every
// program in turn, round after round, so that a busy moment of the machine
// falls on all of them alike. Also the program's memory while a virtual
// device runs against the same process stopped. Figures against targets,
// never asserted.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_measures.h"
#include "bench/report.h"
#include "bench/sections.h"
#include "bench/tone_file.h"
#include "e2e/serial/sound_server.h"
#include "e2e/tmux_driver.h"

namespace {

// Limits on the program's CPU share divided by that of the lightest player: 1.0 means no heavier
// than it, 1.5 half as much again.
constexpr double AUDIO_RATIO_LIMIT_1K = 1.0;  // of the lighter player's CPU
constexpr double AUDIO_RATIO_LIMIT_20K = 1.5;
constexpr double NONE_LIMIT_PERCENT = 0.3;
constexpr double STOPPED_LIMIT_PERCENT = 0.2;
constexpr double RSS_LIMIT_MB = 4.0;  // running over stopped
constexpr auto SETTLE = std::chrono::seconds(1);
constexpr auto KEY_DEADLINE = std::chrono::seconds(10);

struct Tone {
    const char* name;
    int hz;
    std::vector<std::string> keys;  // in the frequency menu, from the start-up 1.00 kHz
};
// The first entry is special: subjects without every_tone are measured at it alone, and the code
// recognises it by its address. Loops over this array must therefore use references, as a copied
// Tone would never compare equal.
const Tone tones[] = {{"1.00 kHz", 1000, {}}, {"20.0 kHz", 20000, {"F8", "F3", "F3"}}};

// One thing to be measured. A null port marks a player, started from argv; otherwise the built
// program is started in tmux with that port.
struct Subject {
    std::string name;
    const char* port;               // the program's LPTGEN_PORT; null for a player
    bool output_on;                 // the program: F2 pressed
    bool every_tone;                // else at the first tone only
    std::vector<std::string> argv;  // a player; "WAV" stands for the tone's file
};

constexpr auto RETRY_AFTER = std::chrono::seconds(1);

// Gathers the rounds of one subject at one tone. The CPU and wall times are sums over the windows,
// the memory figures are overwritten by each measurement, and failed stops further attempts for
// good.
struct Tally {
    double cpu_s = 0;
    double wall_s = 0;
    std::vector<double> rounds;  // % of a core
    double rss_running_mb = 0;   // the program's, the last round's
    double rss_stopped_mb = 0;   // the same process before F2
    double locked_mb = 0;
    bool failed = false;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool installed(const std::string& program) {
    return !command_output("command -v " + program + " 2>/dev/null").empty();
}

std::vector<Subject> subjects_here() {
    // These names are also lookup keys: the target checks ask for them by the same text, and the
    // memory check cuts off the first seven characters. A rename has to be made there as well.
    std::vector<Subject> subjects = {
        {"lptgen audio", "audio", true, true, {}},
        {"lptgen none", "none", true, false, {}},
        {"lptgen audio, stopped", "audio", false, false, {}},
    };
    const std::vector<Subject> players = {
        {"pw-play", nullptr, true, true, {"pw-play", "WAV"}},
        {"paplay", nullptr, true, true, {"paplay", "WAV"}},
        {"paplay, 25 ms", nullptr, true, true, {"paplay", "--latency-msec=25", "WAV"}},
        {"sox to ALSA's default",
         nullptr,
         true,
         true,
         {"sox", "-q", "WAV", "-t", "alsa", "default"}},
    };
    // Players that are missing are named in the output and left out, so the rest of the section
    // works with whatever is installed, even with none.
    for (const Subject& player : players) {
        if (installed(player.argv[0])) {
            subjects.push_back(player);
        } else {
            std::printf("  %s: %s is not installed (make bench installs it)\n", player.name.c_str(),
                        player.argv[0].c_str());
        }
    }
    return subjects;
}

// Measures one subject at one tone at a time and keeps the tallies of them all. The program is
// worked through tmux and a player is a direct child, but both end in take_window, so their CPU is
// counted in the same way.
class Bench {
  public:
    // The program is looked for beside the bench: "build/bench" gives "build/lptgen", and a path
    // with no slash gives plain "lptgen". The window is 6 s at scale 1 and never under 1 s, so
    // scale 0.1 gives 1 s and not 0.6. The server is held by reference and must outlive this
    // object.
    Bench(const BenchOptions& options, SoundServer& server, const std::string& directory)
        : server_(server),
          directory_(directory),
          program_(options.self_path.substr(0, options.self_path.rfind('/') + 1) + "lptgen"),
          window_(std::max(1.0, 6.0 * options.time_scale)) {}

    // A server that is slow to start (its ALSA default once unknown) is given
    // a second try, a second later, before the subject counts as failed.
    void measure(const Subject& subject, const Tone& tone) {
        // The key joins subject and tone, for example "paplay|1.00 kHz". The first use creates an
        // empty tally.
        Tally& tally = tallies_[subject.name + "|" + tone.name];
        // Two misses in a row mark the tally as failed, and later rounds then skip this pair
        // without starting anything.
        for (int attempt = 0; attempt < 2 && !tally.failed; ++attempt) {
            const bool measured = subject.port != nullptr ? measure_program(subject, tone, tally)
                                                          : measure_player(subject, tone, tally);
            if (measured) {
                return;
            }
            if (attempt == 0) {
                std::printf("  %s: once more, a second later\n", subject.name.c_str());
                std::this_thread::sleep_for(RETRY_AFTER);
            } else {
                tally.failed = true;
            }
        }
    }
    // Asking for a pair that was never measured creates an empty tally, so readers must look at
    // wall_s before they trust its share.
    Tally& tally(const std::string& subject, const std::string& tone) {
        return tallies_[subject + "|" + tone];
    }
    double window() const { return window_; }

  private:
    // The CPU of pid over one window, into the tally; false if it ended meanwhile.
    bool take_window(pid_t pid, Tally& tally) const {
        const double before = process_cpu_of(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(window_));
        const double after = process_cpu_of(pid);
        // The elapsed time is measured rather than taken from window_, because a sleep may last
        // longer than asked. With 0.03 s of CPU over 6 s the round counts 0.5 %.
        const double wall = seconds_since(start);
        // process_cpu_of answers with a negative number when it can read no thread of the process;
        // nothing is added to the tally then.
        if (before < 0 || after < 0) {
            return false;
        }
        tally.cpu_s += after - before;
        tally.wall_s += wall;
        tally.rounds.push_back(100.0 * (after - before) / wall);
        return true;
    }

    // A key, once the screen shows what it did.
    static bool press(TmuxDriver& tmux, const std::string& key) {
        // The screen is captured before the key is sent; taken afterwards, it might already show
        // the change, and the wait would run to its deadline.
        const std::string before = tmux.capture();
        tmux.send_keys(key);
        return TmuxDriver::wait_until([&] { return tmux.capture() != before; }, KEY_DEADLINE);
    }

    // Starts the program against the bench's own sound server and brings it to the wanted tone.
    // Each step waits for the screen before the next key goes out; false means that a step did not
    // show in time.
    bool set_up_program(TmuxDriver& tmux, const Subject& subject, const Tone& tone) const {
        const TmuxDriver::Environment environment = {
            {"LPTGEN_PORT", subject.port},
            {"XDG_RUNTIME_DIR", server_.runtime_directory()},
            {"DBUS_SESSION_BUS_ADDRESS", server_.bus_address()},
            {"LANG", "C.UTF-8"}};
        if (!tmux.start(program_, environment) || !tmux.wait_for_text("AUDIO", KEY_DEADLINE)) {
            return false;
        }
        tmux.send_keys("a");
        if (!tmux.wait_for_text(" Quit ", KEY_DEADLINE)) {
            return false;
        }
        // The first tone is the one the program starts with, so the frequency menu is not opened
        // at all.
        if (tone.keys.empty()) {
            return true;
        }
        bool shown = press(tmux, "F3");
        for (const std::string& key : tone.keys) {
            // Once a key has had no visible effect the remaining ones are not sent, since they
            // would land in an unknown state of the menu.
            shown = shown && press(tmux, key);
        }
        return shown && press(tmux, "F10");
    }

    bool measure_program(const Subject& subject, const Tone& tone, Tally& tally) const {
        TmuxDriver tmux("bench-players");
        if (!set_up_program(tmux, subject, tone)) {
            std::printf("  %s did not reach its main screen: %s\n", subject.name.c_str(),
                        tmux.capture().c_str());
            return false;
        }
        const pid_t pid = tmux.program_pid();
        std::this_thread::sleep_for(SETTLE);
        // Memory at rest has to be read before F2, after the start-up has settled; it is the base
        // that the running figure is compared with.
        tally.rss_stopped_mb = status_mb(pid, "VmRSS");
        if (subject.output_on && !press(tmux, "F2")) {
            return false;
        }
        // A second pause keeps the cost of starting the output out of the window.
        std::this_thread::sleep_for(SETTLE);
        const bool measured = take_window(pid, tally);
        // Read while the program still runs, because its status file is gone after the exit that
        // M-x asks for.
        tally.rss_running_mb = status_mb(pid, "VmRSS");
        tally.locked_mb = status_mb(pid, "VmLck");
        tmux.send_keys("M-x");
        tmux.exit_status(KEY_DEADLINE);
        return measured;
    }

    pid_t spawn_player(const Subject& subject, const Tone& tone) const {
        const std::string wav = directory_ + "/tone_" + std::to_string(tone.hz) + ".wav";
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("XDG_RUNTIME_DIR", server_.runtime_directory().c_str(), 1);
            setenv("DBUS_SESSION_BUS_ADDRESS", server_.bus_address().c_str(), 1);
            const int null = open("/dev/null", O_RDWR);
            // The player's input and both outputs go to the null device, so it can neither read
            // the terminal nor write into the bench's table.
            for (const int stream : {0, 1, 2}) {
                dup2(null, stream);
            }
            // A copy that belongs to the child: execvp wants writable, null-terminated pointers.
            // They point into these strings, so each word gets its final text before its pointer
            // is taken, and the vector must not change afterwards.
            std::vector<std::string> words = subject.argv;
            std::vector<char*> argv;
            for (std::string& word : words) {
                word = word == "WAV" ? wav : word;
                argv.push_back(word.data());
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // Reached only if execvp failed. Leaving by _exit skips the exit handlers and the
            // buffered output that the child inherited from the bench; 127 is the shell's usual
            // code for a command not found.
            _exit(127);
        }
        return pid;
    }

    bool measure_player(const Subject& subject, const Tone& tone, Tally& tally) const {
        const pid_t pid = spawn_player(subject, tone);
        std::this_thread::sleep_for(SETTLE);
        // With WNOHANG, 0 means that the child is still running after the pause. Only then is a
        // window worth taking, and the && skips it otherwise.
        const bool measured = waitpid(pid, nullptr, WNOHANG) == 0 && take_window(pid, tally);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        if (!measured) {
            std::printf("  %s ended before its window: it cannot play here\n",
                        subject.name.c_str());
        }
        return measured;
    }

    SoundServer& server_;
    std::string directory_;
    std::string program_;
    double window_;
    // Adding to a map does not move its other elements, so the references handed out by tally()
    // stay valid while further pairs are looked up.
    std::map<std::string, Tally> tallies_;
};

// Weighs all rounds by their length instead of averaging their percentages: 0.09 s of CPU over
// three windows of 6 s is 0.5 %. A pair without a window counts as 0.
double share(const Tally& tally) {
    return tally.wall_s > 0 ? 100.0 * tally.cpu_s / tally.wall_s : 0;
}

std::string rounds_text(const Tally& tally) {
    std::string text;
    char figure[16];
    for (const double percent : tally.rounds) {
        std::snprintf(figure, sizeof figure, " %.2f", percent);
        text += figure;
    }
    return text;
}

// The lightest player at a tone: its name, and its share (0 if none played).
std::pair<std::string, double> lightest_player(Bench& bench, const std::vector<Subject>& subjects,
                                               const Tone& tone) {
    std::pair<std::string, double> lightest{"", 0};
    for (const Subject& subject : subjects) {
        const Tally& tally = bench.tally(subject.name, tone.name);
        // The empty name admits the first player that qualifies, whatever its share; without that
        // test nothing could fall below the starting 0. Failed players are passed over, so their
        // partial figures cannot set the scale.
        if (subject.port == nullptr && !tally.failed && tally.wall_s > 0 &&
            (lightest.first.empty() || share(tally) < lightest.second)) {
            lightest = {subject.name, share(tally)};
        }
    }
    return lightest;
}

void print_tone(Bench& bench, const std::vector<Subject>& subjects, const Tone& tone) {
    const auto [player, player_share] = lightest_player(bench, subjects, tone);
    for (const Subject& subject : subjects) {
        const Tally& tally = bench.tally(subject.name, tone.name);
        // The tone test mirrors the one in run_rounds, so that pairs never scheduled give no row;
        // failed and empty tallies are dropped as well.
        if ((!subject.every_tone && &tone != &tones[0]) || tally.failed || tally.wall_s == 0) {
            continue;
        }
        // A share of 1.2 % beside a lightest player at 0.8 % prints as x1.50. The ratio is 0 where
        // there is no player to compare with.
        const double ratio = player_share > 0 ? share(tally) / player_share : 0;
        std::printf("  %-9s %-22s %6.2f %%  x%-5.2f (rounds:%s)\n", tone.name, subject.name.c_str(),
                    share(tally), ratio, rounds_text(tally).c_str());
        json_open_object(nullptr);
        json_string("tone", tone.name);
        json_string("program", subject.name);
        json_number("percent", share(tally));
        json_number("ratio_to_lightest_player", ratio);
        json_close();
    }
    if (!player.empty()) {
        std::printf("  %-9s the lighter player: %s; ratios (x) are to it\n", tone.name,
                    player.c_str());
    }
}

void check_cpu_targets(Bench& bench, const std::vector<Subject>& subjects) {
    for (const Tone& tone : tones) {
        const double player = lightest_player(bench, subjects, tone).second;
        // Told apart by the frequency alone: a tone added to the table would fall under the 20 kHz
        // limit unless this choice is extended.
        const double limit = tone.hz == 1000 ? AUDIO_RATIO_LIMIT_1K : AUDIO_RATIO_LIMIT_20K;
        const double ratio =
            player > 0 ? share(bench.tally("lptgen audio", tone.name)) / player : 0;
        // With no player measured there is nothing to relate to, so the target is not checked at
        // all, rather than passed with a ratio of 0.
        if (player > 0) {
            const std::string name = std::string("audio at ") + tone.name + " / lighter player";
            std::printf("  %-44s %6.2f x  %s\n", name.c_str(), ratio,
                        check_target(name, ratio, limit, "x", ratio <= limit));
        }
    }
    // Both subjects run at the first tone only, so no other tone has figures for them.
    const double none = share(bench.tally("lptgen none", tones[0].name));
    const double stopped = share(bench.tally("lptgen audio, stopped", tones[0].name));
    std::printf("  %-44s %6.2f %%  %s\n", "none at 1.00 kHz", none,
                check_target("CPU, none beside the players", none, NONE_LIMIT_PERCENT, "%",
                             none <= NONE_LIMIT_PERCENT));
    std::printf("  %-44s %6.2f %%  %s\n", "audio, output stopped", stopped,
                check_target("CPU, audio stopped", stopped, STOPPED_LIMIT_PERCENT, "%",
                             stopped <= STOPPED_LIMIT_PERCENT));
}

void check_memory_targets(Bench& bench) {
    for (const char* subject : {"lptgen audio", "lptgen none"}) {
        const Tally& tally = bench.tally(subject, tones[0].name);
        // Both readings come from the same process, so memory it holds anyway cancels out: 20.5 MB
        // running over 18.0 MB stopped is a growth of 2.5 MB.
        const double grown = tally.rss_running_mb - tally.rss_stopped_mb;
        // Adding 7 to the pointer steps over "lptgen " and leaves "audio" or "none".
        const std::string name = std::string("RSS running over stopped, ") + (subject + 7);
        std::printf("  %-44s %6.1f MB (%.1f running, %.1f stopped, %.1f locked)  %s\n",
                    name.c_str(), grown, tally.rss_running_mb, tally.rss_stopped_mb,
                    tally.locked_mb,
                    check_target(name, grown, RSS_LIMIT_MB, "MB", grown <= RSS_LIMIT_MB));
        json_number((name + " MB").c_str(), grown);
        json_number((std::string("VmLck running, ") + (subject + 7) + " MB").c_str(),
                    tally.locked_mb);
    }
}

// The rounds are the outermost loop, so the windows of one subject lie far apart in time instead
// of back to back.
void run_rounds(Bench& bench, const std::vector<Subject>& subjects, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        for (const Tone& tone : tones) {
            for (const Subject& subject : subjects) {
                if (subject.every_tone || &tone == &tones[0]) {
                    bench.measure(subject, tone);
                }
            }
        }
    }
}

}  // namespace

void run_players_section(const BenchOptions& options) {
    print_heading(12, "Beside the players (the whole process's CPU, one headless PipeWire)");
    SoundServer server;
    const std::string why = server.start();
    if (!why.empty()) {
        std::printf("  skipped: the sound server could not start: %s\n", why.c_str());
        return;
    }
    for (const Tone& tone : tones) {
        // The server must be up before this, as the files go into its runtime directory.
        // spawn_player builds the same name from the tone's hz, so the two patterns have to agree.
        write_tone_wav(server.runtime_directory() + "/tone_" + std::to_string(tone.hz) + ".wav",
                       tone.hz);
    }
    const std::vector<Subject> subjects = subjects_here();
    Bench bench(options, server, server.runtime_directory());
    // Any scale below 1 cuts the three rounds to one, in addition to the shorter window.
    const int rounds = options.time_scale < 1 ? 1 : 3;
    std::printf("  %d rounds of %.0f s a program and tone, interleaved\n", rounds, bench.window());
    run_rounds(bench, subjects, rounds);
    json_open_object("beside the players");
    json_open_array("cpu");
    for (const Tone& tone : tones) {
        print_tone(bench, subjects, tone);
    }
    // Closes only the "cpu" array. The memory figures that follow are named numbers and belong in
    // the object around it, which the last call closes.
    json_close();
    check_cpu_targets(bench, subjects);
    check_memory_targets(bench);
    json_close();
}
