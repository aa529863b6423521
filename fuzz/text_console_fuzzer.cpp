// The console model fed arbitrary texts, positions and colours: the cursor
// always stays on the screen and every write lands inside the cells.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/text_console.h"
#include "fuzz/fuzz_checks.h"

using fuzz::check;

namespace {

// run_operation draws from 0 to OPERATION_COUNT - 1, so the count stays last and the values run
// unbroken from 0.
enum Operation : uint8_t {
    GOTO,
    PUT_STRING,
    PUT_CELL,
    STANDARD_OUTPUT,
    COLOUR,
    BACKGROUND,
    CLEAR,
    OPERATION_COUNT
};

void check_console() {
    check(text_console.cursor_column >= 1 && text_console.cursor_column <= SCREEN_COLUMNS);
    check(text_console.cursor_row >= 1 && text_console.cursor_row <= SCREEN_ROWS);
}

// goto_xy ignores a position off the screen and keeps the cursor where it was.
void fuzz_goto(FuzzedDataProvider& input) {
    // The margin of 3 also gives columns off both sides of the screen: -3 to 0, and SCREEN_COLUMNS
    // + 1 to SCREEN_COLUMNS + 3.
    const int column = input.ConsumeIntegralInRange<int>(-3, SCREEN_COLUMNS + 3);
    const int row = input.ConsumeIntegralInRange<int>(-3, SCREEN_ROWS + 3);
    const int old_column = text_console.cursor_column;
    const int old_row = text_console.cursor_row;
    goto_xy(column, row);
    const bool on_screen =
        column >= 1 && column <= SCREEN_COLUMNS && row >= 1 && row <= SCREEN_ROWS;
    check(text_console.cursor_column == (on_screen ? column : old_column));
    check(text_console.cursor_row == (on_screen ? row : old_row));
}

// The cell is looked up at the cursor as it stands after the write, so the check relies on
// put_cell_at_cursor leaving the cursor in place.
void fuzz_put_cell(FuzzedDataProvider& input) {
    const auto character = input.ConsumeIntegral<uint8_t>();
    const auto attribute = input.ConsumeIntegral<uint8_t>();
    put_cell_at_cursor(character, attribute);
    const ConsoleCell& cell = console_cell(text_console.cursor_column, text_console.cursor_row);
    check(cell.character == character && cell.attribute == attribute);
}

void run_operation(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<uint8_t>(0, OPERATION_COUNT - 1)) {
        case GOTO:
            fuzz_goto(input);
            break;
        case PUT_STRING:
            // c_str ends the text at its first zero byte, so what was drawn after one is not
            // written.
            put_string(input.ConsumeRandomLengthString(300).c_str());
            break;
        case PUT_CELL:
            fuzz_put_cell(input);
            break;
        case STANDARD_OUTPUT:
            write_standard_output(input.ConsumeRandomLengthString(300).c_str());
            break;
        case COLOUR:
            set_text_colour(input.ConsumeIntegral<uint8_t>());
            break;
        case BACKGROUND:
            set_text_background(input.ConsumeIntegral<uint8_t>());
            break;
        // CLEAR, the value 6, comes here; so would a new operation given no case of its own.
        default:
            clear_screen();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    set_standard_output_on_console(true);
    // The console outlives one input, so each starts from a reset; otherwise a failure could
    // depend on the inputs run before it.
    reset_text_console(input.ConsumeIntegral<uint8_t>());
    // Each pass uses up at least the operation's byte, so the loop ends; an input of one byte or
    // none runs no operation.
    while (input.remaining_bytes() > 0) {
        run_operation(input);
        check_console();
    }
    return 0;
}
