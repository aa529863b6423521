// Opening the port device that LPTGEN_PORT chose, for the command line's address.
#pragma once

#include <cstdint>
#include <string>

struct PortDevice;
struct PortFailureCalls;

struct OpenedDevice {
    const PortDevice* device;  // null: writes have no effect
    std::string found_path;    // the ppdev device auto found for the port, or the one named
    uint16_t address;          // the port's real data register; 0 if the kernel knows none
    std::string no_port_line;  // auto found none, or io wrote where no port is known
    bool recording;            // wav:
    bool playing;              // audio
};

// Checks what can be checked before the screen is touched: io:0xADDR only at an
// address where the kernel lists a port. On failure, error is one line.
bool check_chosen_device(std::string& error);

// Opens the device of environment_settings.port for `port` (a wav: recording's
// file is created here). On failure, error is one line naming the setting.
OpenedDevice open_chosen_device(uint16_t port, const PortFailureCalls& failure, std::string& error);

// Where the ports the kernel knows are read ("/"); tests point it at a fake tree.
void set_port_inventory_root(const char* root);
