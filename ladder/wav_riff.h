// The RIFF encoding of a recording: an 8-bit unsigned mono WAV header, and the
// cue and label chunks that mark where each run started and stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t WAV_HEADER_BYTES = 44;
// Cue points beyond these are not kept: the markers stay a small part of the file.
inline constexpr size_t WAV_MAX_CUES = 10000;
inline constexpr size_t WAV_MAX_LABEL_BYTES = 63;
inline constexpr uint64_t WAV_CUE_POINT_BYTES = 24;
inline constexpr uint64_t WAV_MAX_TRAILER_BYTES = 1 + 12 + WAV_MAX_CUES * WAV_CUE_POINT_BYTES + 12 +
                                                  WAV_MAX_CUES * (12 + WAV_MAX_LABEL_BYTES + 1);
// The RIFF size, 36 + data + pad + markers, must fit 32 bits.
inline constexpr uint64_t WAV_MAX_DATA_BYTES =
    0xFFFFFFFFull - WAV_HEADER_BYTES - WAV_MAX_TRAILER_BYTES;

struct CuePoint {
    uint32_t position;  // sample number
    std::string label;
};

// after_data: the bytes after the data chunk that the RIFF chunk counts (the
// pad byte, the markers).
void fill_wav_header(uint8_t* header, uint32_t rate, uint32_t data_bytes, uint32_t after_data);

// A cue chunk with one point a marker, and a LIST/adtl chunk with its labels.
std::vector<uint8_t> wav_marker_chunks(const std::vector<CuePoint>& cues);
