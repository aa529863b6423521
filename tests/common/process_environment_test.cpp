#include "common/process_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The test process's own variables (TERM, LANG) put back after each test.
class ProcessEnvironmentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const EnvironmentVariable& each : ENVIRONMENT_VARIABLES) {
            const char* value = std::getenv(each.name);
            saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                setenv(ENVIRONMENT_VARIABLES[i].name, saved_[i]->c_str(), 1);
            } else {
                unsetenv(ENVIRONMENT_VARIABLES[i].name);
            }
        }
        read_process_environment();
    }
    std::vector<std::optional<std::string>> saved_;
};

// Each name lands in its own field, and set-but-empty stays apart from unset
// (LPTGEN_PORT= is a setting the devices' rows refuse; no LPTGEN_PORT is auto).
TEST_F(ProcessEnvironmentTest, EachVariableIsKeptInItsFieldAsItWas) {
    const struct {
        const char* state;
        bool set;
        bool own_name;  // the variable holds its own name, else ""
    } cases[] = {{"unset", false, false}, {"empty", true, false}, {"its name", true, true}};
    for (const auto& c : cases) {
        for (const EnvironmentVariable& each : ENVIRONMENT_VARIABLES) {
            if (c.set) {
                setenv(each.name, c.own_name ? each.name : "", 1);
            } else {
                unsetenv(each.name);
            }
        }
        read_process_environment();
        for (const EnvironmentVariable& each : ENVIRONMENT_VARIABLES) {
            const EnvironmentValue& read = process_environment.*each.value;
            EXPECT_EQ(read.set, c.set) << c.state << ": " << each.name;
            EXPECT_EQ(read.value() != nullptr, c.set) << c.state << ": " << each.name;
            EXPECT_EQ(read.text, c.own_name ? each.name : "") << c.state << ": " << each.name;
        }
    }
}

}  // namespace
