// Every bad setting: one line on standard error naming the variable, its value
// and what is allowed, exit status 2, and the terminal never touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/pty_run.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* PORTS_ALLOWED = "(use auto, /dev/parportN, io, wav:PATH or none)";
constexpr const char* RATES_ALLOWED = "(8000 to 10000000 samples a second)";

struct BadSetting {
    const char* name;
    const char* value;    // "@" stands for a directory the test makes
    const char* allowed;  // the part of the line that says what would do
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const BadSetting& bad, std::ostream* out) {
    *out << bad.name << "=\"" << bad.value << "\"";
}

const BadSetting bad_settings[] = {
    {"LPTGEN_PORT", "", PORTS_ALLOWED},
    {"LPTGEN_PORT", " ", PORTS_ALLOWED},
    {"LPTGEN_PORT", "auto ", PORTS_ALLOWED},
    {"LPTGEN_PORT", "lpt1", PORTS_ALLOWED},
    {"LPTGEN_PORT", "/dev/parport", PORTS_ALLOWED},
    {"LPTGEN_PORT", "/dev/lp0", PORTS_ALLOWED},
    {"LPTGEN_PORT", "@", PORTS_ALLOWED},
    {"LPTGEN_PORT", "/dev/parport97", "modprobe ppdev"},
    {"LPTGEN_PORT", "wav:", "(use wav:PATH)"},
    {"LPTGEN_PORT", "wav:/nonexistent/dir/a.wav", "(wav:PATH names a file to create or overwrite)"},
    {"LPTGEN_PORT", "wav:@", "(wav:PATH names a file to create or overwrite)"},
    {"LPTGEN_WAV_RATE", "", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", " ", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "0", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "-1", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "1e99", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "48k", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "0x1000", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "7999", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "10000001", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "99999999999999999999", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "48000 ", RATES_ALLOWED},
    {"LPTGEN_REALTIME", "", "must be 0 or 1"},
    {"LPTGEN_REALTIME", "yes", "must be 0 or 1"},
    {"LPTGEN_REALTIME", "2", "must be 0 or 1"},
    {"LPTGEN_REALTIME", " 1", "must be 0 or 1"},
    {"LPTGEN_TIMING", "", "must be classic or exact"},
    {"LPTGEN_TIMING", "fast", "must be classic or exact"},
    {"LPTGEN_TIMING", "EXACT", "must be classic or exact"},
};

class BadSettings : public testing::TestWithParam<BadSetting> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/lptgen-bad-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    std::string value() const {
        std::string text = GetParam().value;
        const size_t at = text.find('@');
        return at == std::string::npos ? text : text.replace(at, 1, directory_);
    }

    std::string directory_;
};

TEST_P(BadSettings, OneLineAndStatusTwoBeforeTheTerminalIsTouched) {
    const BadSetting& bad = GetParam();
    PtyRun::Environment environment = {{bad.name, value()}};
    if (std::string(bad.name) != "LPTGEN_PORT") {
        environment.emplace_back("LPTGEN_PORT", "none");
    }
    PtyRun run;
    ASSERT_TRUE(run.start(environment)) << run.start_error();
    EXPECT_EQ(run.wait(10s), 2);
    const std::string& line = run.standard_error();
    const std::string named = std::string(bad.name) + "=\"" + value() + "\": ";
    EXPECT_EQ(line.rfind("lptgen: " + named, 0), 0u) << line;
    EXPECT_NE(line.find(bad.allowed), std::string::npos) << line;
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "more than one line: " << line;
    EXPECT_EQ(run.terminal_output(), "");
    EXPECT_EQ(run.standard_output(), "");
    EXPECT_TRUE(run.modes_unchanged());
}

// "@" and spaces are not allowed in test names.
std::string case_name(const testing::TestParamInfo<BadSetting>& info) {
    std::string name = std::string(info.param.name).substr(7) + "_" + std::to_string(info.index);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Program, BadSettings, testing::ValuesIn(bad_settings), case_name);

}  // namespace
