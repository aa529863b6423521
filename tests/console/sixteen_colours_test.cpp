// The frames of a short session in 16-colour mode (LPTGEN_COLOURS=16), byte for
// byte as the renderer sent them before the PC palette came, but for the
// cursor's style at each frame's end: a golden file per terminal type.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "console/screen_renderer.h"
#include "screen/screen_fixture.h"

namespace {

std::string golden_path(const std::string& term) {
    return std::string(LPTGEN_SOURCE_DIR) + "/tests/console/golden/frames_" + term + ".txt";
}

// Control bytes and backslashes escaped; one frame a line.
std::string escaped(const std::string& bytes) {
    std::string text;
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code == 0x7F || code == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", code);
            text += escape;
        } else {
            text += byte;
        }
    }
    return text + "\n";
}

class SixteenColours : public ScreenTest, public testing::WithParamInterface<const char*> {
  protected:
    std::string frame() {
        ScreenSnapshot snapshot;
        take_screen_snapshot(snapshot);
        std::string out;
        render_screen(strings, state, snapshot, out);
        // The cursor's style closes every frame where the terminal has one; the rest is as before.
        const size_t style = out.size() - strings.cursor_style_text.size();
        EXPECT_EQ(out.substr(style), strings.cursor_style_text);
        return escaped(out.substr(0, style));
    }
    TerminalStrings strings;
    RendererState state{};
};

// The title, the main screen, then F3, F3 (Up), F1 (help) and F2 (Stop).
TEST_P(SixteenColours, FramesAsBefore) {
    load_terminal_strings(GetParam(), STDERR_FILENO, true, strings);
    reset_renderer(state, SCREEN_ROWS, SCREEN_COLUMNS);
    state.shown.bells = text_console.bells;  // bells rung by earlier tests are not this one's
    write_standard_output("\r\n\r\n   title text\r\n");
    std::string frames = frame();
    pass_the_title_screen();
    frames += frame();
    for (const int key : {3, 3, 1, 2}) {
        press_function_keys_in_passes({key});
        frames += frame();
    }
    if (std::getenv("LPTGEN_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden_path(GetParam())) << frames;
        return;
    }
    std::ifstream in(golden_path(GetParam()));
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(frames, golden.str());
}

INSTANTIATE_TEST_SUITE_P(Terminals, SixteenColours,
                         testing::Values("xterm-256color", "xterm", "linux", "screen"),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                             std::string name = param_info.param;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
