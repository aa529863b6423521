// Turns the bytes a terminal sends into the PC keyboard's codes: a character,
// or 0 and a scan code for a key with no character. A pure function of the
// bytes and of the time they arrive, so it can be driven from a table.
#pragma once

#include <cstdint>

struct PcKey {
    uint8_t character;  // 0 for an extended key
    uint8_t scan_code;  // meaningful for an extended key
};

// A sequence the terminal's own description gives for a key; looked up first.
struct KeySequence {
    char bytes[16];  // NUL-terminated
    PcKey key;
};

inline constexpr int KEY_DECODER_MAX_SEQUENCES = 24;
inline constexpr int KEY_DECODER_PENDING = 32;
// How long a lone ESC (or an unfinished sequence) waits for the rest.
inline constexpr int64_t ESC_WAIT_MS = 50;

struct KeyDecoder {
    bool utf8;  // multi-byte characters are UTF-8; else a high byte is 8-bit meta
    // The terminal's suspend character (Ctrl-Z), read as a key of the program's
    // own so that the terminal is given back before the job stops; 0: none.
    uint8_t suspend_byte;
    KeySequence sequences[KEY_DECODER_MAX_SEQUENCES];
    int sequence_count;
    uint8_t pending[KEY_DECODER_PENDING];
    int pending_length;
    int utf8_expected;  // length of the UTF-8 character being read, 0 if none
    bool utf8_discard;  // the character after an ESC: dropped with it
    bool overflowed;    // an over-long sequence: dropped when it ends
    int64_t last_byte_ms;
};

// Decoded keys of one call: a byte finishes at most two keys.
struct DecodedKeys {
    PcKey keys[4];
    int count;
    bool suspend;  // the suspend character came: the job is to stop after the keys
};

// No suspend character until one is set.
void reset_key_decoder(KeyDecoder& decoder, bool utf8);

// Adds a sequence from the terminal's description; ignored when the table is full.
void add_key_sequence(KeyDecoder& decoder, const char* bytes, PcKey key);

// One byte arriving at now_ms. A wait that ran out before it is settled first.
void decode_key_byte(KeyDecoder& decoder, uint8_t byte, int64_t now_ms, DecodedKeys& out);

// Time passing: a lone ESC that has waited ESC_WAIT_MS becomes Esc, an
// unfinished sequence is dropped.
void decode_key_timeout(KeyDecoder& decoder, int64_t now_ms, DecodedKeys& out);

// Milliseconds until decode_key_timeout has work, or -1 when nothing waits.
int key_decoder_wait_ms(const KeyDecoder& decoder, int64_t now_ms);
