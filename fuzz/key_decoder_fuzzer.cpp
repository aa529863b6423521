// The terminal key decoder fed arbitrary bytes in arbitrary pieces. Pieces that
// arrive within the escape wait must decode exactly as the whole stream at once;
// pieces far apart may end sequences early, but never crash or emit nonsense.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/key_decoder.h"
#include "fuzz/fuzz_checks.h"

using fuzz::check;

namespace {

// Sequences a terminal description might give, so that lookup runs too.
constexpr KeySequence description_sequences[] = {
    {"\x1bOP", {0, 59}},
    {"\x1b[21~", {0, 68}},
    {"\x1b[[A", {0, 59}},
    {"\x1b"
     "x",
     {0, 45}},
    {"\x1b[1;5P", {0, 94}},
};

struct Piece {
    std::vector<uint8_t> bytes;
    int64_t gap_ms;  // before the piece arrives
};

// What every decoded key and the decoder's state must satisfy.
void check_keys(const DecodedKeys& keys, const KeyDecoder& decoder, int64_t now_ms) {
    check(keys.count >= 0 && keys.count <= 2);  // one byte finishes at most two keys
    for (int i = 0; i < keys.count; ++i) {
        check(keys.keys[i].character != 0 || keys.keys[i].scan_code != 0);
    }
    check(decoder.pending_length >= 0 && decoder.pending_length <= KEY_DECODER_PENDING);
    const int wait = key_decoder_wait_ms(decoder, now_ms);
    check(wait >= -1 && wait <= ESC_WAIT_MS);
    check((wait == -1) == (decoder.pending_length == 0));
}

void set_up(KeyDecoder& decoder, bool utf8, int description_count) {
    reset_key_decoder(decoder, utf8);
    decoder.suspend_byte = 0x1A;  // Ctrl-Z, as the terminal's modes usually have it
    for (int i = 0; i < description_count; ++i) {
        add_key_sequence(decoder, description_sequences[i].bytes, description_sequences[i].key);
    }
}

// Feeds the pieces and returns every key, settling the last wait at the end.
std::vector<PcKey> decode(const std::vector<Piece>& pieces, bool utf8, int description_count) {
    KeyDecoder decoder;
    set_up(decoder, utf8, description_count);
    std::vector<PcKey> keys;
    int64_t now_ms = 1000;
    auto collect = [&](const DecodedKeys& out) {
        check_keys(out, decoder, now_ms);
        keys.insert(keys.end(), out.keys, out.keys + out.count);
    };
    for (const Piece& piece : pieces) {
        now_ms += piece.gap_ms;
        DecodedKeys out{};
        decode_key_timeout(decoder, now_ms, out);
        collect(out);
        for (uint8_t byte : piece.bytes) {
            out = DecodedKeys{};
            decode_key_byte(decoder, byte, now_ms, out);
            collect(out);
        }
    }
    DecodedKeys out{};
    now_ms += ESC_WAIT_MS;
    decode_key_timeout(decoder, now_ms, out);
    collect(out);
    check(decoder.pending_length == 0);
    return keys;
}

bool same_keys(const std::vector<PcKey>& a, const std::vector<PcKey>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].character != b[i].character || a[i].scan_code != b[i].scan_code) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool utf8 = input.ConsumeBool();
    const bool far_apart = input.ConsumeBool();
    const int description_count = input.ConsumeIntegralInRange<int>(
        0, sizeof description_sequences / sizeof description_sequences[0]);
    std::vector<Piece> pieces;
    std::vector<Piece> whole(1, Piece{{}, 0});
    int64_t quiet_ms = 0;  // since the last byte: below the escape wait unless far apart
    while (input.remaining_bytes() > 0) {
        const int64_t gap_ms =
            far_apart ? input.ConsumeIntegralInRange<int64_t>(0, 200)
                      : input.ConsumeIntegralInRange<int64_t>(0, ESC_WAIT_MS - 1 - quiet_ms);
        const auto length = input.ConsumeIntegralInRange<size_t>(0, 40);
        pieces.push_back(Piece{input.ConsumeBytes<uint8_t>(length), gap_ms});
        quiet_ms = pieces.back().bytes.empty() ? quiet_ms + gap_ms : 0;
        whole[0].bytes.insert(whole[0].bytes.end(), pieces.back().bytes.begin(),
                              pieces.back().bytes.end());
    }
    const std::vector<PcKey> split_keys = decode(pieces, utf8, description_count);
    if (!far_apart) {
        check(same_keys(split_keys, decode(whole, utf8, description_count)));
    }
    return 0;
}
