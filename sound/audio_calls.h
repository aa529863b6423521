// The sound card as the audio device sees it: the sample formats it may take
// and the sound library's calls, behind a seam so that tests stand in for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint32_t AUDIO_MAX_CHANNELS = 32;

// How the device takes its samples: every channel carries the same signal.
enum class AudioSample : uint8_t { s16, s24_in_32, s24_packed, s32, float32 };

struct AudioFormat {
    uint32_t rate;
    uint32_t channels;
    AudioSample sample;
    uint32_t buffer_frames;  // the device's whole buffer
    uint32_t period_frames;
};

// Bytes of one sample of one channel.
size_t audio_sample_bytes(AudioSample sample);

// The sound-card calls the device makes, so that tests can stand in for them.
// Errors are minus an errno value, as the sound library gives them.
struct AudioCalls {
    // Opens the PCM, mono or its fewest channels, at the rate nearest `rate`,
    // the buffer about buffer_ms long; the stream starts once start_frames are
    // in. On failure sets reason (the library's words) and returns the error.
    int (*open_pcm)(const char* name, uint32_t rate, uint32_t buffer_ms, uint32_t start_ms,
                    void** pcm, AudioFormat* format, std::string* reason);
    // Never waits: -EAGAIN when the card has no room.
    long (*write_frames)(void* pcm, const void* frames, unsigned long count);
    int (*delay_frames)(void* pcm, long* delay);  // queued frames not yet played
    int (*recover)(void* pcm, int error);         // after an underrun or a suspend
    // Holds the stream where it is (true) or plays on; -ENOSYS where the
    // device cannot.
    int (*pause)(void* pcm, bool paused);
    void (*close_pcm)(void* pcm, bool played_out);  // drops what is left
    const char* (*error_text)(int error);
};

extern const AudioCalls alsa_audio_calls;
