// The devices' table: every kind of port device the program can choose, one
// row each. It sits above the real ports and the virtual ladder, so that it
// can name both, and below the PC, which asks it and names no device.
#pragma once

#include <span>

#include "ports/device_kind.h"

// The row for a kind; null if no row serves it.
const DeviceKind* find_device_kind(PortKind kind);

// The rows in use: the program's own unless a test put others in.
std::span<const DeviceKind* const> device_kinds();

// For a test build: these rows instead of the program's (an empty span gives
// the program's back). The rows must outlive their use.
void use_device_kinds(std::span<const DeviceKind* const> rows);
