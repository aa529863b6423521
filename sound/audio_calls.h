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
    // The room the device gives is what its buffer has free. Not through
    // PulseAudio's plugin, whose room is what its server last asked for: its
    // queue is counted by the delay alone, as a sink's that keeps no buffer.
    bool room_is_free_buffer = true;
    // Whether the stream may pause while it holds only silence. Not through
    // PulseAudio's plugin: with the stream corked (or gone) the server's sink
    // takes on its longest latency (most of a second on a null sink), and a
    // stream that plays on or starts again meanwhile has its queue taken far
    // faster than it plays and runs dry, again and again. There the stream
    // goes on playing silence, cycle by cycle.
    bool may_pause = true;
};

// Bytes of one sample of one channel.
size_t audio_sample_bytes(AudioSample sample);

// The frames kept queued in the card, and those in before its stream starts:
// a period and a quarter, so that after each top-up less than a period of
// room is left and a waiter sleeps until the card has taken a period; at
// least all the buffer but a period, which PulseAudio's plugin prebuffers (a
// stream its server's start-up ran dry waits for that much again).
int64_t audio_queue_frames(const AudioFormat& format);

// The sound-card calls the device makes, so that tests can stand in for them.
// Errors are minus an errno value, as the sound library gives them.
struct AudioCalls {
    // Opens the PCM, mono or its fewest channels, at the rate nearest `rate`,
    // a period of about period_us (a power of two of frames), the buffer two
    // periods or the fewest the device takes; a waiter wakes once a period is
    // free, the stream starts once audio_queue_frames are in. On failure sets
    // reason (the library's words) and returns the error.
    int (*open_pcm)(const char* name, uint32_t rate, uint32_t period_us, void** pcm,
                    AudioFormat* format, std::string* reason);
    // Never waits: -EAGAIN when the card has no room.
    long (*write_frames)(void* pcm, const void* frames, unsigned long count);
    // The frames not yet played (a server's own latency included), and the
    // room free in the buffer.
    int (*delay_frames)(void* pcm, long* delay, long* room);
    // Sleeps until a period's room is free, at most timeout_ms: 1 when it is,
    // 0 when the time ran out, or an error. A sink that never paces is ready
    // at once.
    int (*wait_room)(void* pcm, int timeout_ms);
    int (*recover)(void* pcm, int error);  // after an underrun or a suspend
    // Holds the stream where it is (true) or plays on; -ENOSYS where the
    // device cannot.
    int (*pause)(void* pcm, bool paused);
    void (*close_pcm)(void* pcm, bool played_out);  // drops what is left
    const char* (*error_text)(int error);
};

extern const AudioCalls alsa_audio_calls;
