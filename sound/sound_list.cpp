/*
 * Gathers what the sound library says of its playback PCMs into one record, then turns that record
 * into the text of a list. Only default is tried by opening it; the others are just checked for
 * the file plugin. The text puts default first, with where it leads and whether it opened, then
 * gives each other PCM its setting to run with or the reason it is refused.
 */
#include "sound/sound_list.h"

#include <algorithm>

#include "common/printable_text.h"
#include "common/program_name.h"
#include "common/shell_word.h"

namespace {

constexpr const char* HEADING = "Sound devices ALSA offers for playing:\n";
constexpr const char* DEFAULT_PCM = "default";

// The description's lines on one line, made safe to show.
std::string description_text(const std::string& description) {
    // "Card\nFront" becomes "Card, Front"; the breaks are replaced before printable_text sees the
    // line.
    std::string line;
    for (const char c : description) {
        if (c == '\n') {
            line += ", ";
        } else {
            line += c;
        }
    }
    return printable_text(line);
}

std::string setting_for(const std::string& name) {
    // default needs no name after audio; any other name is made printable first, then the whole
    // setting is passed on as one shell word.
    return name == DEFAULT_PCM ? "LPTGEN_PORT=audio"
                               : shell_word("LPTGEN_PORT=audio:" + printable_text(name));
}

// The library's words on one line, made safe to show.
std::string library_words(const SoundDevices& devices) {
    std::string words = sound_library().error_text(devices.default_open);
    std::string why = devices.default_words;
    std::replace(why.begin(), why.end(), '\n', ' ');
    // Trailing breaks have become spaces by now; trimming them lets a text of nothing but breaks
    // count as empty, so no colon is left dangling.
    while (!why.empty() && why.back() == ' ') {
        why.pop_back();
    }
    return printable_text(why.empty() ? words : words + ": " + why);
}

// Where default goes: a server's plugin, a card's, or nothing there is.
std::string destination_text(const SoundRoute& route) {
    // The server is looked for first, since what remains with a plugin name is taken for a card.
    // Each text ends in a comma because answer_text completes the sentence.
    const SoundServer server = server_of_plugin(route.plugin);
    if (server != SoundServer::none) {
        return std::string(sound_server_name(server)) + ", the sound server, ";
    }
    if (route.plugin.empty()) {
        return "no device (ALSA's default names none), ";
    }
    return "a sound card through ALSA alone (plugin " + printable_text(route.plugin) + "), ";
}

constexpr const char* FILE_PLUGIN_WORDS =
    "ALSA's file plugin, which writes a file or runs a command: lptgen does not open it (a file "
    "of the signal is wav:PATH)";

// Whether default opened, and where it did not for want of a server, what to do.
std::string answer_text(const SoundDevices& devices) {
    const SoundRoute& route = devices.default_route;
    // A negative result is the library's error code; zero or more means that default opened.
    if (devices.default_open >= 0) {
        return server_of_plugin(route.plugin) != SoundServer::none ? "which answers"
                                                                   : "which opens";
    }
    const std::string words = library_words(devices);
    const SoundServer silent = silent_server(route, devices.default_open, words);
    if (silent != SoundServer::none) {
        return "but " + no_server_text(silent, words, route.as_root);
    }
    return "which does not open: " + words;
}

std::string route_line(const SoundDevices& devices) {
    // Tested before the answer: default_open stays 0 when the open was skipped, and answer_text
    // would report that as a device that opens.
    if (devices.default_through_file) {
        return std::string("    goes to: ") + FILE_PLUGIN_WORDS + "\n";
    }
    return "    goes to: " + destination_text(devices.default_route) + answer_text(devices) + "\n";
}

std::string pcm_lines(const SoundPcm& pcm) {
    std::string line = "  " + printable_text(pcm.name);
    if (!pcm.description.empty()) {
        line += ": " + description_text(pcm.description);
    }
    return line + "\n";
}

std::string run_line(const std::string& name) {
    return "    run: " + setting_for(name) + " " + program_name_as_typed() + "\n";
}

// How a PCM is chosen, or why it is not offered.
std::string choice_line(const SoundPcm& pcm) {
    return pcm.through_file
               ? std::string("    refused: it goes through ") + FILE_PLUGIN_WORDS + "\n"
               : run_line(pcm.name);
}

bool is_default(const SoundPcm& pcm) {
    return pcm.name == DEFAULT_PCM;
}

}  // namespace

SoundDevices read_sound_devices() {
    const SoundLibraryCalls& library = sound_library();
    SoundDevices devices{library.playback_pcms(), sound_route(DEFAULT_PCM), 0, "",
                         library.through_file_plugin(DEFAULT_PCM)};
    for (SoundPcm& pcm : devices.pcms) {
        pcm.through_file = library.through_file_plugin(pcm.name.c_str());
    }
    // Opening a PCM that goes through the file plugin could itself write the file or run the
    // command, so default is not tried then.
    if (!devices.default_through_file) {
        devices.default_open = library.try_open(DEFAULT_PCM, &devices.default_words);
    }
    return devices;
}

bool sound_device_offered(const std::vector<SoundPcm>& pcms) {
    // The null PCM discards what it is given, so a list holding it alone, like an empty one,
    // offers no device.
    return std::any_of(pcms.begin(), pcms.end(),
                       [](const SoundPcm& pcm) { return pcm.name != "null"; });
}

// default first, whether the hints list it or not: it is what plain audio plays on.
std::string sound_list_text(const SoundDevices& devices) {
    const auto listed = std::find_if(devices.pcms.begin(), devices.pcms.end(), is_default);
    std::string text = HEADING;
    text +=
        listed != devices.pcms.end() ? pcm_lines(*listed) : "  default: ALSA's default device\n";
    // Where default goes through the file plugin, route_line has already said why it is refused,
    // so no run line follows.
    text += route_line(devices) + (devices.default_through_file ? "" : run_line(DEFAULT_PCM));
    for (const SoundPcm& pcm : devices.pcms) {
        // default was written above; skipping it here keeps it from appearing twice.
        if (!is_default(pcm)) {
            text += pcm_lines(pcm) + choice_line(pcm);
        }
    }
    return text;
}
