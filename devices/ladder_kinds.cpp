// The virtual ladder's kinds: how each opens from the settings record, its
// title, and what it says at exit of samples it lost or a rate it could not have,
// taken from the device where it is closed.
#include "devices/ladder_kinds.h"

#include "ladder/wav_recorder.h"
#include "ports/port_device.h"
#include "sound/audio_device.h"
#include "sound/sound_list.h"
#include "sound/sound_server.h"

namespace {

void open_wav(const DeviceChoice& choice, const EnvironmentSettings& settings, uint16_t port,
              const PortFailureCalls& failure, OpenedDevice& opened, std::string& error) {
    opened.address = port;
    opened.device = open_wav_recorder(choice.argument, {settings.wav_rate, settings.wav_format},
                                      failure, error);
}

std::string wav_title(const DeviceChoice& choice, const OpenedDevice& opened) {
    return "lptgen: " + port_address_text(opened.address) + " recording to " + choice.argument;
}

DeviceReport wav_report(const PortDevice& closed) {
    const WavRecorderReport report = wav_recorder_report(closed);
    DeviceReport said{.failure = report.write_error};
    if (report.samples_lost > 0) {
        said.lines.push_back("the recording lost " + std::to_string(report.samples_lost) +
                             " samples: its writer fell behind the port writes");
    }
    if (report.truncated) {
        said.lines.emplace_back("the recording reached the WAV size limit and stops there");
    }
    return said;
}

// Before anything of it is opened: the file plugin would act on the name at
// its opening.
std::string audio_refusal(const DeviceChoice& choice) {
    return file_plugin_refusal(choice.argument);
}

OutputStatus wav_status(const OpenedDevice&, const PortDevice* device) {
    return device != nullptr && wav_recording_full(*device) ? OutputStatus::recording_full
                                                            : OutputStatus::normal;
}

void open_audio(const DeviceChoice& choice, const EnvironmentSettings& settings, uint16_t port,
                const PortFailureCalls& failure, OpenedDevice& opened, std::string& error) {
    opened.address = port;
    error = audio_refusal(choice);
    if (!error.empty()) {
        return;
    }
    opened.device =
        open_audio_device(choice.argument, settings.audio_rate, alsa_audio_calls, failure, error);
}

std::string audio_title(const DeviceChoice& choice, const OpenedDevice& opened) {
    return "lptgen: " + port_address_text(opened.address) + " playing on sound device " +
           choice.argument;
}

// Its stops of the process are said with the sample loop's.
DeviceReport audio_report(const PortDevice& closed) {
    const AudioDeviceReport report = audio_device_report(closed);
    DeviceReport said{.failure = report.play_error, .stops = {report.stops, report.stopped_ns}};
    if (report.rate != report.asked_rate) {
        said.lines.push_back("the sound device \"" + report.name + "\" played at " +
                             std::to_string(report.rate) +
                             " samples a second: it does not offer the " +
                             std::to_string(report.asked_rate) + " of LPTGEN_AUDIO_RATE");
    }
    if (report.underruns > 0) {
        said.lines.push_back("the sound device ran dry " + std::to_string(report.underruns) +
                             " times (underruns, each recovered: the sound broke off there)");
    }
    // A device that failed says why in its own line: a thread held in a call
    // of a server that died fell behind because of it, not of the program.
    if ((report.writes_lost > 0 || report.writes_late > 0) && report.play_error.empty()) {
        said.lines.push_back("the sound lost " + std::to_string(report.writes_lost) +
                             " port writes and placed " + std::to_string(report.writes_late) +
                             " late: its thread fell behind the port writes");
    }
    return said;
}

// The sound devices ALSA offers, where the default goes, whether the server answers.
std::string sound_listing() {
    return sound_list_text(read_sound_devices());
}

}  // namespace

const DeviceKind wav_kind = {.word = "wav",
                             .argument = DeviceArgument::required,
                             .argument_name = "PATH",
                             .lacking_argument = "names no file",
                             .open = open_wav,
                             .title = wav_title,
                             .report = wav_report,
                             .status = wav_status};
const DeviceKind audio_kind = {.word = "audio",
                               .argument = DeviceArgument::optional,
                               .argument_name = "NAME",
                               .default_argument = "default",
                               .lacking_argument = "names no sound device",
                               .refusal = audio_refusal,
                               .open = open_audio,
                               .title = audio_title,
                               .report = audio_report,
                               .listing = sound_listing};
