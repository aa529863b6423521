// One kind of port device as the program chooses it: how it opens from the
// settings record, what the window title says of it and what it reports at
// exit. The kinds' table is in devices/, above every device; the row's type is
// here, on the seam, so that a device's own file can hold its row.
#pragma once

#include <cstdint>
#include <string>

#include "settings/environment.h"

struct DeviceKind;
struct PortDevice;
struct PortFailureCalls;

// What opening a kind gave: the device and what the title and the report say of it.
struct OpenedDevice {
    const DeviceKind* kind = nullptr;    // the row that opened it
    const PortDevice* device = nullptr;  // null: writes have no effect
    std::string found_path;    // the ppdev device auto found for the port, or the one named
    uint16_t address = 0;      // the port's real data register; 0 if the kernel knows none
    std::string no_port_line;  // auto found none, or io wrote where no port is known
};

// One line for the operator once the terminal is given back.
using ReportLineCall = void (*)(const std::string& line);

struct DeviceKind {
    PortKind kind;  // the LPTGEN_PORT choice it serves
    // Before the screen is touched: what can be checked of the choice. Empty:
    // nothing against it. May be null.
    std::string (*refusal)(const PortChoice& choice);
    // Opens the chosen device for the command line's port; error: the device's
    // own words, which the caller puts behind the setting that chose it.
    void (*open)(const EnvironmentSettings& settings, uint16_t port,
                 const PortFailureCalls& failure, OpenedDevice& opened, std::string& error);
    // "lptgen: 0x378 via /dev/parport0", once the device is open.
    std::string (*title)(const PortChoice& choice, const OpenedDevice& opened);
    // After the device is closed: prints what the operator must know of it and
    // gives its own failure (empty if none). May be null.
    std::string (*report)(ReportLineCall print_line);
};
