// The RIFF encoding of a recording: a mono WAV header, 8-bit unsigned PCM or
// 32-bit float, and the cue and label chunks that mark where each run started
// and stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/setting_parsers.h"

inline constexpr uint32_t WAV_HEADER_BYTES = 44;
// A float file's fmt chunk carries its extension's size, and a fact chunk
// (the sample count) follows it, as a format other than PCM must have.
inline constexpr uint32_t WAV_FLOAT_HEADER_BYTES = 58;
// Cue points beyond these are not kept: the markers stay a small part of the file.
inline constexpr size_t WAV_MAX_CUES = 10000;
inline constexpr size_t WAV_MAX_LABEL_BYTES = 63;
inline constexpr uint64_t WAV_CUE_POINT_BYTES = 24;
inline constexpr uint64_t WAV_MAX_TRAILER_BYTES = 1 + 12 + WAV_MAX_CUES * WAV_CUE_POINT_BYTES + 12 +
                                                  WAV_MAX_CUES * (12 + WAV_MAX_LABEL_BYTES + 1);
// The RIFF size, header - 8 + data + pad + markers, must fit 32 bits; whole
// samples of either format.
inline constexpr uint64_t WAV_MAX_DATA_BYTES =
    (0xFFFFFFFFull - WAV_FLOAT_HEADER_BYTES - WAV_MAX_TRAILER_BYTES) & ~uint64_t{3};

struct CuePoint {
    uint32_t position;  // sample number
    std::string label;
};

uint32_t wav_header_bytes(WavFormat format);
uint32_t wav_sample_bytes(WavFormat format);

// The header, wav_header_bytes long. after_data: the bytes after the data
// chunk that the RIFF chunk counts (the pad byte, the markers).
void fill_wav_header(uint8_t* header, WavFormat format, uint32_t rate, uint32_t data_bytes,
                     uint32_t after_data);

// A cue chunk with one point a marker, and a LIST/adtl chunk with its labels.
std::vector<uint8_t> wav_marker_chunks(const std::vector<CuePoint>& cues);
