#include "ladder/virtual_ladder.h"

#include "common/monotonic_clock.h"

namespace {

// Code (or the mark's kind) in bits 0-7, the gap flag in bit 8, the mark flag
// in bit 9; above them the time's low 54 bits (208 days): the reader takes
// the rest from the time nearest its reference, so the ring holds however
// long the device runs.
constexpr int TIME_SHIFT = 10;
constexpr uint64_t GAP_BIT = 0x100;
constexpr uint64_t MARK_BIT = 0x200;

// The time whose low bits are `low`, within 104 days either side of reference.
int64_t time_near(uint64_t low, int64_t reference) {
    const uint64_t delta = (low - static_cast<uint64_t>(reference)) << TIME_SHIFT;
    return reference + (static_cast<int64_t>(delta) >> TIME_SHIFT);
}

}  // namespace

StampRing::StampRing(size_t capacity_log2)
    : slots_(size_t{1} << capacity_log2), mask_((size_t{1} << capacity_log2) - 1) {}

void StampRing::push(int64_t time_ns, uint8_t code) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_seen_by_writer_ > mask_) {
        head_seen_by_writer_ = head_.load(std::memory_order_acquire);
        if (tail - head_seen_by_writer_ > mask_) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            gap_pending_.store(true, std::memory_order_release);
            return;
        }
    }
    const bool gap = gap_pending_.load(std::memory_order_relaxed);
    slots_[tail & mask_] =
        (static_cast<uint64_t>(time_ns) << TIME_SHIFT) | (gap ? GAP_BIT : 0) | code;
    tail_.store(tail + 1, std::memory_order_release);
    if (gap) {
        gap_pending_.store(false, std::memory_order_release);
    }
}

// The writer's view of the reader lags, so it says the ring is at least as
// full as it is; the reader's own index is read only when that view says
// past half.
bool StampRing::looks_past_half(size_t tail) {
    if (tail - head_seen_by_writer_ <= (mask_ + 1) / 2) {
        return false;
    }
    head_seen_by_writer_ = head_.load(std::memory_order_acquire);
    return tail - head_seen_by_writer_ > (mask_ + 1) / 2;
}

bool StampRing::push_mark(int64_t time_ns, RunMark mark) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_seen_by_writer_ > mask_) {
        head_seen_by_writer_ = head_.load(std::memory_order_acquire);
        if (tail - head_seen_by_writer_ > mask_) {
            return false;
        }
    }
    slots_[tail & mask_] =
        (static_cast<uint64_t>(time_ns) << TIME_SHIFT) | MARK_BIT | static_cast<uint8_t>(mark);
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

namespace {

// The claim and the take-back compare a stamp's time with a time of the
// reader's or the writer's own, near it; none is after INT64_MAX.
bool due_after(uint64_t word, int64_t time_ns) {
    return time_ns != INT64_MAX && time_near(word >> TIME_SHIFT, time_ns) > time_ns;
}

bool is_mark(uint64_t word) {
    return (word & MARK_BIT) != 0;
}

}  // namespace

void StampRing::claim_until(int64_t time_ns) {
    const std::lock_guard<std::mutex> lock(claim_mutex_);
    const size_t tail = tail_.load(std::memory_order_acquire);
    size_t claimed = claimed_;
    while (claimed != tail &&
           (is_mark(slots_[claimed & mask_]) || !due_after(slots_[claimed & mask_], time_ns))) {
        ++claimed;
    }
    claimed_ = claimed;
}

int64_t StampRing::take_back_after(int64_t time_ns) {
    const std::lock_guard<std::mutex> lock(claim_mutex_);
    size_t tail = tail_.load(std::memory_order_relaxed);
    int64_t earliest = NOTHING_TAKEN_BACK;
    while (tail != claimed_ && !is_mark(slots_[(tail - 1) & mask_]) &&
           due_after(slots_[(tail - 1) & mask_], time_ns)) {
        --tail;
        earliest = time_near(slots_[tail & mask_] >> TIME_SHIFT, time_ns);
    }
    tail_.store(tail, std::memory_order_release);
    return earliest;
}

bool StampRing::pop(LadderStamp& stamp) {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == claimed_) {
        return false;
    }
    const uint64_t word = slots_[head & mask_];
    head_.store(head + 1, std::memory_order_release);
    stamp.time_ns = time_near(word >> TIME_SHIFT, reference_ns_);
    reference_ns_ = stamp.time_ns;
    stamp.code = static_cast<uint8_t>(word & 0xFF);
    stamp.after_gap = (word & GAP_BIT) != 0;
    stamp.mark = is_mark(word) ? static_cast<RunMark>(stamp.code) : RunMark::none;
    return true;
}

LadderSampler::LadderSampler(uint32_t rate, SamplerInput input) : rate_(rate), input_(input) {}

uint64_t LadderSampler::samples_before(int64_t time_ns) const {
    if (!started_ || time_ns <= origin_ns_) {
        return 0;
    }
    time_ns -= origin_ns_;
    // Split into seconds so that the product stays within 64 bits at any rate.
    const auto whole = static_cast<uint64_t>(time_ns / NANOSECONDS_PER_SECOND);
    const auto part = static_cast<uint64_t>(time_ns % NANOSECONDS_PER_SECOND);
    const uint64_t scaled = part * rate_;
    const uint64_t ns = static_cast<uint64_t>(NANOSECONDS_PER_SECOND);
    return whole * rate_ + scaled / ns + (scaled % ns != 0 ? 1 : 0);
}

uint64_t LadderSampler::samples_emitted() const {
    return steps_ ? static_cast<uint64_t>(steps_->next_frame()) : next_sample_;
}

void LadderSampler::advance_to(int64_t time_ns, const SampleSinks& sinks) {
    if (steps_) {
        // A step at time_ns or later reaches back HALF_WIDTH - 1 samples.
        const int64_t frame = frame_position_at(time_ns - origin_ns_, rate_).frame;
        steps_->render_until(frame - BandLimitedSteps::HALF_WIDTH + 1, sinks.levels, sinks.context);
        return;
    }
    const uint64_t target = samples_before(time_ns);
    if (target > next_sample_) {
        sinks.runs(sinks.context, code_, target - next_sample_);
        next_sample_ = target;
    }
}

void LadderSampler::finish_at(int64_t time_ns, const SampleSinks& sinks) {
    if (steps_) {
        steps_->render_until(static_cast<int64_t>(samples_before(time_ns)), sinks.levels,
                             sinks.context);
        return;
    }
    advance_to(time_ns, sinks);
}

void LadderSampler::count_lost_until(int64_t time_ns) {
    const uint64_t from = samples_before(last_stamp_ns_);
    const uint64_t to = samples_before(time_ns);
    if (to > from) {
        lost_ += to - from;
    }
    last_stamp_ns_ = time_ns;
}

// The first write starts the recording at its own code: no step before it.
void LadderSampler::apply(const LadderStamp& stamp, const SampleSinks& sinks) {
    if (!started_) {
        started_ = true;
        origin_ns_ = stamp.time_ns;
        if (input_ == SamplerInput::band_limited) {
            steps_ = std::make_unique<BandLimitedSteps>(stamp.code);
        }
    } else if (stamp.after_gap) {
        count_lost_until(stamp.time_ns);
    }
    if (steps_) {
        steps_->add_step(frame_position_at(stamp.time_ns - origin_ns_, rate_), stamp.code,
                         sinks.levels, sinks.context);
    } else {
        advance_to(stamp.time_ns, sinks);
    }
    code_ = stamp.code;
    last_stamp_ns_ = stamp.time_ns;
}
