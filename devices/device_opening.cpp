// The chosen kind of device opened through its row, and its words put behind
// the setting that chose it.
#include "devices/device_opening.h"

#include "devices/device_kinds.h"
#include "devices/device_words.h"
#include "settings/environment.h"
#include "settings/setting_parsers.h"

namespace {

// Reads environment_settings and the table afresh on each call, so checking, opening and titling
// agree on the row only while both stay unchanged between those calls.
DeviceChoice chosen_device() {
    return choose_device(environment_settings.port_set, environment_settings.port_value);
}

std::string setting_named(const EnvironmentSettings& settings) {
    return quoted_setting("LPTGEN_PORT", settings.port_value.c_str());
}

// The device's own words (why it would not open) behind the setting that
// chose it, which names the device; auto names the port it found.
std::string device_error_line(const EnvironmentSettings& settings, const DeviceChoice& choice,
                              const OpenedDevice& opened, const std::string& why) {
    // Rows are compared by address, and the front row is also what an unset value chooses, so the
    // setting is quoted only if it was set. Unset, with /dev/parport0 found, the line starts
    // "LPTGEN_PORT unset (auto): /dev/parport0: ".
    if (choice.kind == device_kinds().front()) {
        const std::string found = opened.found_path.empty() ? "" : opened.found_path + ": ";
        return (settings.port_set ? setting_named(settings) : "LPTGEN_PORT unset (auto)") + ": " +
               found + why + " (or choose " + other_device_words_text(choice.kind) + ")";
    }
    return setting_named(settings) + ": " + why;
}

}  // namespace

bool check_port_setting(std::string& error) {
    error = chosen_device().error;
    return error.empty();
}

OpenedDevice open_chosen_device(uint16_t port, const PortFailureCalls& failure,
                                std::string& error) {
    OpenedDevice opened;
    const DeviceChoice choice = chosen_device();
    if (choice.kind == nullptr) {
        error = choice.error;
        return opened;
    }
    opened.kind = choice.kind;
    std::string line;
    opened.kind->open(choice, environment_settings, port, failure, opened, line);
    // The line, not the device, tells failure: auto without a port and none both leave the device
    // null with an empty line, and that counts as opened. After a failure kind stays set and only
    // the device is dropped.
    if (!line.empty()) {
        error = device_error_line(environment_settings, choice, opened, line);
        opened.device = nullptr;
    }
    return opened;
}

bool check_chosen_device(std::string& error) {
    const DeviceChoice choice = chosen_device();
    // A value that chooses no row gives no refusal here and passes; check_port_setting is what
    // reports it.
    const std::string refusal = choice.kind != nullptr && choice.kind->refusal != nullptr
                                    ? choice.kind->refusal(choice)
                                    : "";
    if (!refusal.empty()) {
        error = setting_named(environment_settings) + ": " + refusal;
    }
    return refusal.empty();
}

std::string opened_device_title(const OpenedDevice& opened) {
    return opened.kind != nullptr ? opened.kind->title(chosen_device(), opened) : "";
}
