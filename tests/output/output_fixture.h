// Stand-ins for an output run: a port device that records what reaches the
// data register and stores a key after a chosen number of samples, and a tick
// that steps so that calibration counts a chosen number of blocks.
#pragma once

#include <cstdint>

#include "console/keyboard.h"
#include "output/pc_ops.h"
#include "pc/timer_tick.h"
#include "ports/port_device.h"

namespace output_test {

inline constexpr int RECORD_CAPACITY = 4096;

struct Recording {
    uint8_t codes[RECORD_CAPACITY];
    uint8_t masks[RECORD_CAPACITY];  // the interrupt mask as each code was written
    int count;
    int key_after;  // a key arrives as this many codes have been written
};

inline Recording recording;

inline void store_test_key() {
    store_key('a', 0x1E);
}

// The test key taken as read_key takes it: the ring is then found empty,
// which is what a run compares with.
inline bool take_test_key() {
    const bool taken = read_raw_key() == 'a';
    return taken && !key_available();
}

inline void record_write(uint8_t code) {
    if (recording.count < RECORD_CAPACITY) {
        recording.codes[recording.count] = code;
        recording.masks[recording.count] = read_port_byte(PIC_MASK_PORT);
    }
    ++recording.count;
    if (recording.count == recording.key_after) {
        store_test_key();
    }
    // A run gone past its record is a fault: end it, even with the ring full.
    if (recording.count == RECORD_CAPACITY) {
        end_run_for(RUN_END_WRITE_FAILED);
    }
}

inline const PortDevice recording_device = {
    "recording", [](const PortDevice&, uint8_t code) { record_write(code); }, nullptr};

struct SteppedTick {
    int reads;
    int lead_reads;   // reads before the first change
    int blocks;       // blocks that calibration then counts
    int key_at_read;  // a key arrives at this read; -1 never
};

inline SteppedTick stepped_tick{};

// 0 for the lead reads, then 1, then 2 from the read after block number `blocks`;
// calibration reads once more after the first change to take the new value.
inline uint8_t stepped_tick_byte() {
    const int index = stepped_tick.reads++;
    if (index == stepped_tick.key_at_read) {
        store_test_key();
    }
    const int first_change = stepped_tick.lead_reads;
    const int second_change = first_change + 1 + stepped_tick.blocks;
    return static_cast<uint8_t>((index >= first_change ? 1 : 0) + (index >= second_change ? 1 : 0));
}

inline void use_stepped_tick(int blocks, int lead_reads = 1) {
    stepped_tick = {0, lead_reads, blocks, -1};
    set_tick_source(stepped_tick_byte);
}

inline void start_recording(int key_after) {
    recording.count = 0;
    recording.key_after = key_after;
}

}  // namespace output_test
