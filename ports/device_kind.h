// One kind of port device as the program chooses it: the LPTGEN_PORT word that
// chooses it, how it opens from the settings record, what the window title
// says of it, what it reports at exit and lists in --ports. The kinds' table is
// in devices/, above every device; the row's type is here, on the seam, so that
// a device's own file can hold its row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/output_status.h"
#include "ports/port_device.h"
#include "settings/environment.h"

struct DeviceKind;

// What follows a row's word in LPTGEN_PORT.
enum class DeviceArgument : uint8_t {
    none,      // the word alone: none
    optional,  // the word alone or word:ARGUMENT: audio, audio:NAME
    required,  // word:ARGUMENT: wav:PATH
    number,    // the word and a number, the whole value the argument: /dev/parportN
};

// The row LPTGEN_PORT's value chose and what followed its word; or the line
// that says why the value chooses none.
struct DeviceChoice {
    const DeviceKind* kind = nullptr;
    std::string argument;  // the path, the sound device's name, the io address
    std::string error;     // empty when the value was understood
};

// What opening a kind gave: the device and what the title and the report say of it.
struct OpenedDevice {
    const DeviceKind* kind = nullptr;  // the row that opened it
    OwnedPortDevice device;            // null: writes have no effect
    std::string found_path;            // the ppdev device auto found for the port, or the one named
    uint16_t address = 0;              // the port's real data register; 0 if the kernel knows none
    std::string no_port_line;          // auto found none, or io wrote where no port is known
};

// Stops of the process that a device saw and the sample loop could not: its
// clock stood still with the process.
struct DeviceStops {
    uint32_t count = 0;
    int64_t stopped_ns = 0;  // how long the signal broke off in them
};

// What a device says at exit, taken from it where it is closed and kept by
// the exit report, so that nothing of it outlives the device.
struct DeviceReport {
    std::vector<std::string> lines{};  // what the operator must know of it, one line each
    std::string failure{};             // its own failure, if no write said one first; empty if none
    DeviceStops stops{};               // said with the sample loop's
};

// Written with designated initializers: a field left out is empty or null.
struct DeviceKind {
    const char* word;  // "wav" of wav:PATH; for a number, what the value begins with
    DeviceArgument argument = DeviceArgument::none;
    const char* argument_name = "";     // "PATH", as the usage shows it
    const char* default_argument = "";  // the argument of the word alone
    const char* lacking_argument = "";  // word: with nothing after it: "names no file"
    // What is wrong with the argument, or empty; null: any argument will do.
    std::string (*argument_error)(const std::string& argument) = nullptr;
    // Before the screen is touched: what can be checked of the choice. Empty:
    // nothing against it. May be null.
    std::string (*refusal)(const DeviceChoice& choice) = nullptr;
    // Opens the chosen device for the command line's port; error: why it would
    // not, in the device's own words and without its name, which the setting
    // that chose it (or the port auto found) puts in front.
    void (*open)(const DeviceChoice& choice, const EnvironmentSettings& settings, uint16_t port,
                 const PortFailureCalls& failure, OpenedDevice& opened,
                 std::string& error) = nullptr;
    // "lptgen: 0x378 via /dev/parport0", once the device is open.
    std::string (*title)(const DeviceChoice& choice, const OpenedDevice& opened) = nullptr;
    // Once the device it opened is closed, before it is freed: what it says at
    // exit. May be null.
    DeviceReport (*report)(const PortDevice& closed) = nullptr;
    // Its part of lptgen --ports, lines ending in newlines. May be null.
    std::string (*listing)() = nullptr;
    // While it is open, at every pass: what the screen's status line says of
    // where its output goes, given what opened it and the device it opened
    // (null: writes have no effect). Null: nothing to say.
    OutputStatus (*status)(const OpenedDevice& opened, const PortDevice* device) = nullptr;
};
