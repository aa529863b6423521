// The program under a real-time policy on one CPU, as `chrt -f 50 taskset -c N`
// starts it: the loop's thread and every helper at the same priority, where a
// thread that spins keeps the others off the CPU for good. F2 then Alt-X must
// end it, status 0, in both timings (classic's calibration needs its tick).
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "e2e/e2e_menus.h"

namespace {

using namespace e2e;

struct SchedulingCase {
    const char* name;
    const char* timing;
    const char* realtime;  // LPTGEN_REALTIME: the guard on or off
};

void PrintTo(const SchedulingCase& c, std::ostream* out) {
    *out << c.name;
}

class RealTimePolicy : public testing::TestWithParam<SchedulingCase> {};

// The CPU this test runs on: one that is allowed, whatever the machine.
std::string one_cpu() {
    const int cpu = sched_getcpu();
    return std::to_string(cpu < 0 ? 0 : cpu);
}

TEST_P(RealTimePolicy, F2ThenAltXEndsTheProgram) {
    if (std::system("chrt -f 50 true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "chrt -f 50 is not permitted here (needs CAP_SYS_NICE or an RLIMIT_RTPRIO)";
    }
    TmuxDriver tmux(test_name());
    const TmuxDriver::Environment environment = {{"LPTGEN_PORT", "none"},
                                                 {"LPTGEN_TIMING", GetParam().timing},
                                                 {"LPTGEN_REALTIME", GetParam().realtime},
                                                 {"LANG", "C.UTF-8"}};
    ASSERT_TRUE(
        tmux.start("chrt -f 50 taskset -c " + one_cpu() + " " + LPTGEN_BINARY, environment));
    ASSERT_TRUE(tmux.wait_for_text(TITLE_LINE, DEADLINE)) << tmux.capture();
    tmux.send_keys("a");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
    const auto quit_sent = std::chrono::steady_clock::now();
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - quit_sent)
            .count();
    RecordProperty("alt_x_to_exit_ms", std::to_string(ms));
}

const SchedulingCase scheduling_cases[] = {{"ExactGuarded", "exact", "1"},
                                           {"ExactUnguarded", "exact", "0"},
                                           {"ClassicGuarded", "classic", "1"},
                                           {"ClassicUnguarded", "classic", "0"}};

INSTANTIATE_TEST_SUITE_P(OneCpu, RealTimePolicy, testing::ValuesIn(scheduling_cases),
                         [](const testing::TestParamInfo<SchedulingCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
