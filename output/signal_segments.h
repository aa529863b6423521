// What a run plays, stretch by stretch, on exact timing: the open signal going
// on, a new one, and with the instrument the bursts and what follows each.
// The sample loop plays a segment; this decides the next.
#pragma once

#include <cstdint>

#include "settings/frequency_setting.h"

// What a stretch of signal plays: the table's settings and the level.
struct SignalPlays {
    int16_t waveform;
    FrequencySetting frequency;
    int16_t level;
};

enum class SegmentKind : uint8_t { signal, burst, stop_after_burst };

// One stretch of a run on one grid: the open signal going on, or a new one,
// its sample 0 at t0 (or at the open signal's next sample time, or now),
// from sample 0 or at the open one's phase; a burst's writes end at
// burst_writes. After a
// single burst nothing is written: the run waits for its end to sound.
struct Segment {
    SegmentKind kind;
    SignalPlays plays;
    bool continues;
    bool has_t0;
    int64_t t0;
    bool same_phase;  // a new signal at the phase the open one had
    uint64_t burst_writes;
    bool marked_at_first_write = false;  // a recording's mark goes on its first write
};

uint16_t sample_count_of(const FrequencySetting& frequency);

// What a run plays first. Without the instrument: the open signal goes on if it
// is the one asked for, else a new one from sample 0, as it always has. With
// it: a burst in progress goes on as it began (a change takes effect at the
// next burst; a level at once); after a burst, what follows it; a burst mode
// starts a burst; and a new frequency or waveform keeps the phase. A new
// signal takes back what the open one wrote ahead; so does a new level, the
// grid going on from there.
Segment first_segment();

// What follows a burst whose writes are done, as the settings now ask: after
// a single burst, nothing (the output stops when its end sounds); the next
// burst at its start; or a continuous wave from sample 0, whose code the gap
// holds, once the burst has sounded.
Segment after_burst(int64_t now);

// On signal time the loop writes well ahead of the device's clock. A new
// signal, or output stopped, takes back what the open one wrote past now (a
// new one starts there), so a key changes the sound as soon as it comes.
// Before the run's marks: those writes lie before them in the device's order.
void take_back_written_ahead();

// The device's clock: its signal time, or the monotonic clock for a real port.
int64_t device_now();

// The time of the open burst's hold, its last write.
int64_t open_burst_end();

// In a burst's gap on signal time: the port holds sample 0's code, the
// burst's last write, up to the next start; the device is told so, since a
// sound card takes a level held without a write for output stopped and fades
// it. Nothing is written in the gap.
void hold_the_gap(int64_t next_start);

// Armed for a trigger: the output stays off until it comes, and the port
// holds sample 0's code of the burst asked for, at its level, as a burst's gap
// holds it, so that the first burst starts from the level every later one
// does. What a running signal wrote ahead is taken back first; the code is
// written once, not where the port holds it already (a burst's own hold), and
// the device is told it is held until a take-back cuts it.
void hold_for_trigger();

// Output stopped out of that wait: the hold is taken back as a stop's writes
// are (the sound card fades the level from now).
void take_back_trigger_hold();

// A run starts out of that wait: the hold ends where the run takes over.
void hand_over_trigger_hold();

// No hold for a trigger (a fresh start, or a test).
void forget_trigger_hold();
