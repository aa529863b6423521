#include "console/screen_renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "console/cp437.h"
#include "e2e/tmux_driver.h"

namespace {

using namespace std::chrono_literals;

class ScreenRenderer : public testing::Test {
  protected:
    void SetUp() override {
        reset_text_console(DEFAULT_ATTRIBUTE);
        reset_renderer(state, SCREEN_ROWS, SCREEN_COLUMNS);
    }
    std::string render(const TerminalStrings& strings) {
        ScreenSnapshot snapshot;
        take_screen_snapshot(snapshot);
        std::string out;
        render_screen(strings, state, snapshot, out);
        return out;
    }
    // A screen like the program's: a blue frame with a yellow title, a blinking cell.
    static void draw_sample_screen() {
        set_text_background(1);
        set_text_colour(14);
        clear_screen();
        put_string("\xda\xc4\xc4\xbf Title \xb3\xcd\xba\xb0\xdb \x01\x7f\x9b\xe1");
        goto_xy(3, 5);
        set_text_colour(0x8F);
        put_string("blink");
        goto_xy(10, 7);
    }
    static TerminalStrings load(const char* term, bool utf8) {
        TerminalStrings strings;
        load_terminal_strings(term, STDERR_FILENO, utf8, strings);
        return strings;
    }
    RendererState state{};
};

TEST_F(ScreenRenderer, OneChangedCellSendsAFewBytes) {
    const TerminalStrings strings = load("tmux-256color", true);
    draw_sample_screen();
    EXPECT_GT(render(strings).size(), 2000u);  // the first frame draws every cell
    goto_xy(40, 12);
    put_string("7");
    const std::string change = render(strings);
    EXPECT_LT(change.size(), 64u) << change;
    EXPECT_NE(change.find('7'), std::string::npos);
    EXPECT_EQ(render(strings).find('7'), std::string::npos);  // nothing new: nothing sent
}

TEST_F(ScreenRenderer, BrightForegroundIsBoldWithEightColours) {
    draw_sample_screen();
    const TerminalStrings eight = load("screen", true);
    const TerminalStrings many = load("tmux-256color", true);
    ASSERT_EQ(eight.colours, 8);
    EXPECT_NE(render(eight).find(eight.bold_text + fill_parameters(eight.foreground_format, 3)),
              std::string::npos);
    reset_renderer(state, SCREEN_ROWS, SCREEN_COLUMNS);
    const std::string frame = render(many);
    EXPECT_NE(frame.find(fill_parameters(many.foreground_format, 11)), std::string::npos);
    EXPECT_EQ(frame.find(many.bold_text), std::string::npos);
}

TEST_F(ScreenRenderer, SmallTerminalShowsANoticeUntilResized) {
    const TerminalStrings strings = load("tmux-256color", true);
    draw_sample_screen();
    reset_renderer(state, 24, 100);
    const std::string notice = render(strings);
    EXPECT_NE(notice.find(SIZE_NOTICE), std::string::npos);
    EXPECT_EQ(notice.find("Title"), std::string::npos);
    EXPECT_TRUE(render(strings).empty());  // said once
    reset_renderer(state, 30, 100);
    EXPECT_NE(render(strings).find("Title"), std::string::npos);
}

TEST_F(ScreenRenderer, WithoutUtf8FramesUseTheLineDrawingSet) {
    const TerminalStrings strings = load("xterm-256color", false);
    draw_sample_screen();
    const std::string frame = render(strings);
    EXPECT_NE(frame.find(strings.line_drawing_on_text + "lqqk"), std::string::npos);
    EXPECT_EQ(frame.find('\xe2'), std::string::npos);  // no UTF-8 at all
}

std::string expected_row(int row) {
    std::string text;
    char bytes[4];
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        const int length = encode_utf8(cp437_unicode[console_cell(column, row).character], bytes);
        text.append(bytes, static_cast<size_t>(length));
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// What the renderer writes, played into a real terminal emulator, reads back as the model.
TEST_F(ScreenRenderer, TmuxShowsTheModelsTextAndColours) {
    const TerminalStrings strings = load("tmux-256color", true);
    TmuxDriver tmux("renderer");
    draw_sample_screen();
    std::ofstream(tmux.file("first")) << render(strings);
    goto_xy(1, 25);
    set_text_background(4);
    set_text_colour(2);
    put_cell_at_cursor('Z', text_console.current_attribute);
    goto_xy(80, 25);
    std::ofstream(tmux.file("second")) << render(strings);
    ASSERT_TRUE(tmux.start("sh -c 'stty raw -echo; cat " + tmux.file("first") +
                           "; head -c 1 >/dev/null; cat " + tmux.file("second") + "; sleep 600'"));
    ASSERT_TRUE(tmux.wait_for_text("Title", 10s)) << tmux.capture();
    tmux.send_keys("a");
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return tmux.row(25) == "Z"; }, 10s)) << tmux.capture();
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        EXPECT_EQ(tmux.row(row), expected_row(row)) << "row " << row;
    }
    const std::string colours = tmux.capture(true);
    EXPECT_NE(colours.find("\033[93m\033[44m"), std::string::npos);      // yellow on blue
    EXPECT_NE(colours.find("\033[5m\033[97mblink"), std::string::npos);  // blinking white
    EXPECT_NE(colours.find("\033[32m\033[41mZ"), std::string::npos);     // green on red
    EXPECT_EQ(tmux.cursor(), "79,24");
}

}  // namespace
