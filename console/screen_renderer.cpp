#include "console/screen_renderer.h"

#include <cstdio>
#include <cstring>

#include "console/colour_palette.h"
#include "console/cp437.h"

namespace {

// PC colour numbers in the ANSI order: the PC has blue at 1, ANSI has red.
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What the terminal is known to be set to while a frame is written.
struct FrameWriter {
    const TerminalStrings& strings;
    std::string& out;
    int attribute;  // -1: unknown
    bool line_drawing;
    int row;  // 0-based; -1: unknown (after the last column the terminal may wrap)
    int column;
};

void set_line_drawing(FrameWriter& writer, bool on) {
    if (writer.line_drawing != on) {
        writer.out +=
            on ? writer.strings.line_drawing_on_text : writer.strings.line_drawing_off_text;
        writer.line_drawing = on;
    }
}

// 16 colours: every change starts from the reset and sends the whole attribute.
void set_ansi_attribute(FrameWriter& writer, uint8_t attribute) {
    const TerminalStrings& strings = writer.strings;
    set_line_drawing(writer, false);  // some resets change the character set too
    const int foreground = attribute & 0x0F;
    const bool bright = (foreground & 0x08) != 0;
    writer.out += strings.reset_text;
    if (bright && strings.colours < 16) {
        writer.out += strings.bold_text;  // 8-colour terminals show bright as bold
    }
    if ((attribute & 0x80) != 0) {
        writer.out += strings.blink_text;
    }
    if (strings.colours >= 8) {
        const int ansi_foreground =
            ansi_colour[foreground & 7] + (bright && strings.colours >= 16 ? 8 : 0);
        writer.out += fill_parameters(strings.foreground_format, ansi_foreground);
        writer.out += fill_parameters(strings.background_format, ansi_colour[(attribute >> 4) & 7]);
    }
}

// One PC colour as the VGA shows it: 24-bit, or the nearest of the 256 colours.
void append_palette_colour(FrameWriter& writer, bool foreground, int pc_colour) {
    const TerminalStrings& strings = writer.strings;
    char sequence[24];
    if (strings.colour_depth == ColourDepth::direct24) {
        const Rgb rgb = vga_palette[pc_colour];
        std::snprintf(sequence, sizeof sequence, "\033[%d;2;%d;%d;%dm", foreground ? 38 : 48,
                      rgb.red, rgb.green, rgb.blue);
        writer.out += sequence;
        return;
    }
    const int index = pc_indexed_colours()[pc_colour];
    if (strings.colours >= 256) {
        writer.out += fill_parameters(
            foreground ? strings.foreground_format : strings.background_format, index);
        return;
    }
    std::snprintf(sequence, sizeof sequence, "\033[%d;5;%dm", foreground ? 38 : 48, index);
    writer.out += sequence;
}

// 256 or 24-bit colours: bright ones are colours of their own, and only what
// changed is sent; the reset comes only where blink must go off (or at a frame's
// first cell, the terminal's state being unknown) and takes the colours with it.
void set_palette_attribute(FrameWriter& writer, uint8_t attribute) {
    const bool blink = (attribute & 0x80) != 0;
    const bool known = writer.attribute >= 0;
    const bool was_blink = known && (writer.attribute & 0x80) != 0;
    int shown_foreground = known ? writer.attribute & 0x0F : -1;
    int shown_background = known ? (writer.attribute >> 4) & 7 : -1;
    bool blink_shown = was_blink;
    if (!known || (was_blink && !blink)) {
        set_line_drawing(writer, false);  // some resets change the character set too
        writer.out += writer.strings.reset_text;
        shown_foreground = shown_background = -1;
        blink_shown = false;
    }
    if (blink && !blink_shown) {
        writer.out += writer.strings.blink_text;
    }
    if ((attribute & 0x0F) != shown_foreground) {
        append_palette_colour(writer, true, attribute & 0x0F);
    }
    if (((attribute >> 4) & 7) != shown_background) {
        append_palette_colour(writer, false, (attribute >> 4) & 7);
    }
}

void set_attribute(FrameWriter& writer, uint8_t attribute) {
    if (writer.attribute == attribute) {
        return;
    }
    if (writer.strings.colour_depth == ColourDepth::ansi16) {
        set_ansi_attribute(writer, attribute);
    } else {
        set_palette_attribute(writer, attribute);
    }
    writer.attribute = attribute;
}

void move_to(FrameWriter& writer, int row, int column) {
    if (writer.row != row || writer.column != column) {
        writer.out += fill_parameters(writer.strings.move_format, row, column);
        writer.row = row;
        writer.column = column;
    }
}

char ascii_for_line_drawing(char letter) {
    switch (letter) {
        case 'x':
            return '|';
        case 'q':
            return '-';
        case 'a':
        case '0':
            return '#';
        default:
            return '+';
    }
}

// A code without UTF-8: ASCII as itself, frames from the line-drawing set.
void write_glyph_without_utf8(FrameWriter& writer, uint8_t character) {
    if (character >= 0x20 && character < 0x7F) {
        set_line_drawing(writer, false);
        writer.out += static_cast<char>(character);
        return;
    }
    const char letter = cp437_line_drawing(character);
    const char mapped = letter != 0 ? writer.strings.line_drawing[static_cast<int>(letter)] : 0;
    set_line_drawing(writer, mapped != 0);
    if (mapped != 0) {
        writer.out += mapped;
    } else if (letter != 0) {
        writer.out += ascii_for_line_drawing(letter);
    } else {
        writer.out += (character == 0 || character == 0xFF) ? ' ' : '?';
    }
}

void write_cell(FrameWriter& writer, int row, int column, ConsoleCell cell) {
    move_to(writer, row, column);
    set_attribute(writer, cell.attribute);
    if (writer.strings.utf8) {
        char bytes[4];
        const int length = encode_utf8(cp437_unicode[cell.character], bytes);
        writer.out.append(bytes, static_cast<size_t>(length));
    } else {
        write_glyph_without_utf8(writer, cell.character);
    }
    ++writer.column;
    if (writer.column >= SCREEN_COLUMNS) {
        writer.row = -1;  // the terminal's cursor may wait to wrap: place it again
    }
}

bool same_cell(ConsoleCell a, ConsoleCell b) {
    return a.character == b.character && a.attribute == b.attribute;
}

bool too_small(const RendererState& state) {
    return state.rows < MIN_TERMINAL_ROWS || state.columns < SCREEN_COLUMNS;
}

// The model's rows the terminal shows: 25, or 24 on a terminal of 24 rows.
int shown_rows(const RendererState& state) {
    return state.rows < SCREEN_ROWS ? state.rows : SCREEN_ROWS;
}

// "10 columns and 4 rows missing", "1 row missing".
std::string missing_text(const RendererState& state) {
    const int columns = state.columns < SCREEN_COLUMNS ? SCREEN_COLUMNS - state.columns : 0;
    const int rows = state.rows < MIN_TERMINAL_ROWS ? MIN_TERMINAL_ROWS - state.rows : 0;
    auto count = [](int number, const char* unit) {
        return std::to_string(number) + " " + unit + (number == 1 ? "" : "s");
    };
    std::string text = columns > 0 ? count(columns, "column") : "";
    if (rows > 0) {
        text += (text.empty() ? "" : " and ") + count(rows, "row");
    }
    return text + " missing";
}

void render_notice(const TerminalStrings& strings, RendererState& state, std::string& out) {
    if (state.notice_shown) {
        return;
    }
    out += strings.reset_text + strings.clear_text;
    const size_t width = state.columns > 0 ? static_cast<size_t>(state.columns) : 0;
    const std::string missing = missing_text(state);
    if (state.rows >= 2) {
        out += std::string(SIZE_NOTICE).substr(0, width);
        out += fill_parameters(strings.move_format, 1, 0) + missing.substr(0, width);
    } else {
        out += (std::string(SIZE_NOTICE) + ": " + missing).substr(0, width);
    }
    state.notice_shown = true;
    state.shown_valid = false;
}

void write_changed_cells(FrameWriter& writer, const RendererState& state,
                         const ScreenSnapshot& next) {
    const bool full = !state.shown_valid;
    const int rows = shown_rows(state);
    // Where the bottom-right cell would scroll the terminal it stays blank.
    const bool skip_last =
        writer.strings.last_cell_scrolls && state.rows == rows && state.columns == SCREEN_COLUMNS;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            const ConsoleCell cell = next.cells[row][column];
            const bool last = row == rows - 1 && column == SCREEN_COLUMNS - 1;
            if ((full || !same_cell(cell, state.shown.cells[row][column])) &&
                !(last && skip_last)) {
                write_cell(writer, row, column, cell);
            }
        }
    }
}

}  // namespace

void take_screen_snapshot(ScreenSnapshot& snapshot) {
    std::memcpy(snapshot.cells, text_console.cells, sizeof snapshot.cells);
    snapshot.cursor_column = text_console.cursor_column;
    snapshot.cursor_row = text_console.cursor_row;
    snapshot.bells = text_console.bells;
}

void reset_renderer(RendererState& state, int rows, int columns) {
    state.shown_valid = false;
    state.notice_shown = false;
    state.rows = rows;
    state.columns = columns;
}

void render_screen(const TerminalStrings& strings, RendererState& state, const ScreenSnapshot& next,
                   std::string& out) {
    if (too_small(state)) {
        render_notice(strings, state, out);
        state.shown = next;
        return;
    }
    FrameWriter writer{strings, out, -1, false, -1, -1};
    out += strings.hide_cursor_text;
    if (!state.shown_valid) {
        out += strings.reset_text + strings.clear_text;
    }
    write_changed_cells(writer, state, next);
    set_line_drawing(writer, false);
    if (next.bells != state.shown.bells) {
        out += strings.bell_text;
    }
    if (next.cursor_row <= shown_rows(state)) {  // on the row left out it stays hidden
        move_to(writer, next.cursor_row - 1, next.cursor_column - 1);
        out += strings.show_cursor_text;
        out += strings.cursor_style_text;  // showing it may stop the blink (xterm's ?12l)
    }
    state.shown = next;
    state.shown_valid = true;
    state.notice_shown = false;
}
