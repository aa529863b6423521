// What the operator must know once the terminal is given back: no port found,
// samples lost, a failed write, the signal not being what the screen showed.
// Every line the program writes to standard error goes through here.
#pragma once

#include <string>

#include "ports/device_kind.h"

// "lptgen: " and the line, on standard error, with any character from outside
// that could act on the terminal shown as "?".
void print_program_line(const std::string& line);

// A fresh report for the device just opened: the line to say when no port was
// found (empty if one was); the device has said nothing yet.
void start_exit_report(const std::string& no_port_line);

// What the device said where it was closed, kept for the report.
void keep_device_report(DeviceReport report);

// What the report keeps of the device (the tests and the bench read it).
DeviceReport kept_device_report();

// Keeps the first failure's line for the report; false if one was kept already.
bool note_failure_line(const char* line);

// Once the terminal is given back: says what the operator must know and gives
// the exit status (1 after a failure). Once for each start_exit_report: the
// console thread (after a fault) and main may both ask; later calls give the
// same status.
int report_pc_platform();

// On the normal way out, once the sample loop has ended and the terminal is
// given back: a line for each setting at which the signal was not what the
// screen showed (worst first, at most three) and one for the times it stopped,
// the device's stops of the process among them.
void report_signal_timing();
