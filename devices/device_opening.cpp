// The chosen kind of device opened through its row, and its words put behind
// the setting that chose it.
#include "devices/device_opening.h"

#include "devices/device_kinds.h"
#include "settings/environment.h"

namespace {

// The device's own words behind the setting that chose it, so that the line
// names the variable and its value.
std::string device_error_line(const EnvironmentSettings& settings, const std::string& error) {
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
    OpenedDevice opened;
    opened.kind = find_device_kind(environment_settings.port.kind);
    if (opened.kind == nullptr) {
        error = "LPTGEN_PORT=\"" + environment_settings.port_value + "\": no device of that kind";
        return opened;
    }
    std::string line;
    opened.kind->open(environment_settings, port, failure, opened, line);
    if (!line.empty()) {
        error = device_error_line(environment_settings, line);
        opened.device = nullptr;
    }
    return opened;
}

bool check_chosen_device(std::string& error) {
    const DeviceKind* kind = find_device_kind(environment_settings.port.kind);
    const std::string refusal =
        kind != nullptr && kind->refusal != nullptr ? kind->refusal(environment_settings.port) : "";
    if (!refusal.empty()) {
        error = "LPTGEN_PORT=\"" + environment_settings.port_value + "\": " + refusal;
    }
    return refusal.empty();
}

std::string opened_device_title(const OpenedDevice& opened) {
    return opened.kind != nullptr ? opened.kind->title(environment_settings.port, opened) : "";
}
