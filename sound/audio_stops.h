// Stops of the process while the sound card plays. The card plays on from its
// queue, then runs dry; the signal clock, the card's, stands still with the
// sound thread, so the sample loop sees no gap and the stop must be told
// here: a cycle of the thread far later than its queue lasted, with the
// process gone on from a stop since (SIGCONT) within a short while, is one.
// The card's underruns and the steps placed late in its aftermath are the
// stop's, not the card's or the thread's. Free of the card: times and counts in.
#pragma once

#include <cstdint>

class AudioStops {
  public:
    // The sound broke off for longer than this: a stop, as the sample loop
    // counts one on signal time.
    static constexpr int64_t COUNTED_NS = 20000000;
    // SIGCONT may be taken after the thread's first cycle: looked for this long.
    static constexpr int64_t CONTINUE_WAIT_NS = 100000000;
    // What goes wrong this long after the thread runs again is the stop's.
    static constexpr int64_t AFTERMATH_NS = 250000000;

    // The card's underruns and the steps placed late, in all so far.
    struct Faults {
        uint64_t underruns;
        uint64_t late_steps;
    };

    // At each cycle, before its work: now, how long the card's queue lasts,
    // whether a signal sounds (not silence), the process's continues. True
    // when the card ran dry since the last cycle while a signal sounded.
    bool note_cycle(int64_t now_ns, int64_t queue_ns, bool sounding, uint32_t continues,
                    const Faults& faults);
    // At the end, with the faults in all: an aftermath still open is closed.
    void finish(const Faults& faults);

    uint32_t stops() const { return stops_; }
    int64_t stopped_ns() const { return stopped_ns_; }
    Faults faults_in_stops() const { return in_stops_; }

  private:
    void close_aftermath(const Faults& faults);

    int64_t last_cycle_ns_ = 0;
    bool sounding_ = false;
    uint32_t continues_ = 0;
    // A gap the card ran dry in, not yet known to be a stop of the process.
    bool gap_pending_ = false;
    int64_t gap_silence_ns_ = 0;
    int64_t gap_found_ns_ = 0;
    uint32_t continues_before_gap_ = 0;
    Faults faults_before_gap_{};
    // A stop counted: its faults are counted from before its gap.
    bool in_aftermath_ = false;
    int64_t aftermath_end_ns_ = 0;
    Faults faults_before_stop_{};
    uint32_t stops_ = 0;
    int64_t stopped_ns_ = 0;
    Faults in_stops_{};
};
