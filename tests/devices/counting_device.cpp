// A device that keeps what reaches it: writes, run marks, its closing; it has a
// title and an exit report of its own.
#include "devices/counting_device.h"

#include "ports/port_device.h"

// It has to be a global: a PortDevice call gets nothing but the const device, so state that
// changes can only live outside it, where tests read it.
CountingLog counting_log;

namespace {

void count_write(const PortDevice&, uint8_t code) {
    counting_log.codes.push_back(code);
}

void count_close(const PortDevice&) {
    counting_log.closed = true;
}

void mark_start(const PortDevice&, const char* name) {
    counting_log.marks.push_back(std::string("start ") + name);
}

void mark_stop(const PortDevice&) {
    counting_log.marks.emplace_back("stop");
}

// Both tables are filled by position, so the order must follow the fields of RunMarkCalls and
// PortDevice.
const RunMarkCalls counting_marks = {mark_start, mark_stop};
const PortDevice counting_device = {"counting", count_write, count_close, nullptr, &counting_marks};

// Starts a fresh log, so writes, marks and the closed flag of an earlier opening do not carry
// over. It cannot fail and leaves the error text as it got it.
void open_counting(const DeviceChoice&, const EnvironmentSettings&, uint16_t port,
                   const PortFailureCalls&, OpenedDevice& opened, std::string&) {
    counting_log = {};
    opened.address = port;
    opened.device = OwnedPortDevice(&counting_device);
}

std::string counting_title(const DeviceChoice& choice, const OpenedDevice& opened) {
    return "lptgen: " + port_address_text(opened.address) + " counted as " + choice.argument;
}

// Counts from the log, which closing does not empty, so the report still works afterwards: codes
// 28 and 3 give 2 writes.
DeviceReport counting_report(const PortDevice&) {
    return {.lines = {"the counter took " + std::to_string(counting_log.codes.size()) + " writes"}};
}

}  // namespace

const DeviceKind counting_kind = {.word = "count",
                                  .argument = DeviceArgument::required,
                                  .argument_name = "NAME",
                                  .lacking_argument = "names no counter",
                                  .open = open_counting,
                                  .title = counting_title,
                                  .report = counting_report};
