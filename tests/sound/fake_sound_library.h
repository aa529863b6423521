// The sound library in memory, for the lines about sound devices and servers:
// the PCMs it lists, each PCM's plugin, and what opening `default` gives.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sound/sound_server.h"

namespace sound_test {

struct FakeLibrary {
    std::vector<SoundPcm> pcms;
    std::map<std::string, std::string> plugins;  // name to plugin type ("file": through it)
    int open_status = 0;
    std::string open_reason;
    int opens = 0;  // how often a PCM was opened
};

inline FakeLibrary library;

inline const SoundLibraryCalls fake_library_calls = {
    [] { return library.pcms; },
    [](const char* name) {
        const auto found = library.plugins.find(name);
        return found != library.plugins.end() ? found->second : std::string();
    },
    [](const char*, std::string* reason) {
        ++library.opens;
        *reason = library.open_reason;
        return library.open_status;
    },
    [](int error) -> const char* { return std::strerror(-error); },
    [](const char* name) {
        const auto found = library.plugins.find(name);
        return found != library.plugins.end() && found->second == "file";
    },
};

// A PipeWire desktop as Debian's pipewire-alsa configures it.
inline FakeLibrary pipewire_desktop() {
    return {{{"null", "Discard all samples (playback) or generate zero samples (capture)"},
             {"pipewire", "PipeWire Sound Server"},
             {"default", "Default ALSA Output (currently PipeWire Media Server)"}},
            {{"default", "pipewire"}, {"pipewire", "pipewire"}},
            0,
            "",
            0};
}

// Installs the fake for a test's life, ALSA's again after it.
struct InstalledFakeLibrary {
    explicit InstalledFakeLibrary(FakeLibrary contents) {
        library = std::move(contents);
        set_sound_library(fake_library_calls);
    }
    ~InstalledFakeLibrary() { set_sound_library(alsa_sound_library); }
    InstalledFakeLibrary(const InstalledFakeLibrary&) = delete;
    InstalledFakeLibrary& operator=(const InstalledFakeLibrary&) = delete;
};

}  // namespace sound_test
