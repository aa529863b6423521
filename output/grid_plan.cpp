#include "output/grid_plan.h"

#include "output/frequency.h"
#include "output/signal_grid.h"

uint32_t offset_mask_of(uint16_t sample_count) {
    return 2u * sample_count - 1u;
}

namespace {

// A new signal's grid: its sample 0 at the segment's t0, else at the open
// signal's next sample time (a real port's first after now), or now if none
// was open. A new signal at the same phase starts where the open one was.
void start_new_grid(const OutputRun& run, const Segment& segment, int64_t now, bool on_signal_time,
                    SampleDeadlines& plan, uint32_t& sample_offset) {
    const SampleRate rate = samples_per_second(run.frequency, run.sample_count);
    const int64_t stall_limit = stall_limit_ns(rate, run.sample_count);
    int64_t t0 = segment.has_t0 ? segment.t0 : now;
    if (signal_grid.open && !segment.has_t0) {
        const uint16_t old_count = sample_count_of(signal_grid.frequency);
        uint32_t old_offset = signal_grid.sample_offset;
        SampleDeadlines old = signal_grid.deadlines;
        skip_passed_samples(old, old_offset, offset_mask_of(old_count),
                            on_signal_time ? old.next : now);
        t0 = old.next;
        if (segment.same_phase) {
            sample_offset = offset_at_same_phase(old_offset, old_count, run.sample_count);
        }
    }
    start_grid(plan, t0, rate,
               on_signal_time && stall_limit < SIGNAL_STALL_FLOOR_NS ? SIGNAL_STALL_FLOOR_NS
                                                                     : stall_limit);
    plan.released = now;
}

// On signal time, a pass that stood longer than the stall limit (the process
// stopped between runs) starts the grid again from now, and the stop counts.
void restart_a_stalled_grid(SampleDeadlines& plan, int64_t now) {
    if (now - plan.next > plan.stall_limit) {
        plan.released = plan.next;
        restart_deadlines(plan, now);
        plan.released = now;
    }
}

}  // namespace

int64_t plan_exact_run(const OutputRun& run, const Segment& segment, int64_t now,
                       bool on_signal_time, GridPlace& place) {
    place.sample_offset = 0;
    place.position = 0;
    if (run.continues) {
        place.deadlines = signal_grid.deadlines;
        place.sample_offset = signal_grid.sample_offset;
        place.position = signal_grid.position;
        clear_run_counts(place.deadlines, now);
    } else {
        start_new_grid(run, segment, now, on_signal_time, place.deadlines, place.sample_offset);
        place.t0 = place.deadlines.next;
    }
    if (!on_signal_time) {
        place.position += skip_passed_samples(place.deadlines, place.sample_offset,
                                              offset_mask_of(run.sample_count), now);
        if (segment.kind == SegmentKind::burst && place.position >= segment.burst_writes) {
            place.position = segment.burst_writes - 1;
            place.sample_offset = 0;
        }
        return place.deadlines.next;
    }
    place.deadlines.write_least = 0;
    const int64_t counted_from = place.deadlines.next;
    if (run.continues) {
        restart_a_stalled_grid(place.deadlines, now);
    }
    return counted_from;
}

void keep_grid(const Segment& segment, const GridPlace& place) {
    signal_grid.open = true;
    signal_grid.waveform = segment.plays.waveform;
    signal_grid.frequency = segment.plays.frequency;
    signal_grid.level = segment.plays.level;
    signal_grid.deadlines = place.deadlines;
    retreat_deadline(signal_grid.deadlines);
    signal_grid.sample_offset = place.sample_offset;
    signal_grid.position = place.position;
    signal_grid.burst = segment.kind == SegmentKind::burst;
    if (signal_grid.burst && !segment.continues) {
        signal_grid.burst_start = place.t0;
        signal_grid.burst_writes = segment.burst_writes;
    }
}
