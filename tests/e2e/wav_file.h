// What a recording's header says against what its file holds.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct WavSizes {
    bool header_present;  // 44 bytes with RIFF, WAVE, fmt and data in place
    uint32_t riff_size;
    uint32_t data_size;
    uint64_t file_size;
};

inline uint32_t little_endian_32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

inline WavSizes read_wav_sizes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    WavSizes sizes{false, 0, 0, bytes.size()};
    if (bytes.size() >= 44) {
        const std::string text(bytes.begin(), bytes.begin() + 44);
        sizes.header_present = text.compare(0, 4, "RIFF") == 0 &&
                               text.compare(8, 8, "WAVEfmt ") == 0 &&
                               text.compare(36, 4, "data") == 0;
        sizes.riff_size = little_endian_32(bytes, 4);
        sizes.data_size = little_endian_32(bytes, 40);
    }
    return sizes;
}

inline uint64_t file_size(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// The header's sizes are exactly the file's: every sample it counts is there,
// and nothing is there that it does not count.
inline testing::AssertionResult wav_matches_file(const std::string& path) {
    const WavSizes sizes = read_wav_sizes(path);
    const uint64_t padded = sizes.data_size + (sizes.data_size & 1u);
    if (!sizes.header_present) {
        return testing::AssertionFailure() << path << ": no WAV header";
    }
    if (sizes.file_size != 44 + padded || sizes.riff_size != 36 + padded) {
        return testing::AssertionFailure()
               << path << ": header says data " << sizes.data_size << ", RIFF " << sizes.riff_size
               << "; the file has " << sizes.file_size << " bytes";
    }
    return testing::AssertionSuccess() << path << ": " << sizes.data_size << " samples";
}
