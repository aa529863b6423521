// The step kernel is a polyphase table of the integrated Kaiser-windowed sinc,
// cut off at half the output rate. Between two of its phases it is
// interpolated linearly, so a step's time is kept to far below a frame. The
// output is the running sum of each frame's level change, in integers: every
// step adds exactly its change of code, so the level never drifts.
#include "ladder/band_limited_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/monotonic_clock.h"

namespace {

constexpr int HALF = BandLimitedSteps::HALF_WIDTH;
constexpr int TAPS = 2 * HALF;
constexpr int PHASE_BITS = 9;
constexpr int PHASES = 1 << PHASE_BITS;
constexpr int WEIGHT_BITS = 16;  // between two phases
// The table's one. A change of code (at most 255) times a kernel entry (at
// most 0.872 of it) stays within 32 bits, so a step is added in int32 products.
constexpr int KERNEL_BITS = 22;
constexpr int64_t KERNEL_ONE = int64_t{1} << KERNEL_BITS;
// 120 dB of stop band over a transition from 0.42 to 0.58 of the rate with 48 taps.
constexpr double KAISER_BETA = 12.0;
constexpr size_t RING_MASK = BandLimitedSteps::RING_FRAMES - 1;
constexpr double PI = 3.14159265358979323846;

static_assert((BandLimitedSteps::RING_FRAMES & RING_MASK) == 0, "the ring wraps with a mask");

// Zeroth-order modified Bessel function of the first kind, by its series.
double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The windowed sinc at x frames from the step (zero outside the kernel).
double impulse(double x) {
    const double ratio = x / HALF;
    if (ratio <= -1.0 || ratio >= 1.0) {
        return 0.0;
    }
    const double window = bessel_i0(KAISER_BETA * std::sqrt(1.0 - ratio * ratio));
    const double sinc = x == 0.0 ? 1.0 : std::sin(PI * x) / (PI * x);
    return sinc * window;
}

struct StepTable {
    // phase p (0 to PHASES, the last for interpolation), tap j: the step's
    // level at frame j - HALF + 1 - p / PHASES from it, in KERNEL_ONE.
    int32_t level[PHASES + 1][TAPS];

    StepTable() {
        // The integral on a grid of 1/PHASES frames from -HALF, Simpson's rule per cell.
        static double integral[TAPS * PHASES + 1];
        const double cell = 1.0 / PHASES;
        integral[0] = 0.0;
        for (int g = 0; g < TAPS * PHASES; ++g) {
            const double x = -HALF + g * cell;
            integral[g + 1] =
                integral[g] +
                cell / 6.0 * (impulse(x) + 4.0 * impulse(x + cell / 2.0) + impulse(x + cell));
        }
        const double total = integral[TAPS * PHASES];
        for (int p = 0; p <= PHASES; ++p) {
            for (int j = 0; j < TAPS; ++j) {
                const double step = integral[(j + 1) * PHASES - p] / total;
                level[p][j] = static_cast<int32_t>(std::lround(step * KERNEL_ONE));
            }
        }
    }
};

const StepTable& step_table() {
    static const StepTable table;  // built once, on first use
    return table;
}

}  // namespace

FramePosition frame_position_at(int64_t time_ns, uint32_t rate) {
    int64_t seconds = time_ns / NANOSECONDS_PER_SECOND;
    int64_t rest = time_ns % NANOSECONDS_PER_SECOND;
    if (rest < 0) {
        rest += NANOSECONDS_PER_SECOND;
        --seconds;
    }
    const uint64_t scaled = static_cast<uint64_t>(rest) * rate;
    const uint64_t fraction = ((scaled % NANOSECONDS_PER_SECOND) << 32) / NANOSECONDS_PER_SECOND;
    return {seconds * rate + static_cast<int64_t>(scaled / NANOSECONDS_PER_SECOND),
            static_cast<uint32_t>(fraction)};
}

BandLimitedSteps::BandLimitedSteps(uint8_t initial_code)
    : level_(int64_t{initial_code} << KERNEL_BITS), code_(initial_code) {
    step_table();
}

// The step's level at each frame, interpolated between two phases of the
// table, differenced into the change it makes there.
const int32_t* BandLimitedSteps::kernel_for(uint32_t fraction) {
    const uint32_t position = fraction >> (32 - PHASE_BITS - WEIGHT_BITS);
    CachedKernel& kernel = kernels_[(position * 2654435761u) >> 26];  // 64 slots, hashed
    if (kernel.position == position) {
        return kernel.change;
    }
    const auto& table = step_table().level;
    const uint32_t phase = position >> WEIGHT_BITS;
    const int64_t weight = position & ((1u << WEIGHT_BITS) - 1);
    int64_t placed = 0;  // the change added so far
    for (int j = 0; j < TAPS; ++j) {
        const int64_t low = table[phase][j];
        const int64_t high = table[phase + 1][j];
        const int64_t now = low + (((high - low) * weight) >> WEIGHT_BITS);
        kernel.change[j] = static_cast<int32_t>(now - placed);
        placed = now;
    }
    // The rest of the change lands after the kernel: the whole step, exactly.
    kernel.change[TAPS] = static_cast<int32_t>(KERNEL_ONE - placed);
    kernel.position = position;
    return kernel.change;
}

namespace {

// A fixed count and no aliasing: the compiler adds it in vectors.
[[gnu::always_inline]] inline void add_kernel_to(int64_t* __restrict frames,
                                                 const int32_t* __restrict change, int delta) {
    for (size_t j = 0; j < BandLimitedSteps::PADDED_KERNEL; ++j) {
        frames[j] += delta * change[j];
    }
}

#if defined(__x86_64__)
// Twice as wide where the processor has AVX2: chosen by a test, not by the
// loader (an ifunc resolver runs before ThreadSanitizer can).
[[gnu::target("avx2")]] void add_kernel_avx2(int64_t* frames, const int32_t* change, int delta) {
    add_kernel_to(frames, change, delta);
}

bool processor_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void add_kernel(int64_t* frames, const int32_t* change, int delta) {
#if defined(__x86_64__)
    if (processor_has_avx2()) {
        return add_kernel_avx2(frames, change, delta);
    }
#endif
    add_kernel_to(frames, change, delta);
}

}  // namespace

void BandLimitedSteps::place(FramePosition at, int delta) {
    const auto start = static_cast<size_t>(at.frame - HALF + 1) & RING_MASK;
    add_kernel(accumulator_ + start, kernel_for(at.fraction), delta);
}

void BandLimitedSteps::add_step(FramePosition at, uint8_t code, LevelSink sink, void* context) {
    if (code == code_) {
        return;  // the loop writes every sample; an equal code is no step
    }
    const FramePosition earliest = earliest_position();
    if (at.frame < earliest.frame) {
        at = earliest;
        ++late_steps_;
    }
    // The step writes frames at.frame - HALF + 1 to at.frame + HALF + 1.
    const int64_t last_frame = at.frame + HALF + 1;
    const auto ring = static_cast<int64_t>(RING_FRAMES);
    if (last_frame >= next_frame_ + ring) {
        render_until(last_frame - ring + 1, sink, context);
    }
    place(at, int{code} - int{code_});
    code_ = code;
}

void BandLimitedSteps::restart_at(int64_t frame, uint8_t code) {
    std::memset(accumulator_, 0, sizeof accumulator_);
    level_ = int64_t{code} << KERNEL_BITS;
    code_ = code;
    next_frame_ = frame;
}

void BandLimitedSteps::render_until(int64_t until, LevelSink sink, void* context) {
    while (next_frame_ < until) {
        const auto count = static_cast<size_t>(
            std::min<int64_t>(until - next_frame_, static_cast<int64_t>(BLOCK_FRAMES)));
        for (size_t i = 0; i < count; ++i) {
            const auto at = static_cast<size_t>(next_frame_) & RING_MASK;
            level_ += accumulator_[at];
            accumulator_[at] = 0;
            if (at < PADDED_KERNEL) {
                level_ += accumulator_[RING_FRAMES + at];
                accumulator_[RING_FRAMES + at] = 0;
            }
            ++next_frame_;
            block_[i] = static_cast<int32_t>(level_ >> (KERNEL_BITS - LEVEL_FRACTION_BITS));
        }
        sink(context, block_, count);
    }
}
