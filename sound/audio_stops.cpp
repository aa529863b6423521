/*
 * Counts process stops in two steps: a cycle later than the queue lasted opens a pending gap, and
 * a changed continue count makes that gap a stop. The stop opens an aftermath, whose faults are
 * the growth of the running totals until it closes. finish must come last, or an aftermath still
 * open adds nothing to the stop's faults.
 */
#include "sound/audio_stops.h"

bool AudioStops::note_cycle(int64_t now_ns, int64_t queue_ns, bool sounding, uint32_t continues,
                            const Faults& faults) {
    if (in_aftermath_ && now_ns > aftermath_end_ns_) {
        close_aftermath(faults);
    }
    // Last cycle at 1000 ms, a 40 ms queue, now 1100 ms: 60 ms of silence, over the 20 ms limit.
    const int64_t silence_ns = now_ns - last_cycle_ns_ - queue_ns;
    const bool ran_dry = last_cycle_ns_ != 0 && sounding_ && silence_ns > COUNTED_NS;
    if (ran_dry) {
        gap_pending_ = true;
        gap_silence_ns_ = silence_ns;
        gap_found_ns_ = now_ns;
        continues_before_gap_ = continues_;
        faults_before_gap_ = faults;
    }
    if (gap_pending_ && continues != continues_before_gap_) {
        gap_pending_ = false;
        if (in_aftermath_) {
            close_aftermath(faults_before_gap_);  // one stop's faults are not the next one's
        }
        ++stops_;
        stopped_ns_ += gap_silence_ns_;
        in_aftermath_ = true;
        aftermath_end_ns_ = gap_found_ns_ + AFTERMATH_NS;
        faults_before_stop_ = faults_before_gap_;
    } else if (gap_pending_ && now_ns - gap_found_ns_ > CONTINUE_WAIT_NS) {
        gap_pending_ = false;  // the card held the thread, or the scheduler did: not a stop
    }
    last_cycle_ns_ = now_ns;
    sounding_ = sounding;
    continues_ = continues;
    return ran_dry;
}

void AudioStops::finish(const Faults& faults) {
    if (in_aftermath_) {
        close_aftermath(faults);
    }
}

void AudioStops::close_aftermath(const Faults& faults) {
    in_stops_.underruns += faults.underruns - faults_before_stop_.underruns;
    in_stops_.late_steps += faults.late_steps - faults_before_stop_.late_steps;
    in_aftermath_ = false;
}
