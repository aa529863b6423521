// lptgen_bench: what the signal really is on this machine. Prints the table and
// writes the same figures to bench.json beside this program.
//   lptgen_bench [--quick] [--only N]...   --quick: every run a tenth as long
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "bench/report.h"
#include "bench/sections.h"
#include "output/sample_timing.h"

namespace {

// Turns the command line into BenchOptions and a set of section numbers, then runs the chosen
// sections between a description of the machine and a summary of the targets. Printing and JSON go
// side by side: sections add to the JSON through the report calls as they run, so write_json has
// to come after the last of them. The --loop-child form skips all of this and hands its two
// arguments to run_loop_child.
std::string self_path() {
    char path[PATH_MAX] = "";
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "lptgen_bench";
}

// Matches key only at the start of a line and stops at the first match, so of many CPUs the first
// one is reported. From "model name : X" it returns "X": the + 2 steps over the colon and the
// space after it. A file that cannot be opened gives "unknown", as does one without the key.
std::string first_line_after(const char* file, const char* key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            const size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown";
}

std::string file_text(const char* file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return text.empty() ? "unknown" : text;
}

void describe_machine() {
    // Zeroed first, so a failed uname leaves an empty release string rather than garbage for
    // printf.
    utsname names{};
    uname(&names);
    const std::string cpu = first_line_after("/proc/cpuinfo", "model name");
    const unsigned cores = std::thread::hardware_concurrency();
    const std::string clocksource =
        file_text("/sys/devices/system/clocksource/clocksource0/current_clocksource");
    const std::string rt_runtime = file_text("/proc/sys/kernel/sched_rt_runtime_us");
    std::printf(
        "lptgen_bench on %s, %u CPUs, Linux %s, clocksource %s, uid %d, "
        "sched_rt_runtime_us %s\n",
        cpu.c_str(), cores, names.release, clocksource.c_str(), static_cast<int>(getuid()),
        rt_runtime.c_str());
    json_open_object("machine");
    json_string("cpu", cpu);
    json_number("cpus", cores);
    json_string("kernel", names.release);
    json_string("clocksource", clocksource);
    json_number("uid", getuid());
    json_string("sched_rt_runtime_us", rt_runtime);
    json_close();
}

// An idle CPU takes a moment to reach its working clock: the first figures would
// otherwise measure the ramp.
void warm_up_cpu() {
    const int64_t until = monotonic_ns() + 500000000;
    // Has to spin: a sleep here would leave the CPU idle and its clock low.
    while (monotonic_ns() < until) {
    }
}

bool wanted(const std::set<int>& only, int section) {
    return only.empty() || only.count(section) > 0;
}

// Sections run in this order however --only listed them, and a number given twice runs once.
// Sections 3, 4 and 7 are not handed the options, so time_scale does not reach them.
void run_sections(const BenchOptions& options, const std::set<int>& only) {
    if (wanted(only, 1))
        run_frequency_section(options);
    if (wanted(only, 2))
        run_loop_cost_section(options);
    if (wanted(only, 3))
        run_calibration_section();
    if (wanted(only, 4))
        run_delay_truth_section();
    if (wanted(only, 5))
        run_jitter_section(options);
    if (wanted(only, 6))
        run_key_latency_section(options);
    if (wanted(only, 7))
        run_screen_section();
    if (wanted(only, 8))
        run_audio_section(options);
    if (wanted(only, 9))
        run_slow_port_section(options);
    if (wanted(only, 10))
        run_cpu_share_section(options);
    if (wanted(only, 11))
        run_signal_start_section(options);
    if (wanted(only, 12))
        run_players_section(options);
    if (wanted(only, 13))
        run_remote_section(options);
    if (wanted(only, 14))
        run_instrument_section(options);
}

}  // namespace

int main(int argc, char** argv) {
    // Tested before the ordinary options, whose loop would answer --loop-child with the usage text
    // and exit code 2.
    if (argc == 4 && std::strcmp(argv[1], "--loop-child") == 0) {
        return run_loop_child(argv[2], std::strtoull(argv[3], nullptr, 10));
    }
    BenchOptions options{1.0, self_path()};
    std::set<int> only;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--quick") == 0) {
            options.time_scale = 0.1;
        } else if (std::strcmp(argv[k], "--only") == 0 && k + 1 < argc) {
            // ++k consumes the number along with its option. Text that is no number becomes 0,
            // which matches no section.
            only.insert(std::atoi(argv[++k]));
        } else {
            std::fprintf(stderr, "usage: lptgen_bench [--quick] [--only SECTION]...\n");
            return 2;
        }
    }
    const int64_t start = monotonic_ns();
    describe_machine();
    warm_up_cpu();
    run_sections(options, only);
    print_target_summary();
    // Keeps the directory with its slash: "/opt/b/lptgen_bench" gives "/opt/b/bench.json". Without
    // a slash, npos + 1 wraps to 0, the prefix is empty and the file lands in the current
    // directory.
    const std::string json_path =
        options.self_path.substr(0, options.self_path.rfind('/') + 1) + "bench.json";
    const bool written = write_json(json_path);
    std::printf("\n%s %s; the whole run took %.0f s\n", written ? "wrote" : "could not write",
                json_path.c_str(), static_cast<double>(monotonic_ns() - start) / 1e9);
    // The exit code tells only whether the JSON was written; a missed target does not change it.
    return written ? 0 : 1;
}
