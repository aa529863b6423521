#include "output/signal_hold.h"

#include <atomic>

#include "console/keyboard.h"
#include "output/pc_ops.h"
#include "output/signal_grid.h"

namespace {

// How long a held loop sleeps between looks at the hold; the asker wakes it.
constexpr int64_t HOLD_SLEEP_NS = 100000000;

std::atomic<bool> hold_asked{false};
std::atomic<bool> held{false};
std::atomic<bool> signal_run{false};

}  // namespace

void ask_signal_hold(bool hold) {
    hold_asked.store(hold);
    end_loop_sleep();
}

bool signal_hold_settled() {
    return !signal_run.load() || held.load();
}

void note_signal_run(bool running) {
    signal_run.store(running);
}

bool signal_hold_asked() {
    return hold_asked.load(std::memory_order_relaxed);
}

// Only the open signal's writes lie after now (a new one took back the old
// one's), so the first taken back is on this grid.
bool hold_signal(SampleDeadlines& deadlines, uint16_t start_watch, uint32_t& back) {
    const int64_t from = take_back_data_port_writes_after(data_port_signal_now());
    while (from < deadlines.next) {
        retreat_deadline(deadlines);
        ++back;
    }
    held.store(true);
    bool no_key = true;
    while (no_key && hold_asked.load()) {
        no_key = sleep_unless_key(HOLD_SLEEP_NS, start_watch);
    }
    held.store(false);
    return no_key;
}
