// The keyboard: a type-ahead ring that stands in for the PC's keyboard buffer.
// The keyboard thread stores keys as the keyboard interrupt did; the logic's
// thread takes raw codes from it and watches its tail.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int KEY_RING_SLOTS = 16;  // one slot stays free: 15 keys fit

// Offset of the first slot in the BIOS data area; the tail advances by 2 a key.
inline constexpr uint8_t KEY_RING_FIRST_OFFSET = 0x1E;

// The ring's tail, as the low byte of the BIOS tail pointer.
extern std::atomic<uint8_t> keyboard_tail;

// Stores one key (character, and scan code for a key with no character); the tail
// changes. A key that finds the ring full is dropped and false returned.
bool store_key(uint8_t character, uint8_t scan_code);

// One byte load: the output loop compares it with the tail seen at its start.
inline uint8_t keyboard_tail_byte() {
    return keyboard_tail.load(std::memory_order_relaxed);
}

// The tail up to which every key has been taken: the tail when the ring was
// last found empty. A run compares with it, so that a key stored after the last
// one was read ends the run, whenever in the pass it came.
uint8_t keyboard_tail_taken();

// Sleeps for up to ns nanoseconds, and not at all or no longer once the tail
// is not `tail` (a key came, or the run was asked to end): the sample loop's
// sleep while it is ahead of the signal. False when the tail moved.
bool sleep_unless_key(int64_t ns, uint8_t tail);

// The same until the monotonic clock (monotonic_ns) reads wake_at: a real
// port's sleep before a deadline, which a preemption before it cannot lengthen.
bool sleep_unless_key_until(int64_t wake_at, uint8_t tail);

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

// Empties the ring and forgets a half-read extended key.
void clear_keyboard();
