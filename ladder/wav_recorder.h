// wav:PATH, the virtual ladder: the ladder's voltage over time, recorded as a
// mono WAV file, the staircase in 8 bits or band-limited in 32-bit float. The
// sample loop only stamps its writes; a writer thread turns the stamps into
// the file.
#pragma once

#include <cstdint>
#include <string>

#include "ladder/wav_riff.h"
#include "ports/port_device.h"
#include "settings/setting_parsers.h"

struct PortFailureCalls;

// What a recording is opened with.
struct WavRecording {
    uint32_t rate;
    WavFormat format;
    // Its data's size limit: the format's own, unless a test sets a small one
    // to reach it in a moment.
    uint64_t data_limit = WAV_MAX_DATA_BYTES;
};

// Creates (or empties) the file with a valid empty header and starts recording;
// its first sample is the first write. Only a regular file or /dev/null is taken, never through a
// link of its own name: anything else (a link, a FIFO, a directory, a device, a
// socket) is refused at once, without blocking and without touching it. Null
// and error set if it cannot be written (why, after the path the setting
// shows); a file refused is left as it was.
OwnedPortDevice open_wav_recorder(const std::string& path, const WavRecording& recording,
                                  const PortFailureCalls& failure, std::string& error);

struct WavRecorderReport {
    uint64_t samples_written;
    uint64_t samples_lost;    // the writer fell behind and stamps were dropped
    bool truncated;           // the WAV size limit was reached; recording stopped there
    std::string write_error;  // the file could not be written; empty if none
};

// What the recording did, kept by its device once it is closed (empty before).
WavRecorderReport wav_recorder_report(const PortDevice& closed);

// Whether the device's recording stopped at the WAV size limit (any thread,
// under the platform's gate against the close); false once it is closed.
bool wav_recording_full(const PortDevice& device);
