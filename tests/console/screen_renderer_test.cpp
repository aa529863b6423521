/*
 * Checks the renderer that turns the text console's cells into the bytes a terminal needs. Tests
 * draw into the shared console, take a snapshot and render it with the strings loaded for one
 * terminal type; the renderer's state remembers what was sent, so a second render yields only the
 * difference. Most tests search those bytes for expected sequences, while the last two play them
 * into tmux and read the screen back. Resetting the renderer gives it a terminal size and makes
 * the next frame a full one, but leaves the console's cells alone.
 */
#include "console/screen_renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "console/cp437.h"
#include "e2e/tmux_driver.h"
#include "terminal/window_title.h"

namespace {

using namespace std::chrono_literals;

class ScreenRenderer : public testing::Test {
  protected:
    void SetUp() override {
        reset_text_console(DEFAULT_ATTRIBUTE);
        reset_renderer(state, SCREEN_ROWS, SCREEN_COLUMNS);
    }
    // Works on a copy of the console and updates state, so the order of calls matters: each result
    // is relative to the render before it.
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
        // These are CP437 codes: \xda\xc4\xc4\xbf is a frame's top edge with both corners. The
        // last four include values that are control characters to a terminal but glyphs on the PC.
        put_string("\xda\xc4\xc4\xbf Title \xb3\xcd\xba\xb0\xdb \x01\x7f\x9b\xe1");
        goto_xy(3, 5);
        // 0x8F is white, 15, plus the blink bit 0x80.
        set_text_colour(0x8F);
        put_string("blink");
        // Column first, then row. The cursor rests on a row that 24-row terminals also show, so
        // tests can expect it to be visible.
        goto_xy(10, 7);
    }
    static TerminalStrings load(const char* term, bool utf8,
                                ColourDepth depth = ColourDepth::ansi16) {
        TerminalStrings strings;
        load_terminal_strings(term, STDERR_FILENO, utf8, strings);
        // Set after loading so that the depth the test asked for is the one used.
        strings.colour_depth = depth;
        return strings;
    }
    RendererState state{};
};

TEST_F(ScreenRenderer, OneChangedCellSendsAFewBytes) {
    const TerminalStrings strings = load("tmux-256color", true);
    draw_sample_screen();
    // 80 x 25 is 2000 cells of at least one byte each, and the escape sequences come on top.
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
    // The PC and the terminal number red and blue the other way round: yellow is 14, or 8 + 6, on
    // the PC and 8 + 3 on the terminal. With eight colours the 8 becomes bold and 3 is sent; with
    // more, 11 is sent without bold.
    EXPECT_NE(render(eight).find(eight.bold_text + fill_parameters(eight.foreground_format, 3)),
              std::string::npos);
    // Without this the second terminal would get only the changes since the first one's frame,
    // which are none.
    reset_renderer(state, SCREEN_ROWS, SCREEN_COLUMNS);
    const std::string frame = render(many);
    EXPECT_NE(frame.find(fill_parameters(many.foreground_format, 11)), std::string::npos);
    EXPECT_EQ(frame.find(many.bold_text), std::string::npos);
}

TEST_F(ScreenRenderer, SmallTerminalShowsANoticeUntilResized) {
    const TerminalStrings strings = load("tmux-256color", true);
    draw_sample_screen();
    // The least size is 80 x 24, so 23 rows is one short while 100 columns are enough.
    reset_renderer(state, 23, 100);
    const std::string notice = render(strings);
    EXPECT_NE(notice.find(SIZE_NOTICE), std::string::npos);
    EXPECT_NE(notice.find("\033[2;1H1 row missing"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("Title"), std::string::npos);
    EXPECT_TRUE(render(strings).empty());  // said once
    reset_renderer(state, 30, 100);
    EXPECT_NE(render(strings).find("Title"), std::string::npos);
}

// What is missing, said on the second row (or after the need on a single row),
// cut to the terminal's width.
TEST_F(ScreenRenderer, TheNoticeSaysHowManyRowsAndColumnsAreMissing) {
    const TerminalStrings strings = load("tmux-256color", true);
    // Counted against 80 x 24: 70 columns and 20 rows lack 10 and 4. A part that lacks nothing is
    // left out, and a count of one takes the singular.
    const struct {
        int rows;
        int columns;
        const char* missing;
    } cases[] = {{20, 70, "10 columns and 4 rows missing"},
                 {24, 79, "1 column missing"},
                 {2, 80, "22 rows missing"},
                 {1, 200, ": 23 rows missing"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.missing);
        reset_renderer(state, entry.rows, entry.columns);
        EXPECT_NE(render(strings).find(entry.missing), std::string::npos);
    }
    reset_renderer(state, 24, 10);
    // Both rows are cut at ten characters, and the whole output is compared, so nothing else may
    // be sent with the notice.
    EXPECT_EQ(render(strings),
              strings.reset_text + strings.clear_text + "lptgen nee" + "\033[2;1H" + "70 columns");
}

// At 80 x 24 the model's last row (the menu frame's lower line) is left out, and
// the cursor parked on it stays hidden; everything else is drawn as at 80 x 25.
TEST_F(ScreenRenderer, TwentyFourRowsLeaveOutTheLastRow) {
    const TerminalStrings strings = load("tmux-256color", true);
    draw_sample_screen();
    goto_xy(1, 24);
    put_string("row 24");
    goto_xy(1, 25);
    put_cell_at_cursor('Z', text_console.current_attribute);
    goto_xy(80, 25);
    reset_renderer(state, 24, 80);
    const std::string frame = render(strings);
    EXPECT_NE(frame.find("row 24"), std::string::npos);
    EXPECT_NE(frame.find("Title"), std::string::npos);
    EXPECT_EQ(frame.find('Z'), std::string::npos);
    EXPECT_EQ(frame.find("\033[25;"), std::string::npos) << "nothing is sent to row 25";
    EXPECT_EQ(frame.find(strings.show_cursor_text), std::string::npos);
    // Only the cursor has moved, back to a visible row, and that alone must bring it back. The
    // sequence names the row first: 7;10 is column 10 of row 7.
    goto_xy(10, 7);
    EXPECT_NE(render(strings).find("\033[7;10H" + strings.show_cursor_text), std::string::npos);
}

TEST_F(ScreenRenderer, WithoutUtf8FramesUseTheLineDrawingSet) {
    const TerminalStrings strings = load("xterm-256color", false);
    draw_sample_screen();
    const std::string frame = render(strings);
    // In the line drawing set l and k are the upper corners and q the horizontal line, so lqqk is
    // the sample's \xda\xc4\xc4\xbf.
    EXPECT_NE(frame.find(strings.line_drawing_on_text + "lqqk"), std::string::npos);
    EXPECT_EQ(frame.find('\xe2'), std::string::npos);  // no UTF-8 at all
}

// Where the terminal takes them, the VGA's own colours; each is sent only when it changes.
TEST_F(ScreenRenderer, PaletteColoursOnlyWhenTheyChange) {
    const struct {
        const char* term;
        ColourDepth depth;
        const char* yellow_on_blue;
        const char* white;
        const char* grey_background;
    } cases[] = {
        {"xterm-256color", ColourDepth::direct24, "\033[38;2;255;255;85m\033[48;2;0;0;170m",
         "\033[38;2;255;255;255m", "\033[48;2;170;170;170m"},
        {"xterm-256color", ColourDepth::indexed256, "\033[38;5;227m\033[48;5;19m", "\033[38;5;231m",
         "\033[48;5;248m"},
        {"xterm", ColourDepth::indexed256, "\033[38;5;227m\033[48;5;19m", "\033[38;5;231m",
         "\033[48;5;248m"},  // forced on a description of 8: sent all the same
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.term);
        const TerminalStrings strings = load(entry.term, true, entry.depth);
        // Both resets are needed for each case: the console still holds the last case's cells, and
        // the renderer would send only what differs from them.
        reset_text_console(DEFAULT_ATTRIBUTE);
        reset_renderer(state, SCREEN_ROWS, SCREEN_COLUMNS);
        draw_sample_screen();
        const std::string first = render(strings);
        EXPECT_NE(first.find(strings.reset_text + entry.yellow_on_blue), std::string::npos);
        EXPECT_EQ(first.find(strings.bold_text), std::string::npos);  // bright is a colour here
        goto_xy(40, 12);
        set_text_colour(14);
        put_string("7");  // the frame's first cell: from the reset, both colours
        set_text_colour(15);
        put_string("8");  // the foreground alone changes
        set_text_background(7);
        put_string("9");  // the background alone changes
        const std::string change = render(strings);
        EXPECT_EQ(change.find(entry.yellow_on_blue),
                  change.find(strings.reset_text) + strings.reset_text.size());
        // The colour stands directly before its character, which shows that the unchanged
        // background was not sent again between them.
        EXPECT_NE(change.find(entry.white + std::string("8")), std::string::npos) << change;
        EXPECT_NE(change.find(entry.grey_background + std::string("9")), std::string::npos);
        // The search starts beyond the reset that opens the change, so a match would be a second
        // one.
        EXPECT_EQ(change.find(strings.reset_text, change.find('7')), std::string::npos);
    }
}

// Blink goes off only through the reset, which takes the colours with it.
TEST_F(ScreenRenderer, BlinkOffResetsAndResendsBothColours) {
    const TerminalStrings strings = load("xterm-256color", true, ColourDepth::direct24);
    set_text_background(1);
    // 0x8E is yellow, 14, with the blink bit 0x80, so the two letters differ in blink alone.
    set_text_colour(0x8E);
    clear_screen();
    put_string("a");
    set_text_colour(14);
    put_string("b");
    const std::string frame = render(strings);
    const std::string expected = strings.blink_text + "\033[38;2;255;255;85m\033[48;2;0;0;170ma" +
                                 strings.reset_text + "\033[38;2;255;255;85m\033[48;2;0;0;170mb";
    EXPECT_NE(frame.find(expected), std::string::npos) << frame;
}

// What the renderer sends never carries terminfo's padding, whichever description.
TEST_F(ScreenRenderer, NoPaddingReachesTheTerminal) {
    for (const char* term : {"vt100", "vt102", "vt220", "ansi", "linux", "xterm"}) {
        for (const bool utf8 : {true, false}) {
            SCOPED_TRACE(std::string(term) + (utf8 ? " UTF-8" : ""));
            const TerminalStrings strings = load(term, utf8);
            reset_renderer(state, SCREEN_ROWS, SCREEN_COLUMNS);
            draw_sample_screen();
            const WindowTitleStrings title = load_window_title(term, "lptgen: 0x378", utf8);
            // Sent in the order of a session: entry, a full frame, a change, leaving, and then the
            // notice of a small terminal, so each kind of output is searched.
            std::string sent = strings.enter_text + title.enter_text + render(strings);
            put_string("\a more");
            sent += render(strings) + title.leave_text + strings.leave_text;
            reset_renderer(state, 20, 70);
            sent += render(strings);
            EXPECT_EQ(sent.find("$<"), std::string::npos) << sent;
        }
    }
    // Only well-formed requests are padding.
    const struct {
        // A request is $< then a number, perhaps with a decimal part, then * or / or both, then >.
        // Without a number or the closing > the text stays, and in $$<3> only the second dollar
        // belongs to the request.
        const char* text;
        const char* kept;
    } cases[] = {
        {"\033[H\033[J$<50>", "\033[H\033[J"},
        {"a$<5>b$<2*>c$<100/>d$<1.5*/>", "abcd"},
        {"$<x>", "$<x>"},
        {"$<>", "$<>"},
        {"$<5", "$<5"},
        {"$$<3>", "$"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(without_padding(entry.text), entry.kept) << entry.text;
    }
}

// The PC's blinking underline where the terminal can set it and give its own back.
TEST_F(ScreenRenderer, CursorStyleSetOnEntryAfterEachFrameAndUndoneOnLeaving) {
    const TerminalStrings xterm = load("xterm-256color", true);
    EXPECT_EQ(xterm.cursor_style_text, "\033[3 q");
    EXPECT_NE(xterm.enter_text.find("\033[3 q"), std::string::npos);
    EXPECT_NE(xterm.leave_text.find("\033[2 q"), std::string::npos);  // the description's Se
    draw_sample_screen();
    const std::string frame = render(xterm);
    // The 5 is the length of the style sequence: escape, bracket, 3, space and q. Both must be the
    // frame's very last bytes, in this order.
    EXPECT_EQ(frame.substr(frame.size() - xterm.show_cursor_text.size() - 5),
              xterm.show_cursor_text + "\033[3 q");  // showing it (?12l) stops the blink
    // For these descriptions no style is set, so none may be undone on leaving either.
    for (const char* term : {"linux", "vt100", "screen"}) {
        const TerminalStrings plain = load(term, true);
        EXPECT_EQ(plain.cursor_style_text, "") << term;
        EXPECT_EQ(plain.leave_text.find(" q"), std::string::npos) << term;
    }
}

// A row of the model as the tmux driver reports it: UTF-8 without trailing spaces. For a blank row
// find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty.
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
    // Both frames are rendered before tmux starts. The second holds only the differences, so it is
    // right only when played on top of the first.
    std::ofstream(tmux.file("first")) << render(strings);
    goto_xy(1, 25);
    set_text_background(4);
    set_text_colour(2);
    put_cell_at_cursor('Z', text_console.current_attribute);
    goto_xy(80, 25);
    std::ofstream(tmux.file("second")) << render(strings);
    // Raw mode without echo keeps the terminal from altering the bytes or showing the typed key,
    // and lets head return after one byte without Enter. The long sleep keeps the screen up while
    // it is read.
    ASSERT_TRUE(tmux.start("sh -c 'stty raw -echo; cat " + tmux.file("first") +
                           "; head -c 1 >/dev/null; cat " + tmux.file("second") + "; sleep 600'"));
    ASSERT_TRUE(tmux.wait_for_text("Title", 10s)) << tmux.capture();
    tmux.send_keys("a");
    // The second frame arrives some time after the key, so the test polls for its last row before
    // comparing them all.
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return tmux.row(25) == "Z"; }, 10s)) << tmux.capture();
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        EXPECT_EQ(tmux.row(row), expected_row(row)) << "row " << row;
    }
    const std::string colours = tmux.capture(true);
    EXPECT_NE(colours.find("\033[93m\033[44m"), std::string::npos);      // yellow on blue
    EXPECT_NE(colours.find("\033[5m\033[97mblink"), std::string::npos);  // blinking white
    EXPECT_NE(colours.find("\033[32m\033[41mZ"), std::string::npos);     // green on red
    // tmux counts from 0, so column 80 of row 25 is 79,24.
    EXPECT_EQ(tmux.cursor(), "79,24");
}

// The 256 and 24-bit colours, played into tmux, arrive as sent.
TEST_F(ScreenRenderer, TmuxShowsThePaletteColours) {
    const struct {
        ColourDepth depth;
        const char* yellow_on_blue;
    } cases[] = {{ColourDepth::indexed256, "\033[38;5;227m\033[48;5;19m"},
                 {ColourDepth::direct24, "\033[38;2;255;255;85m\033[48;2;0;0;170m"}};
    for (const auto& entry : cases) {
        const TerminalStrings strings = load("tmux-256color", true, entry.depth);
        TmuxDriver tmux("palette");
        reset_text_console(DEFAULT_ATTRIBUTE);
        reset_renderer(state, SCREEN_ROWS, SCREEN_COLUMNS);
        draw_sample_screen();
        std::ofstream(tmux.file("frame")) << render(strings);
        ASSERT_TRUE(
            tmux.start("sh -c 'stty raw -echo; cat " + tmux.file("frame") + "; sleep 600'"));
        ASSERT_TRUE(tmux.wait_for_text("Title", 10s)) << tmux.capture();
        // The same numbers must come back, which shows that tmux kept the colours instead of
        // turning them into nearby ones.
        EXPECT_NE(tmux.capture(true).find(entry.yellow_on_blue), std::string::npos)
            << tmux.capture(true);
    }
}

}  // namespace
