/*
 * Turns the output's current status into one centred line of text, or leaves the row alone when
 * the status has no entry in the table. The wording is chosen by formatting the candidates in turn
 * and measuring the results, since the address and the program's name vary in length. Drawing is
 * kept apart from choosing, so the text can be built for any status without touching the screen.
 */
#include "screen/status_line.h"

#include <cstdio>
#include <cstring>

#include "common/globals.h"
#include "common/program_name.h"
#include "console/text_console.h"
#include "input/menu_actions.h"
#include "output/pc_ops.h"
#include "screen/colour_roles.h"

namespace {

// Each status's texts, the fullest first; the address and then the program's
// name go in place of the two %s.
struct StatusTexts {
    OutputStatus status;
    const char* texts[3];
};

// A nullptr ends an entry's list early. A text without %s simply ignores the two arguments.
constexpr StatusTexts status_texts[] = {
    {OutputStatus::no_port,
     {"No port at %s: nothing goes out. Sound card: LPTGEN_PORT=audio %s",
      "No port at %s, no output. Sound card: LPTGEN_PORT=audio %s",
      "No port at %s. Sound card: LPTGEN_PORT=audio %s"}},
    {OutputStatus::recording_full,
     {"The recording stopped at the WAV size limit (4 GiB): the file is complete", nullptr,
      nullptr}},
};

// Well above STATUS_LINE_MOST, so a text cut off at 127 characters still measures as too long.
constexpr size_t LINE_BYTES = 128;

const StatusTexts* texts_of(OutputStatus status) {
    for (const StatusTexts& entry : status_texts) {
        if (entry.status == status) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

void status_line_text(OutputStatus status, unsigned address, const char* program, char* line,
                      size_t size) {
    // Emptied first, so a status without an entry yields an empty line; size must be at least 1.
    line[0] = '\0';
    const StatusTexts* entry = texts_of(status);
    if (entry == nullptr) {
        return;
    }
    char where[16];
    std::snprintf(where, sizeof where, "0x%x", address);
    for (const char* text : entry->texts) {
        if (text == nullptr) {
            break;
        }
        std::snprintf(line, size, text, where, program);
        if (std::strlen(line) <= STATUS_LINE_MOST) {
            return;
        }
    }
}

void draw_status_line() {
    if (menu_state.help_visible == 1) {
        return;
    }
    char line[LINE_BYTES];
    status_line_text(data_port_status(), data_port, program_name_as_typed(), line, sizeof line);
    const size_t width = std::strlen(line);
    if (width == 0) {
        return;
    }
    // Columns count from 1: a width of 78 gives (80 - 78) / 2 + 1 = 2, filling columns 2 to 79.
    goto_xy((SCREEN_COLUMNS - static_cast<int>(width)) / 2 + 1, STATUS_LINE_ROW);
    set_colour_role(STATUS_LINE);
    put_string(line);
}
