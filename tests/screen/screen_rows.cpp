/*
 * Reads the console model cell by cell through console_cell and turns it into strings that tests
 * can compare or store. Characters and attributes go into separate strings, which render_rows
 * pairs by index; golden_lines then joins them in the order a golden file holds. Reading and
 * writing goldens share one path and one line format, so a row that write_golden puts between bars
 * comes back from read_golden without them.
 */
#include "screen_rows.h"

#include <cstdlib>
#include <fstream>

#include "console/text_console.h"

namespace {

// Null means the character is none of these six, which sends row_text on to its ASCII test. Double
// lines and tees are not among them and come out as "?".
const char* box_glyph(uint8_t character) {
    switch (character) {
        case 0xDA:
            return "\u250C";
        case 0xBF:
            return "\u2510";
        case 0xC0:
            return "\u2514";
        case 0xD9:
            return "\u2518";
        case 0xC4:
            return "\u2500";
        case 0xB3:
            return "\u2502";
        default:
            return nullptr;
    }
}

std::string golden_path(const std::string& name) {
    return std::string(LPTGEN_SOURCE_DIR) + "/tests/screen/golden/" + name;
}

}  // namespace

// A glyph takes three bytes in UTF-8, so a byte offset in the result equals the column minus 1
// only while no box character stands to its left.
std::string row_text(int row) {
    std::string text;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        const uint8_t character = console_cell(column, row).character;
        if (const char* glyph = box_glyph(character)) {
            text += glyph;
        } else if (character >= 0x20 && character < 0x7F) {
            text += static_cast<char>(character);
        } else {
            text += '?';
        }
    }
    return text;
}

std::string row_bytes(int row, int first_column, int last_column) {
    std::string bytes;
    for (int column = first_column; column <= last_column; ++column) {
        bytes += static_cast<char>(console_cell(column, row).character);
    }
    return bytes;
}

// Unlisted attributes all become "?", so two different ones look equal in a rendering.
char attribute_letter(uint8_t attribute) {
    switch (attribute) {
        case 0x7F:
            return 'w';
        case 0x7E:
            return 'y';
        case 0x71:
            return 'b';
        case 0x1F:
            return 'W';
        case 0x1E:
            return 'Y';
        case 0x3E:
            return 'c';
        case 0x2F:
            return 'g';
        case 0x4E:
            return 'r';
        case 0x74:
            return 'e';
        case 0x07:
            return '.';
        default:
            return '?';
    }
}

std::string row_attributes(int row) {
    std::string letters;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        letters += attribute_letter(console_cell(column, row).attribute);
    }
    return letters;
}

ScreenRows render_rows(int first_row, int last_row) {
    ScreenRows rows;
    rows.first_row = first_row;
    for (int row = first_row; row <= last_row; ++row) {
        rows.text.push_back(row_text(row));
        rows.attributes.push_back(row_attributes(row));
    }
    return rows;
}

ScreenRows render_screen() {
    return render_rows(1, SCREEN_ROWS);
}

bool updating_golden() {
    return std::getenv("LPTGEN_UPDATE_GOLDEN") != nullptr;
}

// A file that cannot be opened yields an empty list, the same as one without barred rows.
std::vector<std::string> read_golden(const std::string& name) {
    std::ifstream file(golden_path(name));
    std::vector<std::string> lines;
    // Rows are held between bars so that trailing blanks survive; other lines are comments.
    for (std::string line; std::getline(file, line);) {
        if (line.size() >= 2 && line.front() == '|' && line.back() == '|') {
            lines.push_back(line.substr(1, line.size() - 2));
        }
    }
    return lines;
}

void write_golden(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream file(golden_path(name));
    for (const std::string& line : lines) {
        // A leading # leaves the bars off, and read_golden then skips the line, so a screen row
        // passed here must not begin with #.
        if (line.starts_with("#")) {
            file << line << '\n';
        } else {
            file << '|' << line << "|\n";
        }
    }
}

std::vector<std::string> golden_lines(const ScreenRows& rows) {
    std::vector<std::string> lines = rows.text;
    lines.insert(lines.end(), rows.attributes.begin(), rows.attributes.end());
    return lines;
}
