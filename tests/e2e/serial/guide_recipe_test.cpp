// The user's guide's way of measuring a recording's frequency, run as written on
// recordings the program made: it must read the set frequency within 1%. The
// recording must also stay readable by sox and by Python's wave module.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "e2e/e2e_menus.h"
#include "ladder/wav_chunks.h"

namespace {

using namespace e2e;

constexpr double OUTPUT_SECONDS = 1.2;  // the recipe reads the first second of output

// The indented block that follows the marker in the user's guide, as shell lines.
std::string guide_block(const std::string& marker) {
    std::istringstream guide(read_text(std::string(LPTGEN_SOURCE_DIR) + "/docs/GUIDE.md"));
    std::string line;
    while (std::getline(guide, line) && line != marker) {
    }
    std::string block;
    while (std::getline(guide, line) && line.rfind("    ", 0) == 0) {
        block += line.substr(4) + "\n";
    }
    return block;
}

// Runs a shell script in the directory; its standard output and error.
std::string shell_output(const std::string& directory, const std::string& script) {
    const std::string path = directory + "/script.sh";
    std::ofstream(path) << "cd '" << directory << "' || exit 1\n" << script;
    return command_output("sh '" + path + "' 2>&1");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Samples recorded (the recording starts at the first write), of either format.
size_t output_samples(const std::string& path, bool band_limited) {
    return samples_so_far(path).size() / (band_limited ? 4 : 1);
}

// One key, then its effect on the screen, before the next: keys typed ahead are dropped.
void press(TmuxDriver& tmux, const std::string& key) {
    const std::string before = tmux.capture();
    tmux.send_keys(key);
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return tmux.capture() != before; }, DEADLINE))
        << key << "\n"
        << before;
}

struct RecipeCase {
    const char* name;
    std::vector<std::string> keys;  // from the main menu back to it
    const char* rate;               // LPTGEN_WAV_RATE; empty for the default
    const char* format;             // LPTGEN_WAV_FORMAT; empty for the default
    uint32_t samples_a_second;      // the recording's rate
    double hertz;
    size_t recipe_line;  // which of the guide's example lines reads this range
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const RecipeCase& value, std::ostream* out) {
    *out << value.name;
}

const RecipeCase recipe_cases[] = {
    {"Square450Hz",
     {"F3", "F6", "F3", "F3", "F3", "F3", "F3", "F3", "F3", "F10", "F4", "F4", "F10"},
     "",
     "",
     192000,
     450.0,
     0},
    {"Triangle15kHz",
     {"F3", "F8", "F3", "F3", "F3", "F3", "F3", "F10", "F4", "F5", "F10"},
     "480000",
     "",
     480000,
     15000.0,
     1},
    {"BandLimitedSine1500Hz", {"F3", "F3", "F10"}, "", "float", 192000, 1500.0, 0},
};

class GuideRecipe : public testing::TestWithParam<RecipeCase> {};

TEST_P(GuideRecipe, ReadsTheSetFrequency) {
    ASSERT_EQ(std::system("command -v sox >/dev/null && command -v python3 >/dev/null"), 0)
        << "needs sox and python3 (make deps installs them)";
    const RecipeCase& recipe = GetParam();
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("signal.wav");
    TmuxDriver::Environment environment = {
        {"LPTGEN_PORT", "wav:" + path}, {"LPTGEN_TIMING", "exact"}, {"LANG", "C.UTF-8"}};
    if (*recipe.rate != '\0') {
        environment.push_back({"LPTGEN_WAV_RATE", recipe.rate});
    }
    const bool band_limited = *recipe.format != '\0';
    if (band_limited) {
        environment.push_back({"LPTGEN_WAV_FORMAT", recipe.format});
    }
    ASSERT_NO_FATAL_FAILURE(open_main_screen(tmux, "tmux-256color", environment));
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    for (const std::string& key : recipe.keys) {
        ASSERT_NO_FATAL_FAILURE(press(tmux, key));
    }
    const uint32_t rate = recipe.samples_a_second;
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, true)) << tmux.capture();
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] {
            return static_cast<double>(output_samples(path, band_limited)) > OUTPUT_SECONDS * rate;
        },
        DEADLINE));
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN, false)) << tmux.capture();
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();

    // Read by the tools, markers and all.
    EXPECT_EQ(read_wav_chunks(path).cues.size(), 2u);
    EXPECT_EQ(shell_output(tmux.file(""), "sox --i -r signal.wav"), std::to_string(rate) + "\n");
    if (band_limited) {  // Python's wave module reads PCM only
        EXPECT_EQ(shell_output(tmux.file(""), "sox --i -e signal.wav"), "Floating Point PCM\n");
    } else {
        EXPECT_EQ(shell_output(tmux.file(""),
                               "python3 -c 'import wave; w = wave.open(\"signal.wav\"); "
                               "print(w.getframerate(), w.getsampwidth(), w.getnframes() > 0)'"),
                  std::to_string(rate) + " 1 True\n");
    }

    const std::string block = guide_block("<!-- frequency recipe -->");
    ASSERT_FALSE(block.empty()) << "the user's guide has no frequency recipe";
    const std::string output = shell_output(tmux.file(""), block);
    const std::vector<std::string> lines = lines_of(output);
    ASSERT_GT(lines.size(), recipe.recipe_line) << block << output;
    const double measured = std::atof(lines[recipe.recipe_line].c_str());
    RecordProperty("measured_hz", std::to_string(measured));
    EXPECT_NEAR(measured, recipe.hertz, recipe.hertz / 100) << block << output;
}

INSTANTIATE_TEST_SUITE_P(Program, GuideRecipe, testing::ValuesIn(recipe_cases),
                         [](const testing::TestParamInfo<RecipeCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
