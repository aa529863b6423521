// The main screen as a terminal shows it, not as the model holds it: the
// renderer's frame played into tmux and read back, text and colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "console/screen_renderer.h"
#include "e2e/e2e_session.h"
#include "golden_check.h"
#include "screen_fixture.h"
#include "screen_rows.h"

namespace {

using namespace std::chrono_literals;

// The terminal's rows in the golden files' form: 80 columns of text, then a
// letter a cell for its colours.
ScreenRows rows_shown(TmuxDriver& tmux, int count) {
    ScreenRows rows;
    // -N: trailing blanks too, with their colours.
    const auto colours = e2e::colours_of(tmux.output_of("capture-pane -p -e -N -t 0"));
    for (int row = 1; row <= count; ++row) {
        rows.text.push_back(e2e::columns_of_row(tmux, row, 1, SCREEN_COLUMNS));
        std::string letters;
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            const auto& cells = colours[static_cast<size_t>(row - 1)];
            const e2e::CellColour colour = static_cast<size_t>(column) < cells.size()
                                               ? cells[static_cast<size_t>(column)]
                                               : e2e::CellColour{e2e::GREY, e2e::BLACK};
            letters +=
                attribute_letter(static_cast<uint8_t>(colour.foreground | colour.background << 4));
        }
        rows.attributes.push_back(letters);
    }
    return rows;
}

class TerminalFrame : public ScreenTest {};

// A standard terminal of 80 x 24 shows all of the main screen, help panel
// included, but the menu frame's lower line, which carries nothing.
TEST_F(TerminalFrame, MainScreenWithHelpAt80x24) {
    pass_the_title_screen();
    press_function_keys_in_passes({1});
    TerminalStrings strings;
    load_terminal_strings("tmux-256color", STDERR_FILENO, true, strings);
    strings.colour_depth = ColourDepth::ansi16;
    RendererState state{};
    reset_renderer(state, MIN_TERMINAL_ROWS, SCREEN_COLUMNS);
    ScreenSnapshot snapshot;
    take_screen_snapshot(snapshot);
    std::string frame;
    render_screen(strings, state, snapshot, frame);

    TmuxDriver tmux("frame-80x24");
    tmux.set_size(SCREEN_COLUMNS, MIN_TERMINAL_ROWS);
    std::ofstream(tmux.file("frame")) << frame;
    ASSERT_TRUE(tmux.start("sh -c 'stty raw -echo; cat " + tmux.file("frame") + "; sleep 600'"));
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] { return tmux.row(MIN_TERMINAL_ROWS).find("Quit") != std::string::npos; }, 10s))
        << tmux.capture();
    check_golden("main_screen_80x24.txt", rows_shown(tmux, MIN_TERMINAL_ROWS));
    EXPECT_EQ(tmux.row(MIN_TERMINAL_ROWS + 1), "");
}

}  // namespace
