// The virtual ladder's core, in memory: port writes stamped with the time they
// happened (a lock-free ring from the writing thread to one reader), and the
// sampler that turns stamps into what an ADC sampling the ladder would record.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ladder/band_limited_steps.h"

// A mark between the stamps of port writes: output started or stopped there.
enum class RunMark : uint8_t { none, start, stop };

struct LadderStamp {
    int64_t time_ns;  // since the recording started
    uint8_t code;
    bool after_gap;                // stamps were dropped just before this one
    RunMark mark = RunMark::none;  // not a write: a run starts or stops here
};

// One writer, one reader. A stamp that finds the ring full is dropped, and the
// next stamp that fits carries after_gap, so the reader knows what it missed.
// The writer may run far ahead of the reader's time; the reader claims the
// stamps as they come due, and until then the writer may take them back (a
// new signal replaces the one written ahead). Only the claim and the take-back
// lock, a few times a second; the writes and the reads never do.
class StampRing {
  public:
    explicit StampRing(size_t capacity_log2);

    // Writer side: never blocks, never allocates.
    void push(int64_t time_ns, uint8_t code);
    // A run's start or stop, in order with the writes. A full ring refuses it
    // (false) without counting a gap: no write was lost.
    bool push_mark(int64_t time_ns, RunMark mark);
    uint64_t dropped_stamps() const { return dropped_.load(std::memory_order_relaxed); }
    bool gap_pending() const { return gap_pending_.load(std::memory_order_acquire); }
    // Writer side, after a push: true now and then (every 1024 writes) while
    // the ring is more than half full, so that a reader whose cycle is long
    // is called early and a writer far faster than that cycle loses nothing.
    // One test on most writes.
    bool past_half() {
        constexpr size_t LOOK_EVERY = 1024;
        const size_t tail = tail_.load(std::memory_order_relaxed);
        return tail % LOOK_EVERY == 0 && looks_past_half(tail);
    }
    // The writes not yet claimed that are due after time_ns leave the ring, from
    // the last back to the first such (never past a mark). Gives the time of
    // the earliest taken back, or NOTHING_TAKEN_BACK.
    static constexpr int64_t NOTHING_TAKEN_BACK = INT64_MAX;
    int64_t take_back_after(int64_t time_ns);

    // Reader side. The stamps due by time_ns (in ring order, up to the first
    // later write; the marks among them too) become the reader's: pop gives
    // only claimed stamps, and no take-back reaches them. A stamp's time is
    // taken as the one nearest the last stamp read, or the time given to
    // read_near since: a reader that may find none for months gives its own
    // time now and then.
    void claim_until(int64_t time_ns);
    bool pop(LadderStamp& stamp);
    bool empty() const {
        return head_.load(std::memory_order_relaxed) == tail_.load(std::memory_order_acquire);
    }
    void read_near(int64_t time_ns) { reference_ns_ = time_ns; }

  private:
    bool looks_past_half(size_t tail);

    std::vector<uint64_t> slots_;
    size_t mask_;
    alignas(64) std::atomic<size_t> head_{0};  // next to read; the reader's
    int64_t reference_ns_ = 0;                 // the reader's, on head_'s line
    alignas(64) std::atomic<size_t> tail_{0};  // next to fill; the writer's
    // The writer's last view of head_: it reads head_ again only when this view
    // says the ring is full, so the reader's progress does not pull the cache line
    // back and forth on every write.
    size_t head_seen_by_writer_ = 0;
    std::atomic<uint64_t> dropped_{0};
    std::atomic<bool> gap_pending_{false};
    std::mutex claim_mutex_;
    size_t claimed_ = 0;  // the reader's up to here; written under claim_mutex_
};

// Receives the recording as runs of equal samples.
using SampleRunSink = void (*)(void* context, uint8_t code, uint64_t count);

// Where the sampler's output goes: held codes as runs of equal samples, or
// band-limited levels (codes with LEVEL_FRACTION_BITS), one per sample.
struct SampleSinks {
    SampleRunSink runs;
    LevelSink levels;
    void* context;
};

// How the ADC takes the ladder's voltage: the code held at each sampling
// instant (the staircase), or behind an ideal anti-alias filter, each step
// band-limited at its exact time (what the sound card hears too).
enum class SamplerInput : uint8_t { held, band_limited };

// The recording starts at the first write: sample k is taken k / rate seconds
// after it and holds the code of the last write stamped at or before that
// instant. Before the first write there is no sample at all, so a recording
// holds the signal from its first code, not the time it waited for F2.
class LadderSampler {
  public:
    explicit LadderSampler(uint32_t rate, SamplerInput input = SamplerInput::held);

    // Samples taken before the stamp keep the previous code; then the code changes.
    void apply(const LadderStamp& stamp, const SampleSinks& sinks);

    // Emits every sample taken before time_ns that no later write can change:
    // held, all of them; band-limited, those before a step's reach back.
    void advance_to(int64_t time_ns, const SampleSinks& sinks);
    // Emits every sample taken before time_ns: the recording ends there.
    void finish_at(int64_t time_ns, const SampleSinks& sinks);

    // Samples between the last stamp and time_ns were not known: count them as lost.
    void count_lost_until(int64_t time_ns);

    uint64_t samples_emitted() const;
    uint64_t samples_lost() const { return lost_; }
    uint8_t current_code() const { return code_; }

    // Samples taken before time_ns: ceil((time_ns - first write) * rate / 1e9),
    // without overflow; none before the first write.
    uint64_t samples_before(int64_t time_ns) const;
    bool started() const { return started_; }

  private:
    uint32_t rate_;
    SamplerInput input_;
    bool started_ = false;
    int64_t origin_ns_ = 0;  // the first write's time: sample 0's instant
    uint64_t next_sample_ = 0;
    uint8_t code_ = 0;
    int64_t last_stamp_ns_ = 0;
    uint64_t lost_ = 0;
    std::unique_ptr<BandLimitedSteps> steps_;  // band-limited, from the first write
};
