// LPTGEN_PORT's value read against the devices' table: each row's word, and
// the lists of what may be written, made from the rows in use.
#pragma once

#include <string>

#include "ports/device_kind.h"

// The row the value chooses (unset: the table's first row, auto), or the line
// that says why it chooses none. Nothing around the value is trimmed.
DeviceChoice choose_device(bool set, const std::string& value);

// Every way of writing each row: "auto, /dev/parportN, io, io:0xADDR, ... or none".
std::string device_words_text();

// The first way of writing each row but one: "/dev/parportN, io, wav:PATH, audio or none".
std::string other_device_words_text(const DeviceKind* besides);
