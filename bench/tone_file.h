// A tone as the ordinary players play it: a WAV file for the bench's
// players section, apart from the recorder's own RIFF (8-bit or float only).
#pragma once

#include <string>

// A mono 16-bit sine at half of full scale, 60 s at 48 kHz: long enough for every window.
void write_tone_wav(const std::string& path, int hz);
