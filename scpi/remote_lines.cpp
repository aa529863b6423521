/*
 * Passes lines from the socket's thread to the loop and answers back, through one slot per client
 * that goes from free to posted to answered and to free again. The loop copies a posted line out
 * under the lock, runs it unlocked in its own buffers, then locks again to store the answer. Each
 * pass also publishes a copy of the records for the queries.
 */
#include "scpi/remote_lines.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "console/keyboard.h"

namespace {

enum class SlotState { free, posted, answered };

struct RemoteSlot {
    SlotState state = SlotState::free;
    char line[REMOTE_LINE_BYTES];
    size_t line_length = 0;
    char answer[SCPI_ANSWER_BYTES];
    size_t answer_length = 0;
};

std::mutex slots_mutex;  // the slots and the view; held briefly, never while a line runs
RemoteSlot slots[REMOTE_CLIENTS];
InstrumentView published{};
std::atomic<void (*)()> answer_wake{nullptr};

// The loop's own copies, so that a line runs without the lock.
char running_line[REMOTE_LINE_BYTES];
char running_answer[SCPI_ANSWER_BYTES];

bool take_posted_line(int slot, size_t& length) {
    const std::lock_guard<std::mutex> lock(slots_mutex);
    if (slots[slot].state != SlotState::posted) {
        return false;
    }
    length = slots[slot].line_length;
    std::memcpy(running_line, slots[slot].line, length);
    // The slot stays posted while its line runs, so take_remote_answer gives false until
    // give_answer has stored the result.
    return true;
}

void give_answer(int slot, size_t length) {
    const std::lock_guard<std::mutex> lock(slots_mutex);
    std::memcpy(slots[slot].answer, running_answer, length);
    slots[slot].answer_length = length;
    slots[slot].state = SlotState::answered;
}

}  // namespace

void post_remote_line(int slot, const char* line, size_t length) {
    {
        const std::lock_guard<std::mutex> lock(slots_mutex);
        RemoteSlot& target = slots[slot];
        target.line_length = length < REMOTE_LINE_BYTES ? length : REMOTE_LINE_BYTES;
        std::memcpy(target.line, line, target.line_length);
        target.state = SlotState::posted;
    }
    // Comes after the posting, so that the pass this brings about finds the line.
    end_run_for(RUN_END_REMOTE_LINE);
}

bool take_remote_answer(int slot, char* answer, size_t capacity, size_t& length) {
    const std::lock_guard<std::mutex> lock(slots_mutex);
    RemoteSlot& source = slots[slot];
    if (source.state != SlotState::answered) {
        return false;
    }
    // An answer longer than capacity is cut, and the rest is lost as the slot is freed.
    length = source.answer_length < capacity ? source.answer_length : capacity;
    std::memcpy(answer, source.answer, length);
    source.state = SlotState::free;
    return true;
}

void run_remote_lines() {
    bool answered = false;
    for (int slot = 0; slot < REMOTE_CLIENTS; ++slot) {
        size_t length = 0;
        if (take_posted_line(slot, length)) {
            give_answer(slot, run_scpi_line(running_line, length, nullptr, running_answer,
                                            sizeof running_answer));
            answered = true;
        }
    }
    // Done in every pass, and before the wake, so that a thread woken for its answers finds their
    // changes in the view.
    publish_instrument_view();
    void (*wake)() = answer_wake.load();
    if (answered && wake != nullptr) {
        wake();
    }
}

void publish_instrument_view() {
    // Built before locking, so the lock covers only the copy.
    const InstrumentView view = live_instrument_view();
    const std::lock_guard<std::mutex> lock(slots_mutex);
    published = view;
}

InstrumentView published_instrument_view() {
    const std::lock_guard<std::mutex> lock(slots_mutex);
    return published;
}

void set_remote_answer_wake(void (*wake)()) {
    answer_wake.store(wake);
}

// The wake function stays set; only the slots and the view are reset.
void clear_remote_lines() {
    const std::lock_guard<std::mutex> lock(slots_mutex);
    for (RemoteSlot& slot : slots) {
        slot.state = SlotState::free;
    }
    published = InstrumentView{};
}
