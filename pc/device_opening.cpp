/*
 * Turns the port setting into an opened device, or into one error line naming that setting.
 * open_chosen_device hands the choice to open_device, which picks an opener by kind; the opener
 * fills in the OpenedDevice and leaves any failure message for device_error_line to put behind the
 * setting. The port inventory is read anew from inventory_root each time it is needed, so another
 * root has to be set before opening. check_chosen_device judges an explicit io address without
 * opening anything.
 */
#include "pc/device_opening.h"

#include "ladder/audio_device.h"
#include "ladder/sound_list.h"
#include "ladder/wav_recorder.h"
#include "ports/direct_io_port.h"
#include "ports/parport_inventory.h"
#include "ports/port_device.h"
#include "ports/port_messages.h"
#include "ports/ppdev_port.h"
#include "settings/environment.h"

namespace {

std::string inventory_root = "/";
// The driver's calls, with the tree in use for naming who holds a port.
PpdevCalls ppdev_calls = linux_ppdev_calls;

PortInventory port_inventory() {
    return read_port_inventory(inventory_root, this_process_identity());
}

const PortDevice* open_ppdev(const std::string& path, const PortFailureCalls& failure,
                             OpenedDevice& opened, std::string& error) {
    ppdev_calls = linux_ppdev_calls;
    // Set at each opening, so a root changed by set_port_inventory_root reaches these calls from
    // the next opening on.
    ppdev_calls.system_root = inventory_root.c_str();
    const PortInventory inventory = port_inventory();
    const KnownPort* known = port_numbered(inventory, parport_number_of(path));
    opened.found_path = path;
    // Address 0 stands for a port number that the inventory does not list.
    opened.address = known != nullptr ? known->base : 0;
    return open_ppdev_port(path, ppdev_calls, failure, error);
}

void open_automatic(uint16_t port, const PortFailureCalls& failure, OpenedDevice& opened,
                    std::string& error) {
    const PortInventory inventory = port_inventory();
    const KnownPort* known = port_at_address(inventory, port);
    // No port at this address is not an error: the message stays empty and the device null, and
    // no_port_line carries the explanation to the exit report.
    if (known == nullptr) {
        opened.address = port;
        opened.no_port_line =
            no_port_at_line(inventory, port, sound_device_offered(sound_library().playback_pcms()));
        return;
    }
    // open_ppdev looks the path's number up again, which is how found_path and address get filled
    // for auto as well.
    opened.device = open_ppdev(parport_device_path(*known), failure, opened, error);
}

// Plain io writes at the command line's address even where the kernel knows no
// port (one without a driver is still a port), and says so at exit.
void open_direct_io(const PortChoice& choice, uint16_t port, OpenedDevice& opened,
                    std::string& error) {
    // An address in the setting wins over the command line's: 0x278 there with port 0x378 opens
    // 0x278, while 0 there means none was given and opens 0x378.
    opened.address = choice.io_address != 0 ? choice.io_address : port;
    opened.no_port_line = unknown_io_port_line(port_inventory(), opened.address);
    opened.device = open_direct_io_port(opened.address, linux_direct_io_calls, error);
}

void open_device(const PortChoice& choice, uint16_t port, const PortFailureCalls& failure,
                 OpenedDevice& opened, std::string& error) {
    const EnvironmentSettings& settings = environment_settings;
    switch (choice.kind) {
        case PortKind::automatic:
            return open_automatic(port, failure, opened, error);
        case PortKind::ppdev:
            opened.device = open_ppdev(choice.path, failure, opened, error);
            return;
        case PortKind::direct_io:
            return open_direct_io(choice, port, opened, error);
        case PortKind::wav:
            opened.address = port;
            opened.recording = true;
            opened.device = open_wav_recorder(choice.path, settings.wav_rate, failure, error);
            return;
        case PortKind::audio:
            opened.address = port;
            opened.playing = true;
            opened.device = open_audio_device(choice.path, settings.audio_rate, alsa_audio_calls,
                                              failure, error);
            return;
        // Device and message both stay empty, which open_chosen_device takes as success.
        case PortKind::none:
            return;
    }
}

// The device's own words behind the setting that chose it, so that the line
// names the variable and its value.
std::string device_error_line(const EnvironmentSettings& settings, const std::string& error) {
    if (settings.port.kind == PortKind::automatic) {
        return std::string(settings.port_set ? "LPTGEN_PORT=\"auto\""
                                             : "LPTGEN_PORT unset (auto)") +
               ": " + error + " (or choose /dev/parportN, io, wav:PATH, audio or none)";
    }
    std::string why = error;
    // Drops a leading path, since the setting's value is already quoted in front. With path
    // /dev/parport0, "/dev/parport0: busy" becomes "busy"; the 2 covers the colon and the space.
    if (why.rfind(settings.port.path + ": ", 0) == 0) {
        why.erase(0, settings.port.path.size() + 2);
    }
    return "LPTGEN_PORT=\"" + settings.port_value + "\": " + why;
}

}  // namespace

OpenedDevice open_chosen_device(uint16_t port, const PortFailureCalls& failure,
                                std::string& error) {
    OpenedDevice opened{nullptr, "", 0, "", false, false};
    std::string line;
    open_device(environment_settings.port, port, failure, opened, line);
    // The message, not a null device, marks failure, because auto without a port and none also
    // give null. On success the caller's error is left untouched.
    if (!line.empty()) {
        error = device_error_line(environment_settings, line);
        opened.device = nullptr;
    }
    return opened;
}

bool check_chosen_device(std::string& error) {
    const PortChoice& choice = environment_settings.port;
    // Only an address written in the setting itself is judged here; other choices pass, and their
    // failures show up at opening.
    if (choice.kind != PortKind::direct_io || choice.io_address == 0) {
        return true;
    }
    const std::string refusal = io_address_refusal(port_inventory(), choice.io_address);
    if (!refusal.empty()) {
        error = "LPTGEN_PORT=\"" + environment_settings.port_value + "\": " + refusal;
    }
    return refusal.empty();
}

void set_port_inventory_root(const char* root) {
    inventory_root = root;
}
