// The kinds of the virtual ladder: a recording and the sound card.
#pragma once

#include "ports/device_kind.h"

extern const DeviceKind wav_kind;    // wav:PATH
extern const DeviceKind audio_kind;  // audio, audio:NAME
