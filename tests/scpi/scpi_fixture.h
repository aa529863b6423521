// The commands' tests: lines run on the loop's thread from the program's
// start-up state, and the error queue read back as numbers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "scpi/error_queue.h"
#include "scpi/scpi_commands.h"
#include "settings/environment.h"

class ScpiCommands : public testing::Test {
  protected:
    void SetUp() override { reset_program_state(); }
    void TearDown() override { reset_program_state(); }

    // On the loop's thread: the commands change the records.
    static std::string run(const std::string& line) {
        char answer[SCPI_ANSWER_BYTES];
        return {answer, run_scpi_line(line.data(), line.size(), nullptr, answer, sizeof answer)};
    }
    static std::vector<int> errors() {
        std::vector<int> numbers;
        for (;;) {
            char text[64];
            pop_scpi_error(text, sizeof text);
            const int number = std::atoi(text);
            if (number == 0) {
                return numbers;
            }
            numbers.push_back(number);
        }
    }
    static bool settings_untouched() {
        return std::memcmp(&generator_settings, &INITIAL_GENERATOR_SETTINGS,
                           sizeof generator_settings) == 0;
    }
};
