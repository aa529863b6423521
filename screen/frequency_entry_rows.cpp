/*
 * Draws the place where a frequency is typed, from the shared frequency_entry, which it only
 * reads. While the entry is closed the invitation stands alone; once open, the typed text takes
 * its row and the reason for the last refusal goes below. Each line is centred from its own width.
 */
#include "screen/frequency_entry_rows.h"

#include <cstring>
#include <iterator>

#include "console/text_console.h"
#include "input/frequency_entry.h"
#include "input/menu_actions.h"
#include "screen/colour_roles.h"

namespace {

constexpr char INVITATION[] = "Type a frequency from 10 to 20k (440, 12.5, 1.234k), then Enter";
constexpr char ENTRY_CAPTION[] = "Frequency: ";
constexpr char ENTRY_KEYS[] = "  Enter sets it, Backspace edits, Esc drops it";
constexpr char ENTRY_CURSOR = '_';

// By FrequencyCheck: why Enter set nothing.
constexpr const char* refusals[] = {
    "",
    "Out of range: a frequency from 10 Hz to 20 kHz. Nothing changed.",
    "Four significant digits at most (1234, 12.34, 19.99k). Nothing changed.",
    "Not a frequency: type digits, one point, k for kHz. Nothing changed.",
};
// Checks the count alone: the lines must also follow the order of FrequencyCheck, and unreadable
// must stay its last value.
static_assert(std::size(refusals) == static_cast<size_t>(FrequencyCheck::unreadable) + 1,
              "every reason has its line");

constexpr ColourRole ENTRY_TEXT = HELP_TEXT;
constexpr ColourRole ENTRY_TYPED = SETTINGS_VALUE;
constexpr ColourRole ENTRY_REFUSAL = {PC_LIGHT_GREY, PC_RED};

// Columns count from 1: on 80 columns a width of 60 starts at 11. The width must not exceed
// SCREEN_COLUMNS, as the subtraction is unsigned and would wrap.
int centred_column(size_t width) {
    return static_cast<int>((SCREEN_COLUMNS - width) / 2 + 1);
}

void write_centred(int row, ColourRole role, const char* text) {
    goto_xy(centred_column(std::strlen(text)), row);
    set_colour_role(role);
    put_string(text);
}

// The typed text and its cursor, in a field as wide as the longest entry, so
// the line keeps its place as it grows.
void draw_entry_line() {
    // Two more than the longest entry: one for the cursor after the last character, one for the
    // terminator.
    char field[FREQUENCY_ENTRY_CHARACTERS + 2];
    std::memset(field, ' ', sizeof field - 1);
    field[sizeof field - 1] = '\0';
    std::memcpy(field, frequency_entry.text, static_cast<size_t>(frequency_entry.length));
    // Replaces one of the blanks, so the field's length, and with it the centring below, is the
    // same for any entry.
    field[frequency_entry.length] = ENTRY_CURSOR;
    const size_t width = std::strlen(ENTRY_CAPTION) + std::strlen(field) + std::strlen(ENTRY_KEYS);
    goto_xy(centred_column(width), ENTRY_ROW);
    set_colour_role(ENTRY_TEXT);
    put_string(ENTRY_CAPTION);
    set_colour_role(ENTRY_TYPED);
    put_string(field);
    set_colour_role(ENTRY_TEXT);
    put_string(ENTRY_KEYS);
}

}  // namespace

void draw_frequency_entry() {
    // Returns without blanking anything; the rows are left to whatever else draws there.
    if (!frequency_entry_offered() || menu_state.help_visible == 1) {
        return;
    }
    if (!frequency_entry.open) {
        write_centred(ENTRY_ROW, ENTRY_TEXT, INVITATION);
        return;
    }
    draw_entry_line();
    write_centred(ENTRY_MESSAGE_ROW, ENTRY_REFUSAL,
                  refusals[static_cast<int>(frequency_entry.refused)]);
}
