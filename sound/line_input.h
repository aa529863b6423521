// What a line input behind a DC block hears of the ladder: the running signal
// as it is (a slow square stays flat, and so does a burst's gap, told as held),
// the level held after output stops faded out to silence, and silence until
// the signal comes back, which then starts from its own first code, a step
// from silence as a source switched on is heard. Frame by frame, free of any
// device: the sound card's renderer asks it where the signal ends and what to
// add to the steps' level.
#pragma once

#include <cmath>
#include <cstdint>

// A raised cosine from 0 at share 0 to 1 at share 1: a level moved along it
// makes no click. The fades after a stop and at closing both take it.
inline double raised_cosine_rise(double share) {
    return 0.5 - 0.5 * std::cos(3.14159265358979 * share);
}

class LineInput {
  public:
    enum class Mode : uint8_t { playing, fading, silent };

    // A level held this many frames with no step is output stopped; it then
    // fades over fade_frames. It starts silent: nothing has played.
    LineInput(int64_t hold_frames, int64_t fade_frames);

    Mode mode() const { return mode_; }
    // A step of the signal at `frame`, rendering being at `frontier`. From
    // silence the signal starts afresh (the caller starts the steps there at
    // the mid code); a fade under way turns back, smoothly.
    void step_at(int64_t frame, int64_t frontier);
    // Before frames from frontier are rendered, the steps settled at
    // held_level if no step is pending: the fade begins once the level was
    // held long enough, and ends in silence.
    void advance(int64_t frontier, int32_t held_level);
    // The level is held up to `frame` as a write there would hold it, not
    // stopped (a burst's gap): the fade waits for the hold as for the last
    // step. A later call moves it either way (a take-back cuts it short).
    void hold_to(int64_t frame) { held_to_frame_ = frame; }
    // How many frames from frontier keep the mode as it is (none: no limit).
    int64_t frames_in_mode(int64_t frontier) const;
    // Silent: the frame where silence began.
    int64_t silent_from() const { return ramp_end_; }
    // What the card plays for the steps' level at frame.
    int32_t heard(int64_t frame, int32_t level) const {
        return level + (frame >= ramp_end_ ? ramp_to_ : offset_in_ramp(frame));
    }

  private:
    int32_t offset_in_ramp(int64_t frame) const;
    void ramp(int64_t from_frame, int32_t to);
    // Where the level was last written or held to: the hold counts from there.
    int64_t held_from() const {
        return held_to_frame_ > last_step_frame_ ? held_to_frame_ : last_step_frame_;
    }

    int64_t hold_frames_;
    int64_t fade_frames_;
    Mode mode_ = Mode::silent;
    int64_t last_step_frame_ = 0;
    int64_t held_to_frame_ = 0;
    // The offset added to the level: from ramp_from_ at ramp_start_ to
    // ramp_to_ at ramp_end_, a raised cosine, so no click.
    int64_t ramp_start_ = 0;
    int64_t ramp_end_ = 0;
    int32_t ramp_from_ = 0;
    int32_t ramp_to_ = 0;
};
