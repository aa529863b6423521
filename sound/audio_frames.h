// The sound card's frames: the ladder's level converted to each sample format
// the card may take, on every channel, gathered for one write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sound/audio_calls.h"

class AudioFrames {
  public:
    static constexpr size_t CAPACITY = 4096;

    explicit AudioFrames(const AudioFormat& format);

    // One frame of this level (a code with LEVEL_FRACTION_BITS of fraction).
    void append(int32_t level);
    // count frames of silence (0 in every format), as many as fit.
    void append_silence(size_t count);
    bool full() const { return count_ == CAPACITY; }
    size_t count() const { return count_; }
    const uint8_t* data() const { return bytes_.get(); }
    // The first `sent` frames were taken by the card: the rest move to the front.
    void consume(size_t sent);

  private:
    AudioFormat format_;
    size_t sample_bytes_;
    size_t frame_bytes_;
    std::unique_ptr<uint8_t[]> bytes_;
    size_t count_ = 0;
};
