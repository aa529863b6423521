#include "pc/device_opening.h"

#include "ports/audio_device.h"
#include "ports/direct_io_port.h"
#include "ports/port_device.h"
#include "ports/ppdev_port.h"
#include "ports/wav_recorder.h"
#include "settings/environment.h"

namespace {

const char* parport_proc_root = "/proc/sys/dev/parport";
// The driver's calls, with the parport tree in use for naming who holds a port.
PpdevCalls ppdev_calls = linux_ppdev_calls;

const PortDevice* open_ppdev(const std::string& path, const PortFailureCalls& failure,
                             std::string& error) {
    ppdev_calls = linux_ppdev_calls;
    ppdev_calls.proc_root = parport_proc_root;
    return open_ppdev_port(path, ppdev_calls, failure, error);
}

void open_automatic(uint16_t port, const PortFailureCalls& failure, OpenedDevice& opened,
                    std::string& error) {
    opened.found_path = find_parport_device(parport_proc_root, port);
    if (opened.found_path.empty()) {
        opened.no_port_line = "no parallel port was found at " + port_address_text(port) +
                              "; nothing was output (load ppdev: sudo modprobe ppdev; or record "
                              "the signal: LPTGEN_PORT=wav:FILE)";
        return;
    }
    opened.device = open_ppdev(opened.found_path, failure, error);
}

void open_device(const PortChoice& choice, uint16_t port, const PortFailureCalls& failure,
                 OpenedDevice& opened, std::string& error) {
    const EnvironmentSettings& settings = environment_settings;
    switch (choice.kind) {
        case PortKind::automatic:
            return open_automatic(port, failure, opened, error);
        case PortKind::ppdev:
            opened.device = open_ppdev(choice.path, failure, error);
            return;
        case PortKind::direct_io:
            opened.device = open_direct_io_port(port, linux_direct_io_calls, error);
            return;
        case PortKind::wav:
            opened.recording = true;
            opened.device = open_wav_recorder(choice.path, settings.wav_rate, failure, error);
            return;
        case PortKind::audio:
            opened.playing = true;
            opened.device = open_audio_device(choice.path, settings.audio_rate, alsa_audio_calls,
                                              failure, error);
            return;
        case PortKind::none:
            return;
    }
}

// The device's own words behind the setting that chose it, so that the line
// names the variable and its value; direct I/O names them already.
std::string device_error_line(const EnvironmentSettings& settings, const std::string& error) {
    if (error.rfind("LPTGEN_PORT", 0) == 0) {
        return error;
    }
    if (settings.port.kind == PortKind::automatic) {
        return std::string(settings.port_set ? "LPTGEN_PORT=\"auto\""
                                             : "LPTGEN_PORT unset (auto)") +
               ": " + error + " (or choose /dev/parportN, io, wav:PATH, audio or none)";
    }
    std::string why = error;
    if (why.rfind(settings.port.path + ": ", 0) == 0) {
        why.erase(0, settings.port.path.size() + 2);
    }
    return "LPTGEN_PORT=\"" + settings.port_value + "\": " + why;
}

}  // namespace

OpenedDevice open_chosen_device(uint16_t port, const PortFailureCalls& failure,
                                std::string& error) {
    OpenedDevice opened{nullptr, "", "", false, false};
    std::string line;
    open_device(environment_settings.port, port, failure, opened, line);
    if (!line.empty()) {
        error = device_error_line(environment_settings, line);
        opened.device = nullptr;
    }
    return opened;
}

void set_parport_proc_root(const char* root) {
    parport_proc_root = root;
}
