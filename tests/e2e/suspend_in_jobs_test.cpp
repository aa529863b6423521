// Ctrl-Z where the program is one process of a job (alone, a script's child,
// make's child) at the prompt of dash, bash, zsh and fish, in tmux with and
// without an alternate screen: the shell gets its terminal back clean and in its
// own modes, fg brings the screen back with keys working, Alt-X ends with 0.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_session.h"

namespace {

using e2e::DEADLINE;
using e2e::MAIN_TITLE;
using e2e::read_text;
using e2e::TITLE_LINE;

const char* const FREQUENCY_MENU = " Help    Start    Up     Down    x10Hz   x100    x1kHz   x10k ";
// Anything of the program's screen: its texts and its line glyphs (UTF-8 or the
// VT100 line-drawing set as tmux shows it).
const char* const program_marks[] = {"A U D I O", "Freq", "k H z", "Help", "\u2500", "\u2502"};

enum class Shell { dash, bash, zsh, fish };
enum class Job { alone, script, make };

struct JobCase {
    std::string name;
    Shell shell;
    Job job;
    bool alternate_screen;
};

void PrintTo(const JobCase& value, std::ostream* out) {
    *out << value.name;
}

// Each shell interactive, with job control, its prompt "prompt$ " and none of the
// user's own files (not the login shell's either: $SHELL plays no part).
std::string shell_command(Shell shell) {
    switch (shell) {
        case Shell::dash:
            return "dash -i";
        case Shell::bash:
            return "bash --norc --noprofile -i";
        case Shell::zsh:
            return "zsh -d -i";  // ZDOTDIR's .zshrc only
        case Shell::fish:
            return "fish -i";  // XDG_CONFIG_HOME's config.fish only
    }
    return "";
}

// The shell's last status as a command line writes it to the file.
std::string status_line(Shell shell, const std::string& file) {
    return std::string("echo status=") + (shell == Shell::fish ? "$status" : "$?") + " > " + file;
}

// The processes of the pane's session, the pane's shell first: a job the shell
// left stopped is in another process group, which the driver does not end.
std::vector<int> session_processes(int session) {
    std::vector<int> pids;
    DIR* proc = opendir("/proc");
    for (dirent* entry = proc != nullptr ? readdir(proc) : nullptr; entry != nullptr;
         entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid > 0 && pid != getpid() && getsid(pid) == session) {
            pids.push_back(pid);
        }
    }
    if (proc != nullptr) {
        closedir(proc);
    }
    return pids;
}

class SuspendInJob : public testing::TestWithParam<JobCase> {
  protected:
    SuspendInJob() : tmux_("job-" + GetParam().name) {}
    ~SuspendInJob() override {
        const int session = pane_session();
        for (int pid : session > 1 ? session_processes(session) : std::vector<int>{}) {
            kill(pid, SIGKILL);
        }
    }

    int pane_session() { return std::atoi(tmux_.output_of("list-panes -F '#{pane_pid}'").c_str()); }

    void SetUp() override {
        write_job_files();
        if (!GetParam().alternate_screen) {
            // tmux keeps an alternate screen whatever TERM says; without it, it is
            // the Linux console: what the program leaves on the screen stays there.
            tmux_.add_option("set-option -gw alternate-screen off");
        }
        TmuxDriver::Environment environment = e2e::quiet_environment();
        environment.insert(environment.end(), {{"PS1", "prompt$ "},
                                               {"ZDOTDIR", tmux_.file("")},
                                               {"XDG_CONFIG_HOME", tmux_.file("config")},
                                               {"XDG_DATA_HOME", tmux_.file("data")}});
        ASSERT_TRUE(tmux_.start(shell_command(GetParam().shell), environment,
                                GetParam().alternate_screen ? "tmux-256color" : "linux"));
        ASSERT_TRUE(tmux_.wait_for_text("prompt$", DEADLINE)) << tmux_.capture();
    }

    void write_job_files() {
        std::ofstream(tmux_.file(".zshrc")) << "PS1='prompt$ '\n";
        std::filesystem::create_directories(tmux_.file("config/fish"));
        std::ofstream(tmux_.file("config/fish/config.fish"))
            << "set fish_greeting\nfunction fish_prompt; echo -n 'prompt$ '; end\n";
        // The program a child of the script's shell, which waits for it.
        std::ofstream(tmux_.file("job.sh")) << LPTGEN_BINARY << "\nexit $?\n";
        std::ofstream(tmux_.file("Makefile")) << "run:\n\t" << LPTGEN_BINARY << "\n";
    }

    std::string job_command() const {
        switch (GetParam().job) {
            case Job::alone:
                return LPTGEN_BINARY;
            case Job::script:
                return "sh " + tmux_.file("job.sh");
            case Job::make:
                return "make -s -f " + tmux_.file("Makefile") + " run";
        }
        return "";
    }

    // Types a command line that writes the file, and waits for it.
    void run_and_wait(const std::string& line, const std::string& file) {
        tmux_.send_keys("'" + line + "' Enter");
        ASSERT_TRUE(
            TmuxDriver::wait_until([&] { return !read_text(tmux_.file(file)).empty(); }, DEADLINE))
            << tmux_.capture();
    }

    // The program's process in the pane's session, 0 if there is none.
    int program_pid() {
        const int session = pane_session();
        const std::string binary = std::filesystem::canonical(LPTGEN_BINARY).string();
        for (int pid : session_processes(session)) {
            std::error_code error;
            const auto exe =
                std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
            if (!error && exe.string() == binary) {
                return pid;
            }
        }
        return 0;
    }

    testing::AssertionResult nothing_of_the_program_left() {
        const std::string text = tmux_.capture();
        for (const char* mark : program_marks) {
            if (text.find(mark) != std::string::npos) {
                return testing::AssertionFailure() << "\"" << mark << "\" is left:\n" << text;
            }
        }
        return testing::AssertionSuccess();
    }

    // The job at its main screen, stopped by stop(): the shell takes the terminal
    // back clean and in its own modes; fg brings the screen back, keys work, and
    // Alt-X ends the job with status 0.
    void stop_and_resume(const std::function<void()>& stop) {
        run_and_wait("stty -g > " + tmux_.file("shell_modes"), "shell_modes");
        tmux_.send_keys("'" + job_command() + "' Enter");
        ASSERT_TRUE(tmux_.wait_for_text(TITLE_LINE, DEADLINE)) << tmux_.capture();
        tmux_.send_keys("a");
        ASSERT_TRUE(tmux_.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux_.capture();

        stop();
        ASSERT_TRUE(wait_until_nothing_of_the_program_is_left());
        // The shell reads the line, echoed as typed, and runs it in its own modes.
        run_and_wait("stty -g > " + tmux_.file("stopped_modes"), "stopped_modes");
        EXPECT_EQ(read_text(tmux_.file("stopped_modes")), read_text(tmux_.file("shell_modes")));
        EXPECT_NE(tmux_.capture().find("stopped_modes"), std::string::npos) << tmux_.capture();
        EXPECT_TRUE(nothing_of_the_program_left());

        tmux_.send_keys("fg Enter");
        ASSERT_TRUE(tmux_.wait_for_text(MAIN_TITLE, DEADLINE)) << tmux_.capture();
        EXPECT_NE(tmux_.row(2).find(MAIN_TITLE), std::string::npos) << tmux_.capture();
        tmux_.send_keys("F3");
        ASSERT_TRUE(tmux_.wait_for_text(FREQUENCY_MENU, DEADLINE)) << tmux_.capture();
        tmux_.send_keys("M-x");
        ASSERT_TRUE(wait_until_nothing_of_the_program_is_left());
        run_and_wait(status_line(GetParam().shell, tmux_.file("status")), "status");
        EXPECT_EQ(read_text(tmux_.file("status")), "status=0\n");
        run_and_wait("stty -g > " + tmux_.file("after_modes"), "after_modes");
        EXPECT_EQ(read_text(tmux_.file("after_modes")), read_text(tmux_.file("shell_modes")));
    }

    testing::AssertionResult wait_until_nothing_of_the_program_is_left() {
        TmuxDriver::wait_until([&] { return nothing_of_the_program_left(); }, DEADLINE);
        return nothing_of_the_program_left();
    }

    TmuxDriver tmux_;
};

TEST_P(SuspendInJob, CtrlZGivesTheShellItsTerminalAndFgResumes) {
    stop_and_resume([&] { tmux_.send_keys("C-z"); });
}

class OutsideStop : public SuspendInJob {};

// kill -TSTP to the program alone, from elsewhere: it gives the terminal back and
// stops its whole job, so that the shell sees the job stop and takes over.
TEST_P(OutsideStop, ASigtstpStopsTheJobWithTheTerminalGivenBack) {
    stop_and_resume([&] {
        const int program = program_pid();
        ASSERT_GT(program, 0);
        kill(program, SIGTSTP);
    });
}

INSTANTIATE_TEST_SUITE_P(Shells, OutsideStop,
                         testing::Values(JobCase{"BashMake", Shell::bash, Job::make, true},
                                         JobCase{"ZshScript", Shell::zsh, Job::script, false}),
                         [](const testing::TestParamInfo<JobCase>& param_info) {
                             return param_info.param.name;
                         });

// Every shell x job x terminal.
std::vector<JobCase> every_case() {
    const std::pair<Shell, const char*> shells[] = {
        {Shell::dash, "Dash"}, {Shell::bash, "Bash"}, {Shell::zsh, "Zsh"}, {Shell::fish, "Fish"}};
    const std::pair<Job, const char*> jobs[] = {
        {Job::alone, "Alone"}, {Job::script, "Script"}, {Job::make, "Make"}};
    std::vector<JobCase> cases;
    for (const auto& [shell, shell_name] : shells) {
        for (const auto& [job, job_name] : jobs) {
            for (const bool alternate : {true, false}) {
                cases.push_back({std::string(shell_name) + job_name +
                                     (alternate ? "AlternateScreen" : "NoAlternateScreen"),
                                 shell, job, alternate});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shells, SuspendInJob, testing::ValuesIn(every_case()),
                         [](const testing::TestParamInfo<JobCase>& param_info) {
                             return param_info.param.name;
                         });

}  // namespace
