// The keyboard: a type-ahead ring that stands in for the PC's keyboard buffer.
// The keyboard thread stores keys as the keyboard interrupt did; the logic's
// thread takes raw codes from it and watches its tail.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int KEY_RING_SLOTS = 16;  // one slot stays free: 15 keys fit

// Offset of the first slot in the BIOS data area; the tail advances by 2 a key.
inline constexpr uint8_t KEY_RING_FIRST_OFFSET = 0x1E;

// Why a run ends though no key came: the program's own reasons, a bit each.
// A room that ends runs adds its bit here and its action to the pass that
// takes them (input's read_and_dispatch).
enum RunEndReason : uint8_t {
    RUN_END_WRITE_FAILED = 0x01,    // a port write failed: the program ends
    RUN_END_BURST = 0x02,           // a single burst's end reached the device's clock
    RUN_END_SWEEP_SHOWN = 0x10,     // a sweep's run ends four times a second: the box shows f(t)
    RUN_END_STATUS_CHANGED = 0x20,  // the device's status changed: the screen shows it
    RUN_END_QUIT_ASKED = 0x40,      // --for's time is up, or a signal without a screen: as Alt-X
    RUN_END_REMOTE_LINE = 0x80,     // a remote line that changes the generator waits for a pass
};

// The one word a run watches: the ring's tail in the low byte (the low byte of
// the BIOS tail pointer, which the console thread alone moves), the reasons
// set by end_run_for in the byte above.
extern std::atomic<uint16_t> run_watch;

inline constexpr int RUN_END_REASON_SHIFT = 8;

// Stores one key (character, and scan code for a key with no character); the tail
// changes. A key that finds the ring full is dropped and false returned.
bool store_key(uint8_t character, uint8_t scan_code);

// One load: the output loop compares it with the word at its start.
inline uint16_t run_watch_word() {
    return run_watch.load(std::memory_order_relaxed);
}

inline uint8_t keyboard_tail_byte() {
    return static_cast<uint8_t>(run_watch_word());
}

// The tail up to which every key has been taken: the tail when the ring was
// last found empty. A run compares with it, so that a key stored after the last
// one was read ends the run, whenever in the pass it came.
uint8_t keyboard_tail_taken();

// The word a run starts from: the tail taken, no reason. A key stored or a
// reason set since, while the run was prepared too, ends it.
inline uint16_t run_start_watch() {
    return keyboard_tail_taken();
}

// Ends the run now, or the next one as soon as it starts, from any thread:
// sets the reason and wakes the loop's sleep or its wait for a key. The tail
// does not move, so no key is made up.
void end_run_for(RunEndReason reason);

// The reasons set since they were last taken, cleared; 0 if none. A pass that
// finds no key takes them and acts on them.
uint8_t take_run_end_reasons();

// Whether a reason waits to be taken: a wait for a key ends on one too.
inline bool run_end_pending() {
    return (run_watch_word() >> RUN_END_REASON_SHIFT) != 0;
}

// Sleeps for up to ns nanoseconds, and not at all or no longer once the watch
// word is not `watch` (a key came, or the run was asked to end): the sample
// loop's sleep while it is ahead of the signal. False when the word moved.
bool sleep_unless_key(int64_t ns, uint16_t watch);

// The same until the monotonic clock (monotonic_ns) reads wake_at: a real
// port's sleep before a deadline, which a preemption before it cannot lengthen.
bool sleep_unless_key_until(int64_t wake_at, uint16_t watch);

// Ends the sample loop's sleep now, or its next one at once if it is not
// asleep, though no key came: another thread has something for it (the job
// is about to stop). The tail does not move.
void end_loop_sleep();

// True while a key (or the second code of an extended key) is waiting; takes nothing.
bool key_available();

// The next raw code, waiting for one if need be: a key with no character comes
// as 0 and then, on the next call, its scan code.
uint8_t read_raw_key();

// Called by key_available when it found no key twice in a row, so that a
// logic polling for a key sleeps; it returns when a key may have arrived or
// after a short while. Also called by read_raw_key while it waits. Null: no wait.
using KeyWaitFunction = void (*)();
void set_key_wait(KeyWaitFunction wait);

// Empties the ring, forgets a half-read extended key and any reason set.
void clear_keyboard();
