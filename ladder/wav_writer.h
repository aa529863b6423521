// The wav: device's writer, inside the device: the recording's record, shared by
// the device's calls on the sample loop's thread and the writer thread that turns
// its stamps into samples, appends them and keeps the header and markers true.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "ladder/stamped_ladder.h"
#include "ladder/virtual_ladder.h"
#include "ladder/wav_riff.h"

namespace wav_writing {

// 3.3 s of writes at the highest rate (320000 a second): the loop's lead and
// one cycle of the writer take 0.2 s of it.
constexpr size_t RING_CAPACITY_LOG2 = 20;
constexpr size_t CHUNK_BYTES = 65536;

struct Recorder {
    Recorder(uint32_t sample_rate, WavFormat wav_format)
        : ladder(RING_CAPACITY_LOG2),
          sampler(sample_rate, wav_format == WavFormat::band_limited_float
                                   ? SamplerInput::band_limited
                                   : SamplerInput::held),
          rate(sample_rate),
          format(wav_format),
          header_bytes(wav_header_bytes(wav_format)),
          sample_bytes(wav_sample_bytes(wav_format)) {}
    StampedLadder ladder;
    LadderSampler sampler;
    int fd = -1;
    std::string path;
    uint32_t rate;
    WavFormat format;
    uint32_t header_bytes;
    uint32_t sample_bytes;
    uint8_t chunk[CHUNK_BYTES];
    size_t chunk_used = 0;
    uint64_t data_bytes = 0;  // bytes in the file's data chunk
    uint64_t max_data_bytes = WAV_MAX_DATA_BYTES;
    bool truncated = false;
    std::atomic<bool> full{false};       // truncated, for the other threads
    void (*status_changed)() = nullptr;  // told once, when the recording stops at the limit
    bool header_failed = false;
    std::mutex label_mutex;
    std::deque<std::string> start_labels;  // under label_mutex: one per start mark in the ring
    // The writer thread's view of the runs.
    std::vector<CuePoint> cues;
    bool cues_changed = false;   // since the markers were last written
    uint64_t trailer_bytes = 0;  // after the data chunk and counted by the header: pad and markers
    bool start_pending = false;  // a start mark seen, its first write not yet
    std::string start_label;
    bool run_open = false;  // a run's first write seen, its stop not yet
    int64_t last_write_ns = 0;
};

// The header rewritten from the record (in place, even after a failed write).
void update_header(Recorder& rec);
// Whether the writer thread has failed: once it has, the file grows no more.
bool write_failed(Recorder& rec);
// The writer thread: renders the stamps as they come due until the device stops.
void writer_loop(Recorder& rec);

}  // namespace wav_writing
