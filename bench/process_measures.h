// What the CPU sections measure the process with, and the sound card they
// measure it on.
#pragma once

// User and system time of the whole process (every thread), in seconds.
double process_cpu_seconds();

// ALSA's null PCM under the name lptgen_bench: a sound card that takes every
// frame at once, so the figures are the program's own.
void use_null_sound_card();
