// audio / audio:NAME, the virtual ladder played live: the sample loop only
// stamps its writes, on the signal clock the device gives; a thread of the
// device renders them band-limited at their exact times and keeps the sound
// card's queue at a fixed latency, so the card's own clock paces the sound.
#pragma once

#include <cstdint>
#include <string>

#include "ports/port_device.h"
#include "sound/audio_calls.h"

struct PortFailureCalls;

// Opens NAME ("default" for plain audio) and starts playing silence until the
// first write. Null and error set when the device cannot be opened, takes none
// of the formats offered, refuses the first sound (a sink that cannot be
// created), or holds the opening for longer than a stalled card is given;
// error says why, after the name the setting that chose it shows.
OwnedPortDevice open_audio_device(const std::string& name, uint32_t rate, const AudioCalls& calls,
                                  const PortFailureCalls& failure, std::string& error);

struct AudioDeviceReport {
    std::string name;
    uint32_t asked_rate = 0;
    uint32_t rate = 0;         // what the device plays at
    uint64_t underruns = 0;    // the queue ran dry (a stall); recovered each time, nothing queued
    uint64_t writes_lost = 0;  // the thread fell behind and stamps were dropped
    uint64_t writes_late = 0;  // stamps that came after their frames were sent
    uint32_t stops = 0;        // the process stopped while a signal sounded
    int64_t stopped_ns = 0;    // the sound broke off for this long in them
    std::string play_error;    // the device failed (gone); empty if not
};

// What the card did, kept by its device once it is closed (empty before).
AudioDeviceReport audio_device_report(const PortDevice& closed);
