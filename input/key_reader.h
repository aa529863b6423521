// Reading and normalising keys.
#pragma once

#include <cstdint>

inline constexpr uint8_t KEY_NONE = 0;
inline constexpr uint8_t KEY_F1 = 129;
inline constexpr uint8_t KEY_F10 = 138;

// At most one key, never waiting; keys typed after it are discarded.
uint8_t read_key();
