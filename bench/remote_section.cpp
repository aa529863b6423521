// 13. Remote control: from a remote command sent to its answer, which a pass
// gives once it has applied the command and the run after it has started on
// the new signal (the program itself, without a screen, on wav:), p50 and
// p99; and the real-port path's jitter with four clients connected, one of
// them flooding with queries and bad lines, against none, interleaved.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/order_statistics.h"
#include "bench/process_measures.h"
#include "bench/report.h"
#include "bench/run_harness.h"
#include "bench/sections.h"
#include "common/monotonic_clock.h"
#include "pc/interface_card.h"
#include "remote_client/remote_client.h"
#include "scpi/remote_lines.h"
#include "settings/start_options.h"

namespace {

constexpr int COMMANDS = 400;
constexpr double LATENCY_LIMIT_NS = 2e6;
constexpr double JITTER_LIMIT_NS = 1000;
constexpr int JITTER_PAIRS = 3;
constexpr double JITTER_RUN_S = 2.0;

pid_t start_program(const std::string& program, const std::string& recording, uint16_t port) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("LPTGEN_PORT", ("wav:" + recording).c_str(), 1);
        // Its start line is not the bench's; a stderr left open only prints it.
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, STDERR_FILENO);
        }
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        execl(program.c_str(), program.c_str(), "--no-screen", "--start", "--listen",
              listen.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The time from each command sent to its answer; fewer than COMMANDS where the
// program did not listen within 5 s or an answer took over 2 s.
std::vector<double> command_latencies(uint16_t port) {
    remote::Client client;
    for (int tries = 0; tries < 500 && client.fd < 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        client.fd = remote::connect_to(port);
    }
    std::vector<double> latencies;
    std::string answer;
    for (int k = 0; client.fd >= 0 && k < COMMANDS; ++k) {
        const int64_t sent = monotonic_ns();
        if (!client.send_text(k % 2 == 0 ? "FREQ 2000;*OPC?\n" : "FREQ 1000;*OPC?\n") ||
            !client.next_line(answer, std::chrono::milliseconds(2000))) {
            break;
        }
        latencies.push_back(static_cast<double>(monotonic_ns() - sent));
    }
    return latencies;
}

void measure_latency(const BenchOptions& options) {
    const std::string program =
        (std::filesystem::path(options.self_path).parent_path() / "lptgen").string();
    const std::string recording = bench_scratch_path("remote.wav");
    const uint16_t port = remote::free_port();
    const pid_t pid = start_program(program, recording, port);
    const std::vector<double> latencies = command_latencies(port);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove(recording);
    const double p50 = quantile(latencies, 0.5);
    const double p99 = quantile(latencies, 0.99);
    const bool complete = latencies.size() == COMMANDS;
    const char* verdict = check_target("remote command to the signal's change, wav:, p99", p99,
                                       LATENCY_LIMIT_NS, "ns", complete && p99 <= LATENCY_LIMIT_NS);
    std::printf("  command to change (wav:, %zu commands): p50 %.0f us, p99 %.0f us  %s\n",
                latencies.size(), p50 / 1e3, p99 / 1e3, verdict);
    json_open_object("latency");
    json_number("commands", static_cast<double>(latencies.size()));
    json_number("p50_ns", p50);
    json_number("p99_ns", p99);
    json_number("limit_ns", LATENCY_LIMIT_NS);
    json_close();
}

// Four clients on the program's own interface card: three connected and
// quiet, one sending queries and bad lines as fast as it is answered.
struct Clients {
    int fds[4] = {-1, -1, -1, -1};
    std::atomic<bool> flooding{false};
    std::atomic<bool> done{false};
    std::thread flooder;
    uint64_t lines = 0;
};

void flood(Clients& clients) {
    const std::string lines = "FREQ?;*IDN?;OUTP?\nBOGUS 1\nFREQ 'x\nSYST:ERR?\n";
    char buffer[4096];
    while (!clients.done.load()) {
        if (!clients.flooding.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        send(clients.fds[0], lines.data(), lines.size(), MSG_NOSIGNAL);
        while (recv(clients.fds[0], buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        clients.lines += 4;
    }
}

double p99_interval(const RunResult& result) {
    return quantile(intervals_of(result.stamps), 0.99);
}

void measure_jitter(const BenchOptions& options) {
    const uint16_t port = remote::free_port();
    std::string error;
    if (!open_interface_card(LOOPBACK_ADDRESS, port, error)) {
        std::printf("  jitter with clients: %s\n", error.c_str());
        return;
    }
    publish_instrument_view();
    start_interface_card();
    Clients clients;
    for (int& fd : clients.fds) {
        fd = remote::connect_to(port);
    }
    clients.flooder = std::thread(flood, std::ref(clients));
    RunPlan plan = plan_for(RANGE_X10K, 20);
    plan.duration_ns = static_cast<int64_t>(JITTER_RUN_S * options.time_scale * 1e9);
    std::vector<double> quiet;
    std::vector<double> flooded;
    for (int pair = 0; pair < JITTER_PAIRS; ++pair) {
        for (const bool with_flood : {false, true}) {
            clients.flooding.store(with_flood);
            (with_flood ? flooded : quiet).push_back(p99_interval(run_once(plan)));
        }
    }
    clients.done.store(true);
    clients.flooder.join();
    for (int fd : clients.fds) {
        close(fd);
    }
    close_interface_card();
    const double quiet_p99 = quantile(quiet, 0.5);
    const double flooded_p99 = quantile(flooded, 0.5);
    const double difference = std::fabs(flooded_p99 - quiet_p99);
    const char* verdict =
        check_target("real-port p99 interval, 4 clients flooding against none", difference,
                     JITTER_LIMIT_NS, "ns", difference <= JITTER_LIMIT_NS);
    std::printf(
        "  20 kHz real-port path, p99 interval (median of %d runs): no clients %.0f ns, "
        "four, one flooding (%llu lines) %.0f ns  %s\n",
        JITTER_PAIRS, quiet_p99, static_cast<unsigned long long>(clients.lines), flooded_p99,
        verdict);
    json_open_object("jitter");
    json_number("quiet_p99_ns", quiet_p99);
    json_number("flooded_p99_ns", flooded_p99);
    json_number("flood_lines", static_cast<double>(clients.lines));
    json_number("limit_ns", JITTER_LIMIT_NS);
    json_close();
}

}  // namespace

void run_remote_section(const BenchOptions& options) {
    print_heading(13, "Remote control (SCPI over TCP)");
    json_open_object("remote");
    measure_latency(options);
    measure_jitter(options);
    json_close();
}
