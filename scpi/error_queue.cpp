/*
 * Keeps the pending error numbers in a fixed array behind one mutex and gives the oldest as answer
 * text on request. A push appends, a pop takes index 0 and shifts the rest down, and a clear only
 * resets the count, so the valid entries are queue[0] to queue[queued - 1]. Only numbers are
 * stored; their text is looked up at the pop.
 */
#include "scpi/error_queue.h"

#include <cstdio>
#include <mutex>

#include "scpi/scpi_parser.h"

namespace {

struct ErrorText {
    int16_t number;
    const char* text;
};

constexpr ErrorText error_texts[] = {
    {0, "No error"},
    {SCPI_COMMAND_ERROR, "Command error"},
    {SCPI_SYNTAX_ERROR, "Syntax error"},
    {SCPI_DATA_TYPE_ERROR, "Data type error"},
    {SCPI_PARAMETER_NOT_ALLOWED, "Parameter not allowed"},
    {SCPI_MISSING_PARAMETER, "Missing parameter"},
    {SCPI_UNDEFINED_HEADER, "Undefined header"},
    {SCPI_PARAMETER_ERROR, "Parameter error"},
    {SCPI_SETTINGS_CONFLICT, "Settings conflict"},
    {SCPI_DATA_OUT_OF_RANGE, "Data out of range"},
    {SCPI_ILLEGAL_PARAMETER_VALUE, "Illegal parameter value"},
    {SCPI_QUEUE_OVERFLOW, "Queue overflow"},
};

std::mutex queue_mutex;
int16_t queue[ERROR_QUEUE_SLOTS];
int queued = 0;

}  // namespace

const char* scpi_error_text(int16_t number) {
    for (const ErrorText& entry : error_texts) {
        if (entry.number == number) {
            return entry.text;
        }
    }
    return "Command error";
}

void push_scpi_error(int16_t number) {
    const std::lock_guard<std::mutex> lock(queue_mutex);
    if (queued < ERROR_QUEUE_SLOTS) {
        queue[queued++] = number;
    }
    // Also true just after the push that fills the last slot, so at most ERROR_QUEUE_SLOTS - 1 =
    // 19 pushed errors are kept ahead of the overflow entry.
    if (queued == ERROR_QUEUE_SLOTS) {
        queue[ERROR_QUEUE_SLOTS - 1] = SCPI_QUEUE_OVERFLOW;
    }
}

size_t pop_scpi_error(char* text, size_t size) {
    int16_t number = 0;
    {
        const std::lock_guard<std::mutex> lock(queue_mutex);
        if (queued > 0) {
            number = queue[0];
            for (int k = 1; k < queued; ++k) {
                queue[k - 1] = queue[k];
            }
            --queued;
        }
    }
    const int length = std::snprintf(text, size, "%+d,\"%s\"", number, scpi_error_text(number));
    // snprintf gives the length the whole text needs, so a cut text counts as size - 1; size must
    // be at least 1.
    return length < 0                           ? 0
           : static_cast<size_t>(length) < size ? static_cast<size_t>(length)
                                                : size - 1;
}

void clear_scpi_errors() {
    const std::lock_guard<std::mutex> lock(queue_mutex);
    queued = 0;
}
