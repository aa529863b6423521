// The installed device: the one place that knows where data-register writes go.
#include "ports/port_device.h"

#include <cstdio>

#include "common/monotonic_clock.h"

namespace {

void discard_write(const PortDevice&, uint8_t) {}

void discard_write_at(const PortDevice&, uint8_t, int64_t) {}

int64_t monotonic_now(const PortDevice&) {
    return monotonic_ns();
}

// Writes that go nowhere need no real time either.
int64_t keep_nothing(const PortDevice&, int64_t time_ns) {
    return time_ns;
}

const SignalTimeCalls no_port_signal_time = {discard_write_at, monotonic_now, keep_nothing};

const PortDevice no_port_device = {"none", discard_write, nullptr, &no_port_signal_time};

}  // namespace

namespace port_device_detail {
const PortDevice* installed = &no_port_device;
}

void install_port_device(const PortDevice* device) {
    port_device_detail::installed = device != nullptr ? device : &no_port_device;
}

std::string port_address_text(uint16_t port) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(port));
    return text;
}
