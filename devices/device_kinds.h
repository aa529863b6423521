// The devices' table: every kind of port device the program can choose, one
// row each. It sits above the real ports and the virtual ladder, so that it
// can name both, and below the PC, which asks it and names no device.
#pragma once

#include <span>
#include <string>

#include "ports/device_kind.h"

// The rows in use: the program's own unless a test put others in. The first,
// auto, is what an unset LPTGEN_PORT chooses.
std::span<const DeviceKind* const> device_kinds();

// lptgen --ports: each row's listing, in the table's order.
std::string device_listings();

// For a test build: these rows instead of the program's (an empty span gives
// the program's back). The rows must outlive their use.
void use_device_kinds(std::span<const DeviceKind* const> rows);
