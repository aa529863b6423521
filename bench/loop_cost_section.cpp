// 2. Loop cost: one pass of the sample loop with the delay at 0 (calibration
// counts one block), per device, against a loop that does nothing but write.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/order_statistics.h"
#include "bench/process_measures.h"
#include "bench/report.h"
#include "bench/run_harness.h"
#include "bench/sections.h"
#include "common/globals.h"
#include "output/pc_ops.h"
#include "pc/exit_report.h"
#include "pc/pc_platform.h"
#include "pc/run_guard.h"
#include "ports/port_device.h"
#include "settings/settings.h"

namespace {

// Fewer writes than the wav: ring holds, so its writer never drops a stamp.
constexpr uint64_t PASSES = 900000;
// Sent to the child on its command line and used again as the divisor of its instruction count, so
// both uses must stay the same number.
constexpr uint64_t CHILD_PASSES = 200000;
// The heading of the section gives this count and PASSES as plain text; keep the three in step.
constexpr int REPEATS = 7;
constexpr double NONE_LIMIT_NS = 10.0;
constexpr double WAV_LIMIT_NS = 50.0;
constexpr double RATIO_LIMIT = 2.0;
std::string wav_path() {
    return bench_scratch_path("loop.wav");
}

// The length must stay a power of two: the loop wraps its index with k & 31, so pass 32 reads
// entry 0 again.
const uint8_t minimal_codes[32] = {28,  30,  36,  45,  57,  71,  87,  104, 121, 138, 155,
                                   171, 185, 197, 206, 212, 214, 212, 206, 197, 185, 171,
                                   155, 138, 121, 104, 87,  71,  57,  45,  36,  30};

RunPlan loop_plan(BenchDevice device, uint64_t passes) {
    RunPlan plan = plan_for(RANGE_X1KHZ, 10);
    plan.timing = TIMING_CLASSIC;  // the counted delay at 0: the loop's own cost alone
    plan.instant_calibration = true;
    plan.write_limit = passes;
    plan.device = device;
    return plan;
}

// Divides each run's time by the writes the run reports, not by the number asked for: 4,500,000 ns
// over 900,000 writes is 5 ns a pass. The median keeps one disturbed run from moving the figure.
double loop_pass_ns(BenchDevice device) {
    std::vector<double> per_pass;
    for (int repeat = 0; repeat < REPEATS; ++repeat) {
        const RunResult result = run_once(loop_plan(device, PASSES));
        per_pass.push_back(static_cast<double>(result.generate_end_ns - result.generate_start_ns) /
                           static_cast<double>(result.writes));
    }
    return median_of(per_pass);
}

// The one hand-written loop: the port write and nothing else.
__attribute__((noinline)) void minimal_port_loop(uint64_t passes) {
    // Copying the global once keeps its load out of the loop, which is the floor that the real
    // loop is compared with.
    const uint16_t port = data_port;
    for (uint64_t k = 0; k < passes; ++k) {
        write_port_byte(port, minimal_codes[k & 31]);
    }
}

double minimal_pass_ns() {
    std::vector<double> per_pass;
    // The device in place has to be remembered before the counting one replaces it, because it is
    // put back once the repeats are done.
    const PortDevice* previous = installed_port_device();
    install_counting_device();  // the same device chain as the loop's `none` row
    set_run_guard_enabled(true);
    for (int repeat = 0; repeat < REPEATS; ++repeat) {
        // The guard is started and ended around each repeat, outside the two clock reads, so that
        // its own cost is not counted in the passes.
        start_run_guard();
        const int64_t start = monotonic_ns();
        minimal_port_loop(PASSES);
        per_pass.push_back(static_cast<double>(monotonic_ns() - start) / PASSES);
        end_run_guard();
    }
    install_port_device(previous);
    return median_of(per_pass);
}

double clock_read_ns() {
    constexpr int reads = 1000000;
    int64_t sink = 0;
    const int64_t start = monotonic_ns();
    for (int k = 0; k < reads; ++k) {
        sink += monotonic_ns();
    }
    const int64_t elapsed = monotonic_ns() - start;
    return sink == 0 ? 0.0 : static_cast<double>(elapsed) / reads;
}

bool open_wav_platform() {
    return open_bench_device(("wav:" + wav_path()).c_str());
}

void close_wav_platform() {
    // The platform is closed before its device is uninstalled and before the recording is deleted,
    // so the file is removed only when the platform is done with it.
    close_pc_platform();
    install_port_device(nullptr);
    std::remove(wav_path().c_str());
}

// The program's own wav: path: the gated device in front of the recorder;
// said: what the recording says at exit (samples lost).
double wav_pass_ns(std::vector<std::string>& said) {
    if (!open_wav_platform()) {
        return 0.0;
    }
    const double ns = loop_pass_ns(BenchDevice::installed);
    close_wav_platform();
    // The report is fetched after the close, since it holds what the recording says at its exit.
    said = kept_device_report().lines;
    return ns;
}

// Returns what the command writes to standard output, so callers that need its error text add 2>&1
// themselves. The exit status is not passed on: an empty string means no output or no pipe. Lines
// longer than the buffer arrive in pieces and are joined again.
std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    pclose(pipe);
    return out;
}

bool tool_available(const char* tool) {
    return !command_output(std::string("command -v ") + tool + " 2>/dev/null").empty();
}

// Instructions a pass, or a negative value when callgrind cannot say.
double callgrind_instructions(const BenchOptions& options, const char* device) {
    // Collection is switched on only inside the function matching this pattern, so start-up and
    // tear-down of the child are not counted. Renaming or inlining either function would leave the
    // pattern nothing to match.
    const std::string function =
        std::string(device) == "minimal" ? "*minimal_port_loop*" : "*run_output*";
    const std::string out = command_output(
        "valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='" + function +
        "' '" + options.self_path + "' --loop-child " + device + " " +
        std::to_string(CHILD_PASSES) + " 2>&1");
    // The label is 11 characters long, so parsing starts just behind its colon and strtod skips
    // the blanks. A total of 4,000,000 over 200,000 passes gives 20 instructions a pass.
    const size_t at = out.find("Collected :");
    if (at == std::string::npos) {
        return -1.0;
    }
    return std::strtod(out.c_str() + at + 11, nullptr) / CHILD_PASSES;
}

std::string perf_status() {
    if (!tool_available("perf")) {
        return "perf: not installed";
    }
    const std::string out = command_output("perf stat -x, -e instructions:u true 2>&1");
    // Judged by the text, as the exit status is not available here. The clipped word matches both
    // "Error" and "error".
    if (out.find("not supported") != std::string::npos ||
        out.find("not counted") != std::string::npos || out.find("rror") != std::string::npos) {
        return "perf stat: instruction counter not available on this machine";
    }
    return "perf stat: available (figures below from callgrind)";
}

void print_cost_row(const char* name, double ns, double instructions, const char* verdict) {
    char counted[32] = "n/a";
    // A negative count means unknown: the table then shows n/a, and the JSON object leaves the
    // field out instead of carrying a false number.
    if (instructions >= 0.0) {
        std::snprintf(counted, sizeof counted, "%.1f", instructions);
    }
    std::printf("  %-34s %9.2f ns %12s %s\n", name, ns, counted, verdict);
    json_open_object(nullptr);
    json_string("loop", name);
    json_number("ns_per_pass", ns);
    if (instructions >= 0.0) {
        json_number("instructions_per_pass", instructions);
    }
    json_close();
}

}  // namespace

void run_loop_cost_section(const BenchOptions& options) {
    print_heading(2, "Loop cost (fixed cost of one pass, delay 0, median of 7 runs of 900000)");
    // With no device installed, the first measurement below is the bare "none" case. The timings
    // of the four loops are all taken before the first outside command is started.
    install_port_device(nullptr);
    const double none_ns = loop_pass_ns(BenchDevice::installed);
    const double stamping_ns = loop_pass_ns(BenchDevice::stamping);
    std::vector<std::string> wav_said;
    const double wav_ns = wav_pass_ns(wav_said);
    const double minimal_ns = minimal_pass_ns();
    const bool callgrind = tool_available("valgrind");
    // Each call runs a whole child process under valgrind; without the tool it yields the negative
    // value that print_cost_row shows as n/a.
    auto instructions = [&](const char* device) {
        return callgrind ? callgrind_instructions(options, device) : -1.0;
    };
    std::printf("  %s; %s\n", perf_status().c_str(),
                callgrind ? "instructions a pass from callgrind" : "callgrind: not installed");
    std::printf("  %-34s %12s %12s\n", "loop", "time", "instructions");
    json_open_array("loop_cost");
    print_cost_row("run_output, none", none_ns, instructions("none"),
                   check_target("loop fixed cost, none", none_ns, NONE_LIMIT_NS, "ns",
                                none_ns <= NONE_LIMIT_NS));
    print_cost_row("run_output, stamping device", stamping_ns, instructions("stamping"), "");
    // A recorder that could not be opened gives 0.0, which would pass a plain upper limit, so the
    // target also asks for a time above zero.
    print_cost_row("run_output, wav:", wav_ns, instructions("wav"),
                   check_target("loop fixed cost, wav:", wav_ns, WAV_LIMIT_NS, "ns",
                                wav_ns > 0.0 && wav_ns <= WAV_LIMIT_NS));
    print_cost_row("minimal loop (port write only)", minimal_ns, instructions("minimal"), "");
    const double clock_ns = clock_read_ns();
    print_cost_row("clock read (monotonic_ns)", clock_ns, -1.0, "");
    json_close();
    // Both loops go through the counting device, so the ratio shows what the real loop adds to the
    // write: 6 ns against 4 ns is 1.5, inside the limit of 2.
    const double ratio = none_ns / minimal_ns;
    std::printf("  none / minimal loop: %.2f  %s\n", ratio,
                check_target("loop fixed cost, none / minimal loop", ratio, RATIO_LIMIT, "x",
                             ratio <= RATIO_LIMIT));
    std::printf(
        "  every device here counts its writes (that ends the run); the stamping device\n"
        "  and wav: read the clock once a write; exact timing adds at least one more read.\n");
    for (const std::string& line : wav_said) {
        std::printf("  wav, while measured: %s\n", line.c_str());
    }
    json_number("loop_cost_ratio_none_to_minimal", ratio);
    json_number("clock_read_ns", clock_ns);
}

// The other end of callgrind_instructions: it runs one loop once, with the guard off, and prints
// no figures of its own. The names must match those the parent passes; one that is not minimal,
// wav or stamping runs with whatever device is installed, which is how "none" works. The result is
// 1 only when the wav platform cannot be opened.
int run_loop_child(const std::string& device, uint64_t passes) {
    set_run_guard_enabled(false);
    if (device == "minimal") {
        install_counting_device();
        minimal_port_loop(passes);
        return 0;
    }
    if (device == "wav") {
        if (!open_wav_platform()) {
            return 1;
        }
        RunPlan plan = loop_plan(BenchDevice::installed, passes);
        plan.guard = false;
        run_once(plan);
        close_wav_platform();
        return 0;
    }
    RunPlan plan =
        loop_plan(device == "stamping" ? BenchDevice::stamping : BenchDevice::installed, passes);
    plan.guard = false;
    run_once(plan);
    return 0;
}
