/*
 * Writes a WAV in one pass: a 44-byte header whose sizes are worked out beforehand, then each
 * sample computed as it goes out.
 */
#include "bench/tone_file.h"

#include <cmath>
#include <cstdint>
#include <fstream>

namespace {

constexpr uint32_t WAV_RATE = 48000;
constexpr int WAV_SECONDS = 60;

}  // namespace

void write_tone_wav(const std::string& path, int hz) {
    const uint32_t frames = WAV_RATE * WAV_SECONDS;
    const uint32_t bytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 of header less 8 is 36.
    u32(36 + bytes);
    out << "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(WAV_RATE);
    u32(WAV_RATE * 2);
    u16(2);
    u16(16);
    out << "data";
    u32(bytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const double phase = 2 * 3.14159265358979 * hz * static_cast<double>(i) / WAV_RATE;
        // Peaks at 16384 of 32767; the cast to unsigned keeps the bits.
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(16384 * std::sin(phase)))));
    }
}
