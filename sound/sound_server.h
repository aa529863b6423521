// The sound library as the lines about the sound card ask it: the PCMs it
// offers for playing, the plugin a PCM name resolves to, and whether a PCM
// opens. From that, whether a device that will not open means that no sound
// server answers, and that said in the program's words with what to do.
// The library is behind SoundLibraryCalls, so that tests stand in for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SoundPcm {
    std::string name;           // as the library's name hints give it, unchecked
    std::string description;    // its DESC, lines and all, unchecked
    bool through_file = false;  // it goes through the file plugin: refused
};

struct SoundLibraryCalls {
    // The "pcm" name hints whose IOID is none or Output, in the library's order.
    std::vector<SoundPcm> (*playback_pcms)();
    // The plugin type pcm.NAME resolves to ("pipewire", "pulse", "hw"); empty
    // where it resolves to none (a card that is not there).
    std::string (*plugin_type)(const char* name);
    // Opens NAME for playing and closes it at once: 0, or minus an errno value
    // with the library's own words in reason.
    int (*try_open)(const char* name, std::string* reason);
    const char* (*error_text)(int error);
    // Whether pcm.NAME, or a PCM it plays through, is the file plugin, which
    // writes a file or runs a command the name or the configuration gives:
    // found from the definitions alone, nothing opened.
    bool (*through_file_plugin)(const char* name);
};

extern const SoundLibraryCalls alsa_sound_library;

// Why NAME is not opened: it goes through the file plugin. Empty where it
// does not.
std::string file_plugin_refusal(const std::string& name);

// The library the lines ask: ALSA's until a test installs its own.
void set_sound_library(const SoundLibraryCalls& calls);
const SoundLibraryCalls& sound_library();

enum class SoundServer : uint8_t { none, pipewire, pulseaudio };

// What is known of the way to the sound server behind a PCM.
struct SoundRoute {
    std::string plugin;     // the PCM's plugin type
    bool pulse_configured;  // pcm.pulse is the PulseAudio plugin: it is installed
    bool as_root;           // run by root or through sudo: no desktop user's session
};

// The route of NAME, through the library in use.
SoundRoute sound_route(const std::string& name);

// The server whose absence the library's failure means, or none: PipeWire's
// plugin says "Host is down"; PulseAudio's plugin, installed, makes itself
// the default only while its server runs, so without one the default falls
// back to a card, and on a PC without one it resolves to no plugin and
// "cannot find card" follows.
SoundServer silent_server(const SoundRoute& route, int error, const std::string& library_words);

// "no sound server answers (WORDS); " and what to do: start the server, or,
// as root, run as the desktop user.
std::string no_server_text(SoundServer server, const std::string& library_words, bool as_root);

// "PipeWire", "PulseAudio", or empty for none.
const char* sound_server_name(SoundServer server);
// The server a plugin type belongs to.
SoundServer server_of_plugin(const std::string& plugin);
