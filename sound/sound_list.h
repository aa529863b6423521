// The sound devices part of lptgen --ports: the PCMs ALSA offers for playing,
// with their descriptions and the setting that chooses each, where `default`
// goes, and whether the sound server behind it answers.
#pragma once

#include <string>
#include <vector>

#include "sound/sound_server.h"

struct SoundDevices {
    std::vector<SoundPcm> pcms;
    SoundRoute default_route;
    int default_open;           // 0: default opened; else minus an errno value
    std::string default_words;  // the library's words when it did not open
    bool default_through_file;  // default goes through the file plugin: not opened
};

// Read through the library in use; `default` is opened once and closed, unless
// it goes through the file plugin, which nothing here opens.
SoundDevices read_sound_devices();

// Whether ALSA offers a device to play on: any but the null one, which
// discards what it is given.
bool sound_device_offered(const std::vector<SoundPcm>& pcms);

// The section, lines ending in newlines; its first line is always the same.
std::string sound_list_text(const SoundDevices& devices);
