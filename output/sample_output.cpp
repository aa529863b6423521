#include "output/sample_output.h"

#include <cstdint>

#include "common/globals.h"
#include "console/keyboard.h"
#include "output/burst_plan.h"
#include "output/frequency.h"
#include "output/grid_plan.h"
#include "output/pc_ops.h"
#include "output/sample_timing.h"
#include "output/signal_grid.h"
#include "output/signal_hold.h"
#include "output/signal_level.h"
#include "output/signal_report.h"
#include "output/signal_segments.h"
#include "output/step_delay.h"
#include "output/sweep_output.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

constexpr uintptr_t SAMPLE_BASE_ALIGNMENT = 16;

// Static, as one run at a time uses it; made afresh by every run.
uint8_t working_copy[WORKING_COPY_BYTES];

// A reason to end a run ends the wait as a key does: the pass after acts on it.
void wait_for_key() {
    while (!key_available() && !run_end_pending()) {
    }
}

const WaveTable& selected_wave_table(int16_t size_index) {
    return wave_tables[generator_settings.waveform][size_index];
}

const uint8_t* prepare_working_copy(const WaveTable& table) {
    copy_stored_form(table, working_copy);
    return align_samples(find_sample_zero(working_copy), table.sample_count);
}

// Read-modify-write: the other seven interrupts keep their mask bits.
void mask_timer_interrupt() {
    write_port_byte(PIC_MASK_PORT,
                    static_cast<uint8_t>(read_port_byte(PIC_MASK_PORT) | TIMER_IRQ_BIT));
}

void unmask_timer_interrupt() {
    write_port_byte(PIC_MASK_PORT,
                    static_cast<uint8_t>(read_port_byte(PIC_MASK_PORT) & ~TIMER_IRQ_BIT));
}

// Write, advance, wait, and test for a key last, so that at least one sample
// goes out. The base is 16-aligned and the offset starts on an even byte, so the
// wrap from the last sample to the first is the AND alone. write_sample and
// wait_after_sample are the steps in which the timings differ; they are inlined
// into the loop. wait_after_sample gives the samples it took back (a stop of
// the job on signal time; otherwise 0, which the compiler drops), which the
// table goes back over. Gives the samples written and not taken back, the one
// counter the exit report needs; sample_offset is left on the sample due next.
// position counts the samples from the grid's t0, and a burst's writes end
// at end_position (the others' never: UINT64_MAX).
template <typename WriteSample, typename WaitAfterSample>
uint64_t generate_until_key(const uint8_t* base, uint16_t sample_count, uint16_t start_watch,
                            uint32_t& sample_offset, uint64_t& position, uint64_t end_position,
                            WriteSample write_sample, WaitAfterSample wait_after_sample) {
    const uint32_t offset_mask = 2u * sample_count - 1u;
    uint32_t offset = sample_offset;
    uint64_t samples = 0;
    uint64_t at = position;
    do {
        write_sample(base[offset]);
        offset = (offset + 2) & offset_mask;
        ++samples;
        ++at;
        const uint32_t back = wait_after_sample();
        offset = (offset - 2 * back) & offset_mask;
        samples -= back < samples ? back : samples;  // the later back are the run before's
        at -= back;
    } while (run_watch_word() == start_watch && at < end_position);
    sample_offset = offset;
    position = at;
    return samples;
}

// Classic timing: the counted delay; the loop's own cost comes on top of it.
// Every run starts from sample 0.
void generate_with_step_delay(uint16_t port, const uint8_t* base, uint32_t step_delay,
                              uint16_t start_watch, OutputRun& run) {
    const int64_t start = monotonic_ns();
    uint32_t sample_offset = 0;
    uint64_t position = 0;
    run.samples = generate_until_key(
        base, run.sample_count, start_watch, sample_offset, position, UINT64_MAX,
        [port](uint8_t code) { write_port_byte(port, code); },
        [step_delay] {
            busy_wait(step_delay);
            return 0u;
        });
    run.duration_ns = monotonic_ns() - start;
}

void note_deadlines(const SampleDeadlines& deadlines, OutputRun& run) {
    run.late = deadlines.late;
    run.stops = deadlines.stops;
    run.stopped_ns = deadlines.stopped_ns;
}

uint64_t end_position_of(const Segment& segment) {
    return segment.kind == SegmentKind::burst ? segment.burst_writes : UINT64_MAX;
}

// Just before a segment's first write: a recording marks a new signal there.
void mark_first_write(const Segment& segment) {
    if (segment.marked_at_first_write) {
        signal_grid.continued = false;
        note_signal_start();
    }
}

// A burst in the gap before it sleeps until its start, less the spin a
// deadline has; a key ends the wait and the run before anything is written,
// and the grid stays the last burst's, so what the key changed plays from the
// next burst on.
bool wait_for_burst_start(const Segment& segment, int64_t start, uint16_t start_watch) {
    const int64_t wake_at = start - DEADLINE_SPIN_NS;
    if (segment.kind == SegmentKind::burst && wake_at > monotonic_ns() &&
        !sleep_unless_key_until(wake_at, start_watch)) {
        return false;
    }
    return run_watch_word() == start_watch || segment.kind != SegmentKind::burst;
}

// Exact timing on a real port: each sample waits for its own deadline on the
// monotonic clock instead of a counted delay, so the loop's cost is absorbed.
// The first waits for its place on the grid: at most one sample period, or a
// burst's gap. True when a burst's writes are done.
bool generate_on_deadlines(uint16_t port, const uint8_t* base, uint16_t start_watch,
                           const Segment& segment, OutputRun& run) {
    GridPlace place;
    plan_exact_run(run, segment, monotonic_ns(), false, place);
    SampleDeadlines& deadlines = place.deadlines;
    const int64_t start = deadlines.next;
    if (!wait_for_burst_start(segment, start, start_watch)) {
        return false;
    }
    mark_first_write(segment);
    while (monotonic_ns() < start) {
    }
    deadlines.released = start;
    advance_deadline(deadlines);
    const auto write = [port](uint8_t code) { write_port_byte(port, code); };
    const uint64_t end = end_position_of(segment);
    if (deadline_sleep && deadlines.period_whole >= DEADLINE_SLEEP_MIN_PERIOD_NS) {
        const auto sleep_until = [start_watch](int64_t wake_at) {
            return sleep_unless_key_until(wake_at, start_watch);
        };
        run.samples =
            generate_until_key(base, run.sample_count, start_watch, place.sample_offset,
                               place.position, end, write, [&] {
                                   wait_for_deadline_asleep(deadlines, monotonic_ns, sleep_until);
                                   return 0u;
                               });
    } else {
        run.samples = generate_until_key(base, run.sample_count, start_watch, place.sample_offset,
                                         place.position, end, write, [&deadlines] {
                                             wait_for_deadline(deadlines, monotonic_ns);
                                             return 0u;
                                         });
    }
    run.duration_ns = monotonic_ns() - start;
    note_deadlines(deadlines, run);
    keep_grid(segment, place);
    return place.position >= end;
}

// A run on signal time ends with the loop up to a lead ahead of the clock: the
// writes due from `end` to `due` (the next one's time) may yet be taken back
// or never sound (the program ends), so the run counts up to `end` only, its
// samples and its length alike, and a short run is judged by what it played.
void count_played_part(OutputRun& run, int64_t start, int64_t due, int64_t end) {
    if (end <= start) {
        run.samples = 0;
        run.duration_ns = 0;
        return;
    }
    if (due > end) {
        const int64_t rate = samples_per_second(run.frequency, run.sample_count).hundredths;
        const int64_t hundredth_ns = NANOSECONDS_PER_SECOND * RATE_HUNDREDTHS;
        const auto ahead =
            static_cast<uint64_t>(((due - end) * rate + hundredth_ns - 1) / hundredth_ns);
        run.samples = ahead < run.samples ? run.samples - ahead : 0;
    }
    run.duration_ns = end - start;
}

// A hold takes back from the clock on, and a run that went on from the grid
// started up to a lead past it: the writes taken back before its start were
// the run before's, and from there on the signal is this run's (written again,
// or stopped), so its length counts from there, as its samples then do.
int64_t take_over_from(int64_t start, int64_t first_taken_back) {
    return first_taken_back < start ? first_taken_back : start;
}

// Exact timing on a virtual device: the same deadlines, on the device's signal
// clock, each write stamped with its own; the loop sleeps while it is ahead,
// and a key wakes it. A run that goes on stamps its first write where the last
// run's next would have been: nothing of the pass between shows. A stop of
// the job holds the loop in its sleep, its writes ahead taken back. A burst in
// its gap waits until its start is a lead ahead. True when a burst's writes
// are done.
bool generate_on_signal_time(const uint8_t* base, uint16_t start_watch, const Segment& segment,
                             OutputRun& run) {
    GridPlace place;
    int64_t start = plan_exact_run(run, segment, data_port_signal_now(), true, place);
    SampleDeadlines& deadlines = place.deadlines;
    uint32_t back = 0;
    const auto sleep = [&](int64_t ns) {
        if (!signal_hold_asked()) {
            return sleep_unless_key(ns, start_watch);
        }
        const bool no_key = hold_signal(deadlines, start_watch, back);
        start = take_over_from(start, deadlines.next);
        return no_key;
    };
    if (segment.kind == SegmentKind::burst && !segment.continues) {
        // In the gap nothing of this burst is written ahead: a stop of the job
        // need not wait for it.
        hold_the_gap(deadlines.next);
        wait_for_signal_room(deadlines, data_port_signal_now, [start_watch](int64_t ns) {
            return sleep_unless_key(ns, start_watch);
        });
        if (run_watch_word() != start_watch) {
            return false;
        }
        start = deadlines.next;
    }
    mark_first_write(segment);
    note_signal_run(true);
    int64_t due = deadlines.next;
    advance_deadline(deadlines);
    const uint64_t end = end_position_of(segment);
    run.samples = generate_until_key(
        base, run.sample_count, start_watch, place.sample_offset, place.position, end,
        [&due](uint8_t code) { write_data_port_at(code, due); },
        [&] {
            due = next_signal_deadline(deadlines, data_port_signal_now, sleep);
            const uint32_t taken = back;
            back = 0;
            return taken;
        });
    note_signal_run(false);
    count_played_part(run, start, due, data_port_signal_now());
    note_deadlines(deadlines, run);
    keep_grid(segment, place);
    return place.position >= end;
}

// After a single burst: its writes done, the run waits for the device's clock
// to reach its end, then ends for it, and the pass stops the output.
void stop_after_single_burst(uint16_t start_watch) {
    const int64_t end = open_burst_end();
    for (int64_t now = device_now(); now < end; now = device_now()) {
        if (!sleep_unless_key(end - now, start_watch)) {
            return;
        }
    }
    note_single_burst_over();
    end_run_for(RUN_END_BURST);
}

// Plays one segment with its table (the level's codes with the instrument).
// True when a burst's writes are done and the run goes on with what follows.
bool play_segment(const Segment& segment, uint16_t start_watch) {
    if (segment.kind == SegmentKind::stop_after_burst) {
        stop_after_single_burst(start_watch);
        return false;
    }
    const FrequencySetting& frequency = segment.plays.frequency;
    const WaveTable& table =
        wave_tables[segment.plays.waveform][size_index_for_range(frequency.freq_range)];
    copy_stored_form(table, working_copy);
    uint8_t* base = align_samples(find_sample_zero(working_copy), table.sample_count);
    scale_to_level(base, table.sample_count, segment.plays.level);
    OutputRun run{.timing = TIMING_EXACT,
                  .frequency = frequency,
                  .sample_count = table.sample_count,
                  .continues = segment.continues};
    const bool done = data_port_on_signal_time()
                          ? generate_on_signal_time(base, start_watch, segment, run)
                          : generate_on_deadlines(data_port, base, start_watch, segment, run);
    note_output_run(run);
    return done;
}

// Exact timing needs no calibration: its deadlines come from the clock. Every
// key stored since the last one was taken ends the run, one that came while
// it was being prepared too, and so does a reason to end it.
// A new burst, and whatever follows one, is marked on its own first write,
// not as the run starts: the gap before it may be written first.
void generate_exact() {
    Segment segment = first_segment();
    const uint16_t start_watch = run_start_watch();
    segment.marked_at_first_write = segment.kind == SegmentKind::burst && !segment.continues;
    signal_grid.continued = segment.continues || segment.marked_at_first_write;
    mask_timer_interrupt();
    while (play_segment(segment, start_watch)) {
        segment = after_burst(device_now());
        segment.marked_at_first_write = segment.kind != SegmentKind::stop_after_burst;
    }
    unmask_timer_interrupt();
}

// Classic timing: calibrated, from sample 0, every run.
void generate_classic() {
    const int16_t size_index = size_index_for_range(generator_settings.freq_range);
    const WaveTable& table = selected_wave_table(size_index);
    const uint32_t step_delay = compute_step_delay(size_index, generator_settings.freq_value);
    const uint16_t port = data_port;
    const uint8_t* base = prepare_working_copy(table);
    const uint16_t start_watch = run_start_watch();
    OutputRun run{.timing = TIMING_CLASSIC,
                  .frequency = frequency_setting(generator_settings),
                  .sample_count = table.sample_count};
    signal_grid.continued = false;
    signal_grid.open = false;
    mask_timer_interrupt();
    generate_with_step_delay(port, base, step_delay, start_watch, run);
    unmask_timer_interrupt();
    note_output_run(run);
}

}  // namespace

void copy_stored_form(const WaveTable& table, uint8_t* destination) {
    const uint16_t* entries = stored_form(table);
    const int entry_count = stored_form_bytes(table) / 2;
    for (int k = 0; k < entry_count; ++k) {
        destination[2 * k] = static_cast<uint8_t>(entries[k] & 0xFF);
        destination[2 * k + 1] = static_cast<uint8_t>(entries[k] >> 8);
    }
}

// Stops within the lead-in's 16 bytes: every table's sample 0 has a non-zero code.
uint8_t* find_sample_zero(uint8_t* copy) {
    uint8_t* byte = copy;
    while (*byte == 0) {
        ++byte;
    }
    return byte;
}

// Copied upwards from the lowest address, which is safe for this overlap: the
// destination lies at most 15 bytes lower, inside the lead-in.
uint8_t* align_samples(uint8_t* sample_zero, uint16_t sample_count) {
    uint8_t* base = sample_zero - reinterpret_cast<uintptr_t>(sample_zero) % SAMPLE_BASE_ALIGNMENT;
    if (base != sample_zero) {
        for (int k = 0; k < 2 * sample_count; ++k) {
            base[k] = sample_zero[k];
        }
    }
    return base;
}

void run_output(bool armed_for_trigger) {
    if (generator_settings.output_on == 0 || !sweep_plays()) {
        stop_sweep();
    }
    if (generator_settings.output_on == 0) {
        if (armed_for_trigger) {
            hold_for_trigger();
        } else {
            take_back_trigger_hold();
            take_back_written_ahead();  // the port holds the code it has now
        }
        close_signal_grid();  // started again, the signal starts from sample 0
        note_output_stopped();
        wait_for_key();  // nothing is calibrated; the key stays waiting
        return;
    }
    hand_over_trigger_hold();
    if (sweep_plays()) {
        run_sweep();
        return;
    }
    if (environment_settings.timing == TIMING_EXACT) {
        generate_exact();
    } else {
        generate_classic();
    }
}
