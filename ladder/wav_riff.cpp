/*
 * Builds in memory the bytes that surround a recording's samples: the header in front and the
 * marker chunks behind. It does no I/O and keeps no state, so the caller writes the bytes and may
 * build them again whenever sizes or cues change. The two parts must agree: the header's
 * after_data has to equal the pad byte plus the marker bytes actually written, or the RIFF size no
 * longer matches the file.
 */
#include "ladder/wav_riff.h"

#include <cstring>

namespace {

// Shifting gives the lowest byte first on any host: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
// Bytes of value above the given width are dropped.
void put_le(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Byte by byte: g++ 12 at -O3 takes a range insert into an empty vector for an
// overflow (a false -Wstringop-overflow).
void append_bytes(std::vector<uint8_t>& bytes, const uint8_t* from, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(from[i]);
    }
}

// The size counts only the body that follows these 8 bytes, without any pad byte.
void append_chunk(std::vector<uint8_t>& bytes, const char* id, uint32_t size) {
    uint8_t head[8];
    std::memcpy(head, id, 4);
    put_le(head + 4, size, 4);
    append_bytes(bytes, head, sizeof head);
}

void append_le(std::vector<uint8_t>& bytes, uint32_t value) {
    uint8_t word[4];
    put_le(word, value, 4);
    append_bytes(bytes, word, sizeof word);
}

void append_cue_points(std::vector<uint8_t>& bytes, const std::vector<CuePoint>& cues) {
    const auto count = static_cast<uint32_t>(cues.size());
    append_chunk(bytes, "cue ", 4 + count * static_cast<uint32_t>(WAV_CUE_POINT_BYTES));
    append_le(bytes, count);
    // Ids count from 1 in list order; append_labels numbers the same way, which ties each label to
    // its point.
    for (uint32_t id = 1; id <= count; ++id) {
        const uint32_t position = cues[id - 1].position;
        for (const uint32_t field : {id, position}) {
            append_le(bytes, field);
        }
        bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
        for (const uint32_t field : {0u, 0u, position}) {  // chunk start, block start, offset
            append_le(bytes, field);
        }
    }
}

void append_labels(std::vector<uint8_t>& bytes, const std::vector<CuePoint>& cues) {
    const size_t list_at = bytes.size();
    // The size is not known until the labels are appended, so 0 holds its place.
    append_chunk(bytes, "LIST", 0);
    bytes.insert(bytes.end(), {'a', 'd', 't', 'l'});
    for (uint32_t id = 1; id <= cues.size(); ++id) {
        const std::string& label = cues[id - 1].label;
        // Id, text and closing zero, but not the pad: "stop" gives 9, and the chunk takes 18 bytes
        // with head and pad.
        append_chunk(bytes, "labl", static_cast<uint32_t>(4 + label.size() + 1));
        append_le(bytes, id);
        bytes.insert(bytes.end(), label.begin(), label.end());
        bytes.push_back(0);
        if ((label.size() + 1) % 2 != 0) {
            bytes.push_back(0);  // chunks start on even offsets
        }
    }
    // Found by offset, as growth may have moved the buffer. A single "stop" label gives 4 + 18 =
    // 22.
    put_le(bytes.data() + list_at + 4, static_cast<uint32_t>(bytes.size() - list_at - 8), 4);
}

}  // namespace

uint32_t wav_header_bytes(WavFormat format) {
    return format == WavFormat::band_limited_float ? WAV_FLOAT_HEADER_BYTES : WAV_HEADER_BYTES;
}

uint32_t wav_sample_bytes(WavFormat format) {
    return format == WavFormat::band_limited_float ? 4 : 1;
}

void fill_wav_header(uint8_t* header, WavFormat format, uint32_t rate, uint32_t data_bytes,
                     uint32_t after_data) {
    const bool is_float = format == WavFormat::band_limited_float;
    const uint32_t header_bytes = wav_header_bytes(format);
    const uint32_t sample_bytes = wav_sample_bytes(format);
    std::memcpy(header, "RIFF", 4);
    // Everything after these first 8 bytes: three 8-bit samples and their pad give 36 + 3 + 1 =
    // 40.
    put_le(header + 4, header_bytes - 8 + data_bytes + after_data, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_le(header + 16, is_float ? 18 : 16, 4);   // fmt chunk size
    put_le(header + 20, is_float ? 3 : 1, 2);     // IEEE float or PCM
    put_le(header + 22, 1, 2);                    // mono
    put_le(header + 24, rate, 4);                 // sample rate
    put_le(header + 28, rate * sample_bytes, 4);  // bytes a second
    put_le(header + 32, sample_bytes, 2);         // block align
    put_le(header + 34, 8 * sample_bytes, 2);     // bits a sample
    uint8_t* data = header + 36;
    if (is_float) {
        put_le(header + 36, 0, 2);  // no extension
        std::memcpy(header + 38, "fact", 4);
        put_le(header + 42, 4, 4);
        put_le(header + 46, data_bytes / sample_bytes, 4);  // samples
        data = header + 50;
    }
    std::memcpy(data, "data", 4);
    put_le(data + 4, data_bytes, 4);
}

// The length is always even. An empty list still yields 24 bytes of empty chunks, so write_trailer
// calls this only when there are cues.
std::vector<uint8_t> wav_marker_chunks(const std::vector<CuePoint>& cues) {
    std::vector<uint8_t> bytes;
    append_cue_points(bytes, cues);
    append_labels(bytes, cues);
    return bytes;
}
