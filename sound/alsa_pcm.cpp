// The sound card through ALSA's PCM interface (libasound): PipeWire and
// PulseAudio are reached through their ALSA plugins, as any PCM name is.
// The library's own messages would land on the program's screen: they are
// kept instead, and the one that explains a failed open goes into its reason.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/audio_calls.h"
#include "sound/sound_server.h"

namespace {

// A period is a power of two of frames: PipeWire's plugin asks the server's
// graph for a wake-up each period's room (the waiter's avail_min), and the
// graph rounds its cycle down to a power of two. At about 21 ms (1024 frames
// at 44.1 and 48 kHz) the plugin's thread, the server and the sound thread
// each wake about 47 times a second, as a player's do; at the 10 ms asked
// before the graph ran 5.3 ms cycles.
uint32_t power_of_two_period(uint32_t rate, uint32_t period_us) {
    const uint64_t wanted = std::max<uint64_t>(uint64_t{rate} * period_us / 1000000, 1);
    uint64_t period = 1;
    while (period * 2 <= wanted) {
        period *= 2;
    }
    return static_cast<uint32_t>(wanted - period > period * 2 - wanted ? period * 2 : period);
}

// The first message of the library while an open is in progress.
std::atomic<bool> keeping_message{false};
char kept_message[256];

void keep_library_message(const char*, int, const char*, int, const char* format, ...) {
    if (!keeping_message.exchange(false)) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(kept_message, sizeof kept_message, format, arguments);
    va_end(arguments);
}

struct FormatChoice {
    snd_pcm_format_t alsa;
    AudioSample sample;
};

// In order of preference: 16 bits are plenty for the ladder's 8.
constexpr FormatChoice format_choices[] = {
    {SND_PCM_FORMAT_S16, AudioSample::s16},
    {SND_PCM_FORMAT_S32, AudioSample::s32},
    {SND_PCM_FORMAT_FLOAT, AudioSample::float32},
    {SND_PCM_FORMAT_S24, AudioSample::s24_in_32},
    {SND_PCM_FORMAT_S24_3LE, AudioSample::s24_packed},
};

int choose_format(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, AudioSample& sample) {
    for (const FormatChoice& choice : format_choices) {
        if (snd_pcm_hw_params_test_format(pcm, params, choice.alsa) == 0) {
            sample = choice.sample;
            return snd_pcm_hw_params_set_format(pcm, params, choice.alsa);
        }
    }
    return -EINVAL;
}

// PulseAudio's plugin asks its server for sound a period at a time, keeps
// three periods at least and prebuffers all but one: there the period stays
// 10 ms, so that the queue, two periods, keeps the latency the server adds
// within bounds (a third of a second and more at 21 ms: the server's own
// requests then came late and its stream ran dry).
constexpr uint32_t PULSE_PERIOD_US = 10000;

int set_periods(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, uint32_t rate, uint32_t period_us,
                bool pulse) {
    snd_pcm_uframes_t period =
        pulse ? uint64_t{rate} * PULSE_PERIOD_US / 1000000 : power_of_two_period(rate, period_us);
    snd_pcm_uframes_t buffer = period * (pulse ? 3 : 2);
    snd_pcm_hw_params_set_period_size_near(pcm, params, &period, nullptr);
    snd_pcm_hw_params_set_buffer_size_near(pcm, params, &buffer);
    return snd_pcm_hw_params(pcm, params);
}

int set_hardware(snd_pcm_t* pcm, uint32_t rate, uint32_t period_us, AudioFormat& format) {
    const bool pulse = !format.room_is_free_buffer;
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    unsigned channels = 0;
    unsigned chosen_rate = rate;
    int status = snd_pcm_hw_params_any(pcm, params);
    if (status >= 0) {
        status = snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
    }
    if (status >= 0) {
        status = choose_format(pcm, params, format.sample);
    }
    if (status >= 0) {
        status = snd_pcm_hw_params_get_channels_min(params, &channels);
    }
    if (status >= 0) {
        status = snd_pcm_hw_params_set_channels(pcm, params, channels);
    }
    if (status >= 0) {
        status = snd_pcm_hw_params_set_rate_near(pcm, params, &chosen_rate, nullptr);
    }
    if (status >= 0) {
        status = set_periods(pcm, params, chosen_rate, period_us, pulse);
    }
    snd_pcm_uframes_t buffer_frames = 0;
    snd_pcm_uframes_t period_frames = 0;
    if (status >= 0) {
        snd_pcm_get_params(pcm, &buffer_frames, &period_frames);
    }
    format.rate = chosen_rate;
    format.channels = channels;
    format.buffer_frames = static_cast<uint32_t>(buffer_frames);
    format.period_frames = static_cast<uint32_t>(period_frames);
    return status;
}

int set_software(snd_pcm_t* pcm, const AudioFormat& format) {
    snd_pcm_sw_params_t* params = nullptr;
    snd_pcm_sw_params_alloca(&params);
    const auto start = static_cast<snd_pcm_uframes_t>(audio_queue_frames(format));
    const snd_pcm_uframes_t avail_min = format.period_frames;
    int status = snd_pcm_sw_params_current(pcm, params);
    if (status >= 0) {
        status = snd_pcm_sw_params_set_start_threshold(pcm, params, start > 0 ? start : 1);
    }
    if (status >= 0) {
        status = snd_pcm_sw_params_set_avail_min(pcm, params, avail_min > 0 ? avail_min : 1);
    }
    return status < 0 ? status : snd_pcm_sw_params(pcm, params);
}

std::string plugin_type(const char* name);

// Opened and written without waiting: a busy card would block the open, and a
// full one the audio thread, which keeps the queue itself.
int open_pcm(const char* name, uint32_t rate, uint32_t period_us, void** pcm, AudioFormat* format,
             std::string* reason) {
    format->room_is_free_buffer = plugin_type(name) != "pulse";
    format->may_pause = format->room_is_free_buffer;
    snd_lib_error_set_handler(keep_library_message);
    kept_message[0] = '\0';
    keeping_message.store(true);
    snd_pcm_t* handle = nullptr;
    int status = snd_pcm_open(&handle, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (status >= 0) {
        status = set_hardware(handle, rate, period_us, *format);
    }
    if (status >= 0) {
        status = set_software(handle, *format);
    }
    keeping_message.store(false);
    if (status < 0) {
        *reason = kept_message;
        if (handle != nullptr) {
            snd_pcm_close(handle);
        }
        return status;
    }
    *pcm = handle;
    return 0;
}

long write_frames(void* pcm, const void* frames, unsigned long count) {
    return snd_pcm_writei(static_cast<snd_pcm_t*>(pcm), frames, count);
}

// The state is read first: a stream the server dropped reports a queue that
// never moves, and only the free room says it ran into an error.
// A stream prepared and not yet started (after a recovery) plays nothing: its
// delay is what its buffer holds. PulseAudio's plugin cannot tell it before
// its new stream has timing and says so with an I/O error.
int delay_frames(void* pcm, long* delay, long* room) {
    auto* handle = static_cast<snd_pcm_t*>(pcm);
    snd_pcm_sframes_t frames = 0;
    const snd_pcm_sframes_t free_frames = snd_pcm_avail_update(handle);
    if (free_frames < 0) {
        return static_cast<int>(free_frames);
    }
    *room = free_frames;
    if (snd_pcm_state(handle) == SND_PCM_STATE_PREPARED) {
        snd_pcm_uframes_t buffer = 0;
        snd_pcm_uframes_t period = 0;
        snd_pcm_get_params(handle, &buffer, &period);
        *delay = std::max<long>(static_cast<long>(buffer) - free_frames, 0);
        return 0;
    }
    const int status = snd_pcm_delay(handle, &frames);
    *delay = frames;
    return status;
}

int wait_room(void* pcm, int timeout_ms) {
    return snd_pcm_wait(static_cast<snd_pcm_t*>(pcm), timeout_ms);
}

int recover(void* pcm, int error) {
    return snd_pcm_recover(static_cast<snd_pcm_t*>(pcm), error, 1);
}

// A stream that cannot pause says so here, not in the parameters asked.
int pause(void* pcm, bool paused) {
    return snd_pcm_pause(static_cast<snd_pcm_t*>(pcm), paused ? 1 : 0);
}

// The audio thread has waited for the queue to play out; what is left of it
// (a card that stopped moving) is dropped, never waited for.
void close_pcm(void* pcm, bool) {
    snd_pcm_drop(static_cast<snd_pcm_t*>(pcm));
    snd_pcm_close(static_cast<snd_pcm_t*>(pcm));
}

}  // namespace

const AudioCalls alsa_audio_calls = {open_pcm, write_frames, delay_frames, wait_room,
                                     recover,  pause,        close_pcm,    snd_strerror};

namespace {

// Listing and resolving print the library's complaints (a card that is not
// there, at every definition that names one): none reaches the output.
void quiet_library() {
    keeping_message.store(false);
    snd_lib_error_set_handler(keep_library_message);
}

std::string hint_field(void* hint, const char* field) {
    char* value = snd_device_name_get_hint(hint, field);
    const std::string text = value != nullptr ? value : "";
    std::free(value);
    return text;
}

std::vector<SoundPcm> playback_pcms() {
    quiet_library();
    std::vector<SoundPcm> pcms;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) {
        return pcms;
    }
    for (void** hint = hints; *hint != nullptr; ++hint) {
        const std::string direction = hint_field(*hint, "IOID");
        if (direction.empty() || direction == "Output") {
            pcms.push_back({hint_field(*hint, "NAME"), hint_field(*hint, "DESC")});
        }
    }
    snd_device_name_free_hint(hints);
    return pcms;
}

std::string plugin_type(const char* name) {
    quiet_library();
    snd_config_t* definition = nullptr;
    if (snd_config_update() < 0 ||
        snd_config_search_definition(snd_config, "pcm", name, &definition) < 0) {
        return "";
    }
    snd_config_t* type = nullptr;
    const char* id = nullptr;
    std::string text;
    if (snd_config_search(definition, "type", &type) >= 0 &&
        snd_config_get_string(type, &id) >= 0) {
        text = id;
    }
    snd_config_delete(definition);
    return text;
}

// Far beyond any real chain of plugins (default, a server's or dmix, hw); a
// configuration that goes round in a circle ends here.
constexpr int MAX_PLUGIN_DEPTH = 32;
constexpr const char* FILE_PLUGIN_OPEN = "_snd_pcm_file_open";

// The file plugin by its name, or a type of the configuration's own that
// opens it under another.
bool is_file_type(const char* type) {
    if (std::strcmp(type, "file") == 0) {
        return true;
    }
    const std::string key = std::string("pcm_type.") + type + ".open";
    snd_config_t* open = nullptr;
    const char* symbol = nullptr;
    return snd_config_search(snd_config, key.c_str(), &open) >= 0 &&
           snd_config_get_string(open, &symbol) >= 0 && std::strcmp(symbol, FILE_PLUGIN_OPEN) == 0;
}

bool definition_uses_file(snd_config_t* node, int depth);

// A definition named by a string (pcm "NAME:ARGS", or slave "NAME" of
// pcm_slave), resolved as the library would resolve it when opening.
bool named_uses_file(const char* base, const char* name, int depth) {
    snd_config_t* definition = nullptr;
    if (depth > MAX_PLUGIN_DEPTH ||
        snd_config_search_definition(snd_config, base, name, &definition) < 0) {
        return false;
    }
    const bool uses = definition_uses_file(definition, depth + 1);
    snd_config_delete(definition);
    return uses;
}

// Every plugin on the way: its type, and the PCMs it plays through (slave,
// slaves, playback), inline or by name.
bool definition_uses_file(snd_config_t* node, int depth) {
    if (depth > MAX_PLUGIN_DEPTH || snd_config_get_type(node) != SND_CONFIG_TYPE_COMPOUND) {
        return false;
    }
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, node) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        const char* text = nullptr;
        if (snd_config_get_id(entry, &id) < 0) {
            continue;
        }
        if (snd_config_get_string(entry, &text) < 0) {
            if (definition_uses_file(entry, depth + 1)) {
                return true;
            }
        } else if ((std::strcmp(id, "type") == 0 && is_file_type(text)) ||
                   (std::strcmp(id, "pcm") == 0 && named_uses_file("pcm", text, depth)) ||
                   (std::strcmp(id, "slave") == 0 && named_uses_file("pcm_slave", text, depth))) {
            return true;
        }
    }
    return false;
}

bool through_file_plugin(const char* name) {
    quiet_library();
    return snd_config_update() >= 0 && named_uses_file("pcm", name, 0);
}

int try_open(const char* name, std::string* reason) {
    snd_lib_error_set_handler(keep_library_message);
    kept_message[0] = '\0';
    keeping_message.store(true);
    snd_pcm_t* handle = nullptr;
    const int status = snd_pcm_open(&handle, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    keeping_message.store(false);
    if (status < 0) {
        *reason = kept_message;
        return status;
    }
    snd_pcm_close(handle);
    return 0;
}

}  // namespace

const SoundLibraryCalls alsa_sound_library = {playback_pcms, plugin_type, try_open, snd_strerror,
                                              through_file_plugin};
