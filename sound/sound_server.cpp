/*
 * Decides whether a PCM that would not open means that no sound server is running, and words what
 * to do about it. sound_route gathers the plugin type, whether pulse is configured and whether the
 * run is root's; silent_server weighs that route against the error; no_server_text turns the
 * server found into advice. The library is asked through one installed table of calls.
 */
#include "sound/sound_server.h"

#include <unistd.h>

#include <cerrno>

#include "common/printable_text.h"
#include "settings/environment.h"

namespace {

const SoundLibraryCalls* installed_library = &alsa_sound_library;

constexpr const char* START_PIPEWIRE = "systemctl --user start pipewire pipewire-pulse";
constexpr const char* START_PULSEAUDIO = "pulseaudio --start";

bool says(const std::string& text, const char* words) {
    return text.find(words) != std::string::npos;
}

// What a server's plugin gives when no server takes the connection.
bool unanswered(int error) {
    return error == -EHOSTDOWN || error == -ECONNREFUSED || error == -ENOENT;
}

}  // namespace

void set_sound_library(const SoundLibraryCalls& calls) {
    // Keeps the address, not a copy: the table must live as long as the library is asked through
    // it.
    installed_library = &calls;
}

const SoundLibraryCalls& sound_library() {
    return *installed_library;
}

// A device name from outside must not run a command or write where a link
// points: a file of the signal is what wav: makes, safely.
std::string file_plugin_refusal(const std::string& name) {
    if (!sound_library().through_file_plugin(name.c_str())) {
        return "";
    }
    return "the sound device \"" + printable_text(name) +
           "\" goes through ALSA's file plugin, which writes a file or runs a command: lptgen "
           "does not open it (a file of the signal is wav:PATH)";
}

SoundRoute sound_route(const std::string& name) {
    const SoundLibraryCalls& library = sound_library();
    // pcm.pulse is asked about whatever the name is: silent_server needs the answer when the name
    // itself resolves to no plugin.
    return {library.plugin_type(name.c_str()), library.plugin_type("pulse") == "pulse",
            geteuid() == 0 || environment_settings.through_sudo};
}

SoundServer server_of_plugin(const std::string& plugin) {
    if (plugin == "pipewire") {
        return SoundServer::pipewire;
    }
    return plugin == "pulse" ? SoundServer::pulseaudio : SoundServer::none;
}

SoundServer silent_server(const SoundRoute& route, int error, const std::string& library_words) {
    const SoundServer server = server_of_plugin(route.plugin);
    if (server != SoundServer::none) {
        // The plugin names the server, but only these errors blame it: "pipewire" with -EHOSTDOWN
        // gives pipewire, with -EBUSY none.
        return unanswered(error) ? server : SoundServer::none;
    }
    // A name of its own (hw:5) that finds no card is that card's absence.
    if (route.plugin.empty() && route.pulse_configured && says(library_words, "cannot find card")) {
        // Here the words decide and the error number is not looked at, since the failure comes
        // from the card lookup and not from a server's plugin.
        return SoundServer::pulseaudio;
    }
    return SoundServer::none;
}

const char* sound_server_name(SoundServer server) {
    switch (server) {
        case SoundServer::pipewire:
            return "PipeWire";
        case SoundServer::pulseaudio:
            return "PulseAudio";
        case SoundServer::none:
            break;
    }
    return "";
}

std::string no_server_text(SoundServer server, const std::string& library_words, bool as_root) {
    const std::string start = server == SoundServer::pulseaudio ? START_PULSEAUDIO : START_PIPEWIRE;
    const std::string head = "no sound server answers (" + library_words + "); ";
    if (as_root) {
        return head +
               "run as root or through sudo, lptgen cannot reach the desktop user's sound "
               "server: run it as the desktop user (and if " +
               sound_server_name(server) + " is not running there: " + start + ")";
    }
    return head + "start the desktop's sound server, " + sound_server_name(server) + ": " + start;
}
