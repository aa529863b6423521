/*
 * Keeps one offset that is added to the steps' level: it glides along a raised cosine into a fade
 * or back out of one, and is zero again when the signal starts from silence. advance comes before
 * frames_in_mode, so that the count of frames left is above zero.
 */
#include "sound/line_input.h"

#include <cmath>

#include "ladder/band_limited_steps.h"

namespace {

constexpr int32_t MID_LEVEL = int32_t{128} << LEVEL_FRACTION_BITS;  // 0 V: silence
constexpr int64_t NO_LIMIT = INT64_MAX;

}  // namespace

LineInput::LineInput(int64_t hold_frames, int64_t fade_frames)
    : hold_frames_(hold_frames), fade_frames_(fade_frames > 0 ? fade_frames : 1) {}

int32_t LineInput::offset_in_ramp(int64_t frame) const {
    const double share =
        static_cast<double>(frame - ramp_start_) / static_cast<double>(ramp_end_ - ramp_start_);
    const double rise = raised_cosine_rise(share);
    return ramp_from_ + static_cast<int32_t>(std::lround((ramp_to_ - ramp_from_) * rise));
}

void LineInput::ramp(int64_t from_frame, int32_t to) {
    // Level 0 yields the offset alone, read before the ramp's fields change so that the new ramp
    // starts where the old one stands.
    ramp_from_ = heard(from_frame, 0);
    ramp_to_ = to;
    ramp_start_ = from_frame;
    ramp_end_ = from_frame + fade_frames_;
}

void LineInput::step_at(int64_t frame, int64_t frontier) {
    if (mode_ == Mode::silent) {
        ramp_from_ = ramp_to_ = 0;
        ramp_start_ = ramp_end_ = frontier;
    } else if (mode_ == Mode::fading) {
        ramp(frontier, 0);
    }
    mode_ = Mode::playing;
    last_step_frame_ = frame > last_step_frame_ ? frame : last_step_frame_;
}

void LineInput::advance(int64_t frontier, int32_t held_level) {
    if (mode_ == Mode::playing && frontier >= held_from() + hold_frames_) {
        // Held at code 200, the offset goes to -72 codes and the sum ends at 128.
        ramp(frontier, MID_LEVEL - held_level);
        mode_ = Mode::fading;
    }
    if (mode_ == Mode::fading && frontier >= ramp_end_) {
        mode_ = Mode::silent;
    }
}

int64_t LineInput::frames_in_mode(int64_t frontier) const {
    if (mode_ == Mode::playing) {
        return held_from() + hold_frames_ - frontier;
    }
    return mode_ == Mode::fading ? ramp_end_ - frontier : NO_LIMIT;
}
