// Presents the console model on a terminal: the cells that changed since the
// last frame, as the terminal's own sequences, the cursor last.
#pragma once

#include <cstdint>
#include <string>

#include "console/terminal_description.h"
#include "console/text_console.h"

struct ScreenSnapshot {
    ConsoleCell cells[SCREEN_ROWS][SCREEN_COLUMNS];
    int cursor_column;  // 1-based, as in the model
    int cursor_row;
    uint32_t bells;
};

// A copy of the model, taken on the logic's thread so that presenting never
// reads cells that are being written.
void take_screen_snapshot(ScreenSnapshot& snapshot);

struct RendererState {
    ScreenSnapshot shown;  // what the terminal shows, when shown_valid
    bool shown_valid;      // false: the next frame redraws everything
    bool notice_shown;     // the terminal is too small and says so
    int rows;              // the terminal's size
    int columns;
};

// The next frame starts from a cleared terminal of this size.
void reset_renderer(RendererState& state, int rows, int columns);

// Appends to out what brings the terminal from state.shown to next.
void render_screen(const TerminalStrings& strings, RendererState& state, const ScreenSnapshot& next,
                   std::string& out);

// A terminal of 24 rows shows all but the model's last row: the lower frame line
// of the menu bar, which carries nothing.
inline constexpr int MIN_TERMINAL_ROWS = SCREEN_ROWS - 1;

// The notice of a terminal smaller than 80 x 24, on its first row; the second
// says what is missing ("10 columns and 4 rows missing").
inline constexpr const char* SIZE_NOTICE = "lptgen needs a terminal of 80 x 24 or larger";
