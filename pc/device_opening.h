// Opening the port device that LPTGEN_PORT chose, for the command line's address.
#pragma once

#include <cstdint>
#include <string>

struct PortDevice;
struct PortFailureCalls;

struct OpenedDevice {
    const PortDevice* device;  // null: writes have no effect
    std::string found_path;    // the ppdev device auto found for the port
    std::string no_port_line;  // auto found none: what the exit report says
    bool recording;            // wav:
    bool playing;              // audio
};

// Opens the device of environment_settings.port for `port` (a wav: recording's
// file is created here). On failure, error is one line naming the setting.
OpenedDevice open_chosen_device(uint16_t port, const PortFailureCalls& failure, std::string& error);

// Where auto looks for parallel ports; tests point it at a fake tree.
void set_parport_proc_root(const char* root);
