// The devices' table. A new kind of device is its file and its row here.
#include "devices/device_kinds.h"

#include "devices/ladder_kinds.h"
#include "devices/port_kinds.h"

namespace {

// Addresses, not copies: the rows are other files' constants.
const DeviceKind* const program_kinds[] = {
    &automatic_kind, &ppdev_kind, &direct_io_kind, &wav_kind, &audio_kind, &nothing_kind,
};

std::span<const DeviceKind* const> rows_in_use = program_kinds;

}  // namespace

std::string device_listings() {
    std::string text;
    for (const DeviceKind* row : rows_in_use) {
        if (row->listing != nullptr) {
            text += row->listing();
        }
    }
    return text;
}

std::span<const DeviceKind* const> device_kinds() {
    return rows_in_use;
}

void use_device_kinds(std::span<const DeviceKind* const> rows) {
    rows_in_use = rows.empty() ? std::span<const DeviceKind* const>(program_kinds) : rows;
}
