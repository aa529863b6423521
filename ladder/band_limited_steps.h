// The ladder's staircase as an ADC with its anti-alias filter would take it:
// each code change adds a band-limited step (an integrated windowed sinc) at
// its exact, sub-sample time, so the output holds the staircase's own
// spectrum below the band edge and nothing folded back from above it.
// Deterministic and free of any device: frame positions in, levels out.
#pragma once

#include <cstddef>
#include <cstdint>

// A time in output frames: whole frames and a fraction of one in 1/2^32.
struct FramePosition {
    int64_t frame;
    uint32_t fraction;
};

// A time in nanoseconds from frame 0 as frames at rate (floor, and the rest as
// the fraction), exact for any time.
FramePosition frame_position_at(int64_t time_ns, uint32_t rate);

// Levels are codes with 16 fractional bits; the band limit overshoots a
// little, so a level may lie slightly outside 0 to 255 << 16.
inline constexpr int LEVEL_FRACTION_BITS = 16;

// Receives the rendered output in blocks of consecutive frames.
using LevelSink = void (*)(void* context, const int32_t* levels, size_t count);

class BandLimitedSteps {
  public:
    // A step's kernel reaches this many frames before and after its position.
    static constexpr int HALF_WIDTH = 24;
    // A step's entries, 2 x HALF_WIDTH + 1 of them, padded to whole vectors.
    static constexpr size_t PADDED_KERNEL = 56;
    static constexpr size_t RING_FRAMES = 4096;
    static constexpr size_t BLOCK_FRAMES = 512;

    explicit BandLimitedSteps(uint8_t initial_code);

    // The level changes to code at `at`. Steps come in time order, so frames
    // before the step's kernel are final: they are rendered first where the
    // ring could not hold the step otherwise. A step placed before
    // earliest_position() (its kernel would reach frames already rendered)
    // is moved there and counted.
    void add_step(FramePosition at, uint8_t code, LevelSink sink, void* context);

    // Renders every frame before `until` (no-op if already there).
    void render_until(int64_t until, LevelSink sink, void* context);

    // The output holds code from `frame` on, with no step pending: after
    // frames rendered elsewhere (silence), the steps go on from there.
    void restart_at(int64_t frame, uint8_t code);

    int64_t next_frame() const { return next_frame_; }
    FramePosition earliest_position() const { return {next_frame_ + HALF_WIDTH - 1, 0}; }
    // The last step's code: what the output settles to.
    uint8_t code() const { return code_; }
    uint64_t late_steps() const { return late_steps_; }

  private:
    // A step's change to each frame it reaches, for one sub-frame position:
    // the interpolated kernel, differenced (the last entry completes the step),
    // then zeros.
    static constexpr int KERNEL_FRAMES = 2 * HALF_WIDTH + 1;
    static_assert(KERNEL_FRAMES <= PADDED_KERNEL && PADDED_KERNEL % 8 == 0, "whole vectors");
    static constexpr size_t CACHED_KERNELS = 64;
    struct CachedKernel {
        uint32_t position = UINT32_MAX;  // the fraction's phase and weight bits
        int32_t change[PADDED_KERNEL] = {};
    };

    void place(FramePosition at, int delta);
    const int32_t* kernel_for(uint32_t fraction);

    // Level changes still to come, by frame. A step is added in one piece:
    // what runs past the ring's end lands in the overhang, which belongs to
    // the ring's first frames and is taken with them.
    int64_t accumulator_[RING_FRAMES + PADDED_KERNEL] = {};
    // A steady setting places its steps at a few positions between frames
    // over and over (its rate over the output's is a simple fraction): their
    // kernels are kept, not interpolated again for every step.
    CachedKernel kernels_[CACHED_KERNELS];
    int32_t block_[BLOCK_FRAMES] = {};
    int64_t level_;  // running sum of the changes: the level of the next frame
    int64_t next_frame_ = 0;
    uint8_t code_;
    uint64_t late_steps_ = 0;
};
