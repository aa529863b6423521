// The tests' view of a sound server's recorded monitor: its left channel read
// back, the first sound, the steps a held level shows, the waits for frames.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"
#include "spectrum.h"

namespace e2e {

inline constexpr double RATE = 48000;
inline constexpr int16_t SOUND_THRESHOLD = 100;
// A wait for recorded frames: twice the longest window (the held sine's 20 s).
inline constexpr auto HOLD_DEADLINE = std::chrono::seconds(40);

// The left channel of the recorded monitor (the mono stream is on both).
inline std::vector<double> left_channel(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<double> frames(bytes.size() / 4);
    for (size_t i = 0; i < frames.size(); ++i) {
        int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + 4 * i, 2);
        frames[i] = sample;
    }
    return frames;
}

// Frames recorded so far, from the file's size alone (a cheap poll).
inline size_t frames_recorded(const std::string& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<size_t>(bytes / 4);
}

inline size_t first_sound(const std::vector<double>& frames) {
    size_t at = 0;
    while (at < frames.size() && std::abs(frames[at]) < SOUND_THRESHOLD) {
        ++at;
    }
    return at;
}

// The strongest sample-to-sample change of a sine is its slope's peak: a held
// level that jumps on (a click) steps further.
struct Step {
    double size = 0;
    size_t at = 0;
};

inline Step largest_step(const std::vector<double>& frames, size_t from, size_t to) {
    Step largest;
    for (size_t i = from + 1; i < to; ++i) {
        const double size = std::abs(frames[i] - frames[i - 1]);
        if (size > largest.size) {
            largest = {size, i};
        }
    }
    return largest;
}

// Where a step is and the frames around it, for a failure to say what it saw.
inline std::string step_context(const std::vector<double>& frames, size_t first, const Step& step) {
    std::string text = "at frame " + std::to_string(step.at - first) + " of the sound:";
    for (size_t i = step.at - std::min<size_t>(step.at, 6);
         i < std::min(frames.size(), step.at + 6); ++i) {
        text += ' ' + std::to_string(static_cast<int>(frames[i]));
    }
    return text;
}

// Waits until the recording holds `needed` frames after its first sound.
inline bool recorded_past(const std::string& capture, size_t needed) {
    return TmuxDriver::wait_until(
        [&] {
            if (frames_recorded(capture) <= needed) {
                return false;
            }
            const std::vector<double> frames = left_channel(capture);
            const size_t first = first_sound(frames);
            return first < frames.size() && frames.size() - first > needed;
        },
        HOLD_DEADLINE);
}

// Empty when the held sine has no step beyond its slope's peak in [from, to).
inline std::string jump_between(const std::vector<double>& frames, size_t from, size_t to,
                                double hz) {
    const double amplitude = *std::max_element(frames.begin() + static_cast<long>(from),
                                               frames.begin() + static_cast<long>(to));
    const double slope = amplitude * 2 * spectrum::PI * hz / RATE;
    const Step step = largest_step(frames, from, to);
    if (step.size < 1.1 * slope + 64) {
        return "";
    }
    return "a held level jumped: a step of " + std::to_string(static_cast<int>(step.size)) +
           " where the slope allows " + std::to_string(static_cast<int>(1.1 * slope + 64)) + " " +
           step_context(frames, first_sound(frames), step);
}
}  // namespace e2e
