// Renders the console model as readable rows, for golden screens and failure output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One row's characters as UTF-8: the CP437 box-drawing characters as their
// glyphs, printable ASCII as itself, anything else as "?".
std::string row_text(int row);

// Columns first..last of a row as raw CP437 bytes.
std::string row_bytes(int row, int first_column, int last_column);

// One character a cell naming its attribute (see attribute_letter).
std::string row_attributes(int row);

// w 0x7F white/grey, y 0x7E yellow/grey, b 0x71 blue/grey, W 0x1F white/blue,
// Y 0x1E yellow/blue, c 0x3E yellow/cyan, g 0x2F white/green, r 0x4E yellow/red,
// e 0x74 red/grey, . 0x07 grey/black; ? anything else.
char attribute_letter(uint8_t attribute);

// A screen as text: 25 rows of characters, then 25 rows of attribute letters.
struct ScreenRows {
    int first_row = 1;
    std::vector<std::string> text;
    std::vector<std::string> attributes;
};

ScreenRows render_screen();
ScreenRows render_rows(int first_row, int last_row);

// Golden files live in tests/screen/golden. With LPTGEN_UPDATE_GOLDEN set in
// the environment, the rendering is written there instead of compared. Rows
// are held between bars; lines starting with # are comments.
bool updating_golden();
std::vector<std::string> read_golden(const std::string& name);
void write_golden(const std::string& name, const std::vector<std::string>& lines);

// Text lines then attribute lines, as a golden file holds them.
std::vector<std::string> golden_lines(const ScreenRows& rows);
