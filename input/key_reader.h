// Reading and normalising keys.
#pragma once

#include <cstdint>

inline constexpr uint8_t KEY_NONE = 0;
inline constexpr uint8_t KEY_F1 = 129;
inline constexpr uint8_t KEY_F10 = 138;

// The first code of an extended key; its scan code follows (45: Alt-X).
inline constexpr uint8_t EXTENDED_KEY_PREFIX = 0;
inline constexpr uint8_t ALT_X_SCAN_CODE = 45;

// At most one key, never waiting; keys typed after it are discarded.
uint8_t read_key();

// A key as read_key normalises it, and whether it came as an extended key (0,
// then its scan code): Alt-C reads as ".", but no one typed that character.
struct TakenKey {
    uint8_t code;
    bool extended;
};

// As read_key, but what was typed after the key is left waiting, for a typed
// entry that takes characters one a pass; discard_type_ahead drops it as
// read_key does, and only after a key was taken (a key that comes after
// take_key found none is a new one).
TakenKey take_key();
void discard_type_ahead();
