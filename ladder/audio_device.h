// audio / audio:NAME, the virtual ladder played live: the sample loop only
// stamps its writes, on the signal clock the device gives; a thread of the
// device renders them band-limited at their exact times and keeps the sound
// card's queue at a fixed latency, so the card's own clock paces the sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PortDevice;
struct PortFailureCalls;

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
    int (*delay_frames)(void* pcm, long* delay);    // queued frames not yet played
    int (*recover)(void* pcm, int error);           // after an underrun or a suspend
    void (*close_pcm)(void* pcm, bool played_out);  // drops what is left
    const char* (*error_text)(int error);
};

extern const AudioCalls alsa_audio_calls;

// Opens NAME ("default" for plain audio) and starts playing the held level
// (the mid code, silence, until the first write). Null and error set when the
// device cannot be opened, takes none of the formats offered, or refuses the
// first sound (a sink that cannot be created).
const PortDevice* open_audio_device(const std::string& name, uint32_t rate, const AudioCalls& calls,
                                    const PortFailureCalls& failure, std::string& error);

struct AudioDeviceReport {
    std::string name;
    uint32_t asked_rate;
    uint32_t rate;           // what the device plays at
    uint64_t underruns;      // the queue ran dry (a stall); recovered each time, nothing queued
    uint64_t writes_lost;    // the thread fell behind and stamps were dropped
    uint64_t writes_late;    // stamps that came after their frames were sent
    std::string play_error;  // the device failed (gone); empty if not
};

// What the last audio device did; valid after it was closed.
AudioDeviceReport audio_device_report();
