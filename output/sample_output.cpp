#include "output/sample_output.h"

#include <cstdint>

#include "common/globals.h"
#include "console/keyboard.h"
#include "output/frequency.h"
#include "output/pc_ops.h"
#include "output/sample_timing.h"
#include "output/signal_grid.h"
#include "output/signal_hold.h"
#include "output/signal_report.h"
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
template <typename WriteSample, typename WaitAfterSample>
uint64_t generate_until_key(const uint8_t* base, uint16_t sample_count, uint16_t start_watch,
                            uint32_t& sample_offset, WriteSample write_sample,
                            WaitAfterSample wait_after_sample) {
    const uint32_t offset_mask = 2u * sample_count - 1u;
    uint32_t offset = sample_offset;
    uint64_t samples = 0;
    do {
        write_sample(base[offset]);
        offset = (offset + 2) & offset_mask;
        ++samples;
        const uint32_t back = wait_after_sample();
        offset = (offset - 2 * back) & offset_mask;
        samples -= back < samples ? back : samples;  // the later back are the run before's
    } while (run_watch_word() == start_watch);
    sample_offset = offset;
    return samples;
}

// Classic timing: the counted delay; the loop's own cost comes on top of it.
// Every run starts from sample 0.
void generate_with_step_delay(uint16_t port, const uint8_t* base, uint32_t step_delay,
                              uint16_t start_watch, OutputRun& run) {
    const int64_t start = monotonic_ns();
    uint32_t sample_offset = 0;
    run.samples = generate_until_key(
        base, run.sample_count, start_watch, sample_offset,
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

uint32_t offset_mask_of(const OutputRun& run) {
    return 2u * run.sample_count - 1u;
}

// A new signal's grid: its sample 0 at the open signal's next sample time (a
// real port's first after now), or now if none was open.
void start_new_grid(const OutputRun& run, int64_t now, bool on_signal_time, SampleDeadlines& plan) {
    const SampleRate rate = samples_per_second(run.frequency, run.sample_count);
    const int64_t stall_limit = stall_limit_ns(rate, run.sample_count);
    int64_t t0 = now;
    if (signal_grid.open) {
        uint32_t old_offset = 0;
        SampleDeadlines old = signal_grid.deadlines;
        skip_passed_samples(old, old_offset, 0, on_signal_time ? old.next : now);
        t0 = old.next;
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

// Exact timing: the grid the run plays on, its first sample's time in next. It
// goes on with the open signal if that is the one asked for, else starts a new
// one. A real port rejoins the grid at now: samples whose time passed are
// skipped; a virtual device's first write is where the last run's next was.
// Gives where the run's length counts from: on signal time a stalled grid's
// old next, so that the stop it counts lies inside the run, as its samples do.
int64_t plan_exact_run(const OutputRun& run, int64_t now, bool on_signal_time,
                       SampleDeadlines& plan, uint32_t& sample_offset) {
    sample_offset = 0;
    if (run.continues) {
        plan = signal_grid.deadlines;
        sample_offset = signal_grid.sample_offset;
        clear_run_counts(plan, now);
    } else {
        start_new_grid(run, now, on_signal_time, plan);
    }
    if (!on_signal_time) {
        skip_passed_samples(plan, sample_offset, offset_mask_of(run), now);
        return plan.next;
    }
    plan.write_least = 0;
    const int64_t counted_from = plan.next;
    if (run.continues) {
        restart_a_stalled_grid(plan, now);
    }
    return counted_from;
}

// The run's grid is kept, next on the sample due next, for the run after it.
void keep_grid(const OutputRun& run, const SampleDeadlines& deadlines, uint32_t sample_offset) {
    signal_grid.open = true;
    signal_grid.waveform = generator_settings.waveform;
    signal_grid.frequency = run.frequency;
    signal_grid.deadlines = deadlines;
    retreat_deadline(signal_grid.deadlines);
    signal_grid.sample_offset = sample_offset;
}

// Exact timing on a real port: each sample waits for its own deadline on the
// monotonic clock instead of a counted delay, so the loop's cost is absorbed.
// The first waits for its place on the grid: at most one sample period.
void generate_on_deadlines(uint16_t port, const uint8_t* base, uint16_t start_watch,
                           OutputRun& run) {
    SampleDeadlines deadlines;
    uint32_t sample_offset = 0;
    plan_exact_run(run, monotonic_ns(), false, deadlines, sample_offset);
    const int64_t start = deadlines.next;
    while (monotonic_ns() < start) {
    }
    deadlines.released = start;
    advance_deadline(deadlines);
    const auto write = [port](uint8_t code) { write_port_byte(port, code); };
    if (deadline_sleep && deadlines.period_whole >= DEADLINE_SLEEP_MIN_PERIOD_NS) {
        const auto sleep_until = [start_watch](int64_t wake_at) {
            return sleep_unless_key_until(wake_at, start_watch);
        };
        run.samples =
            generate_until_key(base, run.sample_count, start_watch, sample_offset, write, [&] {
                wait_for_deadline_asleep(deadlines, monotonic_ns, sleep_until);
                return 0u;
            });
    } else {
        run.samples = generate_until_key(base, run.sample_count, start_watch, sample_offset, write,
                                         [&deadlines] {
                                             wait_for_deadline(deadlines, monotonic_ns);
                                             return 0u;
                                         });
    }
    run.duration_ns = monotonic_ns() - start;
    note_deadlines(deadlines, run);
    keep_grid(run, deadlines, sample_offset);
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
// the job holds the loop in its sleep, its writes ahead taken back.
void generate_on_signal_time(const uint8_t* base, uint16_t start_watch, OutputRun& run) {
    SampleDeadlines deadlines;
    uint32_t sample_offset = 0;
    int64_t start = plan_exact_run(run, data_port_signal_now(), true, deadlines, sample_offset);
    int64_t due = deadlines.next;
    advance_deadline(deadlines);
    uint32_t back = 0;
    const auto sleep = [&](int64_t ns) {
        if (!signal_hold_asked()) {
            return sleep_unless_key(ns, start_watch);
        }
        const bool no_key = hold_signal(deadlines, start_watch, back);
        start = take_over_from(start, deadlines.next);
        return no_key;
    };
    note_signal_run(true);
    run.samples = generate_until_key(
        base, run.sample_count, start_watch, sample_offset,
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
    keep_grid(run, deadlines, sample_offset);
}

// On signal time the loop writes well ahead of the device's clock. A new
// signal, or output stopped, takes back what the open one wrote past now (a
// new one starts there), so a key changes the sound as soon as it comes.
// Before the run's marks: those writes lie before them in the device's order.
void take_back_written_ahead() {
    if (signal_grid.open && data_port_on_signal_time()) {
        cut_signal_grid(take_back_data_port_writes_after(data_port_signal_now()));
    }
}

// Exact timing needs no calibration: its deadlines come from the clock.
void generate_output() {
    const int16_t size_index = size_index_for_range(generator_settings.freq_range);
    const WaveTable& table = selected_wave_table(size_index);
    const bool exact = environment_settings.timing == TIMING_EXACT;
    const uint32_t step_delay =
        exact ? 0 : compute_step_delay(size_index, generator_settings.freq_value);
    const uint16_t port = data_port;
    const uint8_t* base = prepare_working_copy(table);
    // Every key stored since the last one was taken ends the run, one that came
    // while it was being prepared too, and so does a reason to end it.
    const uint16_t start_watch = run_start_watch();
    OutputRun run{.timing = environment_settings.timing,
                  .frequency = frequency_setting(generator_settings),
                  .sample_count = table.sample_count};
    run.continues = exact && grid_plays(signal_grid, generator_settings.waveform, run.frequency);
    signal_grid.continued = run.continues;
    signal_grid.open = signal_grid.open && exact;
    if (!run.continues) {
        take_back_written_ahead();
    }
    mask_timer_interrupt();
    if (exact && data_port_on_signal_time()) {
        generate_on_signal_time(base, start_watch, run);
    } else if (exact) {
        generate_on_deadlines(port, base, start_watch, run);
    } else {
        generate_with_step_delay(port, base, step_delay, start_watch, run);
    }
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

void run_output() {
    if (generator_settings.output_on == 0 || !sweep_plays()) {
        stop_sweep();
    }
    if (generator_settings.output_on != 0 && sweep_plays()) {
        run_sweep();
        return;
    }
    if (generator_settings.output_on == 0) {
        take_back_written_ahead();  // the port holds the code it has now
        close_signal_grid();        // started again, the signal starts from sample 0
        note_output_stopped();
        wait_for_key();  // nothing is written or calibrated; the key stays waiting
        return;
    }
    generate_output();
}
