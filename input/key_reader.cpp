#include "input/key_reader.h"

#include "console/keyboard.h"

namespace {

inline constexpr uint8_t ESC_CHARACTER = 27;
inline constexpr uint8_t F1_SCAN_CODE = 59;
inline constexpr uint8_t F10_SCAN_CODE = 68;

// The code of an extended key from its scan code.
uint8_t extended_key_code(uint8_t scan_code) {
    if (scan_code >= F1_SCAN_CODE && scan_code <= F10_SCAN_CODE) {
        return static_cast<uint8_t>(scan_code + (KEY_F1 - F1_SCAN_CODE));
    }
    return scan_code;
}

}  // namespace

// Raw code by raw code, so both halves of a waiting extended key go too.
void discard_type_ahead() {
    while (key_available()) {
        read_raw_key();
    }
}

TakenKey take_key() {
    if (!key_available()) {
        return {KEY_NONE, false};
    }
    const uint8_t raw = read_raw_key();
    if (raw == ESC_CHARACTER) {
        return {KEY_F10, false};
    }
    if (raw == EXTENDED_KEY_PREFIX) {
        return {extended_key_code(read_raw_key()), true};
    }
    return {raw, false};
}

// With no key, nothing is discarded: a key that comes meanwhile is the next one.
uint8_t read_key() {
    if (!key_available()) {
        return KEY_NONE;
    }
    const uint8_t key = take_key().code;
    discard_type_ahead();
    return key;
}
