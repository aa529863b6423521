// A recording read chunk by chunk, as a strict reader would: the RIFF size is
// the file's, the chunks tile it exactly, and the cue points with their labels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

struct WavCue {
    uint32_t position;
    std::string label;
};

struct WavChunks {
    bool well_formed = false;      // RIFF/WAVE, fmt then data, chunks exactly to the end
    std::string problem;           // why not
    std::vector<std::string> ids;  // the chunks in file order
    uint32_t rate = 0;
    bool unsigned_8_bit_mono = false;  // PCM, one channel, 8 bits a sample
    bool float_mono = false;           // IEEE float, one channel, 32 bits a sample
    uint32_t fact_samples = 0;         // what a fact chunk counts
    std::vector<uint8_t> samples;      // the data chunk's bytes
    std::vector<WavCue> cues;          // in the cue chunk's order

    // The data as float samples (a float_mono file's).
    std::vector<float> floats() const {
        std::vector<float> values(samples.size() / 4);
        std::memcpy(values.data(), samples.data(), values.size() * 4);
        return values;
    }
};

inline uint32_t wav_le(const std::vector<uint8_t>& bytes, size_t at, int size = 4) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + static_cast<size_t>(i)];
    }
    return value;
}

// The labels of a LIST/adtl chunk, by cue point id.
inline void read_labels(const std::vector<uint8_t>& bytes, size_t at, size_t end,
                        std::map<uint32_t, std::string>& labels) {
    for (at += 4; at + 12 <= end;) {
        const uint32_t size = wav_le(bytes, at + 4);
        if (std::memcmp(&bytes[at], "labl", 4) == 0 && size >= 5 && at + 8 + size <= end) {
            labels[wav_le(bytes, at + 8)] =
                std::string(reinterpret_cast<const char*>(&bytes[at + 12]));
        }
        at += 8 + size + (size & 1);
    }
}

inline void read_cues(const std::vector<uint8_t>& bytes, size_t at, uint32_t size,
                      std::vector<std::pair<uint32_t, uint32_t>>& points) {
    const uint32_t count = wav_le(bytes, at);
    for (uint32_t k = 0; k < count && 4 + (k + 1) * 24 <= size; ++k) {
        const size_t point = at + 4 + k * 24;
        points.push_back({wav_le(bytes, point), wav_le(bytes, point + 20)});
    }
}

// The whole file in one read: a character at a time is slow enough in a
// sanitised build that polling a recording of megabytes falls behind it.
inline std::vector<uint8_t> wav_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

inline WavChunks read_wav_chunks(const std::string& path) {
    const std::vector<uint8_t> bytes = wav_file_bytes(path);
    WavChunks wav;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(&bytes[8], "WAVE", 4) != 0) {
        wav.problem = "no RIFF/WAVE header";
        return wav;
    }
    if (wav_le(bytes, 4) + 8ull != bytes.size()) {
        wav.problem = "RIFF size " + std::to_string(wav_le(bytes, 4)) + ", file " +
                      std::to_string(bytes.size());
        return wav;
    }
    std::vector<std::pair<uint32_t, uint32_t>> points;  // id, position
    std::map<uint32_t, std::string> labels;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id(reinterpret_cast<const char*>(&bytes[at]), 4);
        const uint32_t size = wav_le(bytes, at + 4);
        if (at + 8 + size > bytes.size()) {
            wav.problem = "chunk " + id + " runs past the end";
            return wav;
        }
        wav.ids.push_back(id);
        if (id == "fmt ") {
            wav.rate = wav_le(bytes, at + 12);
            const uint32_t format = wav_le(bytes, at + 8, 2);
            const bool mono = size >= 16 && wav_le(bytes, at + 10, 2) == 1;
            const uint32_t bits = wav_le(bytes, at + 22, 2);
            wav.unsigned_8_bit_mono = mono && format == 1 && bits == 8;
            // A format other than PCM says its extension's size, here none.
            wav.float_mono =
                mono && format == 3 && bits == 32 && size == 18 && wav_le(bytes, at + 24, 2) == 0;
        } else if (id == "fact" && size >= 4) {
            wav.fact_samples = wav_le(bytes, at + 8);
        } else if (id == "data") {
            wav.samples.assign(bytes.begin() + static_cast<long>(at + 8),
                               bytes.begin() + static_cast<long>(at + 8 + size));
        } else if (id == "cue ") {
            read_cues(bytes, at + 8, size, points);
        } else if (id == "LIST" && size >= 4 && std::memcmp(&bytes[at + 8], "adtl", 4) == 0) {
            read_labels(bytes, at + 8, at + 8 + size, labels);
        }
        at += 8 + size + (size & 1);
    }
    // A float file's fact chunk comes between fmt and data.
    const size_t data_at = wav.ids.size() > 1 && wav.ids[1] == "fact" ? 2 : 1;
    if (at != bytes.size() || wav.ids.size() <= data_at || wav.ids[0] != "fmt " ||
        wav.ids[data_at] != "data" ||
        (data_at == 2 && wav.fact_samples != wav.samples.size() / 4)) {
        wav.problem = "chunks do not end with the file, or no fmt (fact) and data first";
        return wav;
    }
    for (const auto& [id, position] : points) {
        wav.cues.push_back({position, labels.count(id) != 0 ? labels[id] : "?"});
    }
    wav.well_formed = true;
    return wav;
}

// A recording still being written: the samples its header counts so far. The
// writer updates the data and the header one after the other, so a strict read
// can catch them apart at any moment; this reads only what the header counts.
inline std::vector<uint8_t> samples_so_far(const std::string& path) {
    const std::vector<uint8_t> bytes = wav_file_bytes(path);
    if (bytes.size() < 20 || std::memcmp(&bytes[12], "fmt ", 4) != 0) {
        return {};
    }
    size_t data = 20 + wav_le(bytes, 16);
    if (data + 12 <= bytes.size() && std::memcmp(&bytes[data], "fact", 4) == 0) {
        data += 8 + wav_le(bytes, data + 4);
    }
    if (data + 8 > bytes.size() || std::memcmp(&bytes[data], "data", 4) != 0) {
        return {};
    }
    const size_t end = std::min<size_t>(bytes.size(), data + 8 + wav_le(bytes, data + 4));
    return {bytes.begin() + static_cast<long>(data + 8), bytes.begin() + static_cast<long>(end)};
}
