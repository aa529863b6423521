/*
 * Turns ladder levels into the bytes of one card write. Each level is taken relative to the mid
 * code, scaled and clamped to the card's sample type, then copied to the other channels. Frames
 * gather at the end of one fixed buffer, and whatever the card has taken is dropped from its
 * front, so the unsent rest keeps its order. The queue target in frames is worked out here too.
 */
#include "sound/audio_frames.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "ladder/band_limited_steps.h"

namespace {

constexpr int32_t MID_LEVEL = int32_t{128} << LEVEL_FRACTION_BITS;

void put_s16(uint8_t* at, int64_t offset) {
    // A level beyond the code range would wrap to the opposite sign in the cast, hence the clamp.
    // Code 255 gives 127 * 65536 >> 8 = 32512.
    const auto v = static_cast<int16_t>(std::clamp<int64_t>(offset >> 8, -32768, 32767));
    std::memcpy(at, &v, sizeof v);
}

void put_s24_in_32(uint8_t* at, int64_t offset) {
    const auto v = static_cast<int32_t>(std::clamp<int64_t>(offset, -8388608, 8388607));
    std::memcpy(at, &v, sizeof v);
}

void put_s24_packed(uint8_t* at, int64_t offset) {
    const auto v = static_cast<uint32_t>(std::clamp<int64_t>(offset, -8388608, 8388607));
    for (int i = 0; i < 3; ++i) {
        // Lowest byte first; the unsigned cast keeps the two's complement bits, so negative
        // offsets pack correctly.
        at[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void put_s32(uint8_t* at, int64_t offset) {
    // Multiplied in 64 bits, so the clamp sees the true product.
    const auto v = static_cast<int32_t>(std::clamp<int64_t>(offset * 256, INT32_MIN, INT32_MAX));
    std::memcpy(at, &v, sizeof v);
}

void put_float(uint8_t* at, int64_t offset) {
    const float v =
        std::clamp(static_cast<float>(static_cast<double>(offset) / 8388608.0), -1.0f, 1.0f);
    std::memcpy(at, &v, sizeof v);
}

// offset: the level less the mid code, in 24-bit steps of the full scale.
void put_sample(uint8_t* at, AudioSample sample, int64_t offset) {
    switch (sample) {
        case AudioSample::s16:
            return put_s16(at, offset);
        case AudioSample::s24_in_32:
            return put_s24_in_32(at, offset);
        case AudioSample::s24_packed:
            return put_s24_packed(at, offset);
        case AudioSample::s32:
            return put_s32(at, offset);
        case AudioSample::float32:
            return put_float(at, offset);
    }
}

}  // namespace

size_t audio_sample_bytes(AudioSample sample) {
    switch (sample) {
        case AudioSample::s16:
            return 2;
        case AudioSample::s24_packed:
            return 3;
        case AudioSample::s24_in_32:
        case AudioSample::s32:
        case AudioSample::float32:
            break;
    }
    return 4;
}

int64_t audio_queue_frames(const AudioFormat& format) {
    const int64_t period = std::max<int64_t>(format.period_frames, 1);
    const int64_t buffer = std::max<int64_t>(format.buffer_frames, period);
    const int64_t queue = std::max(period + period / 4, buffer - period);
    // The cap leaves half a period free. Period 1024, buffer 2048: max(1280, 1024) = 1280, under
    // the cap of 1536. With a buffer of 1024 the cap gives 512.
    return std::max<int64_t>(1, std::min(queue, buffer - period / 2));
}

// The initialisers build on one another, so the members' declaration order matters.
AudioFrames::AudioFrames(const AudioFormat& format)
    : format_(format),
      sample_bytes_(audio_sample_bytes(format.sample)),
      frame_bytes_(sample_bytes_ * format.channels),
      bytes_(std::make_unique<uint8_t[]>(CAPACITY * frame_bytes_)) {}

// Code 0 to 255 spans the full scale, code 128 is 0.
void AudioFrames::append(int32_t level) {
    // Nothing is checked here: the caller must not append once full() is true.
    uint8_t* frame = bytes_.get() + count_ * frame_bytes_;
    put_sample(frame, format_.sample, int64_t{level} - MID_LEVEL);
    for (uint32_t channel = 1; channel < format_.channels; ++channel) {
        std::memcpy(frame + channel * sample_bytes_, frame, sample_bytes_);
    }
    ++count_;
}

void AudioFrames::append_silence(size_t count) {
    count = std::min(count, CAPACITY - count_);
    std::memset(bytes_.get() + count_ * frame_bytes_, 0, count * frame_bytes_);
    count_ += count;
}

void AudioFrames::consume(size_t sent) {
    sent = std::min(sent, count_);
    // The ranges may overlap after a partial write, which memcpy would not allow.
    std::memmove(bytes_.get(), bytes_.get() + sent * frame_bytes_, (count_ - sent) * frame_bytes_);
    count_ -= sent;
}
