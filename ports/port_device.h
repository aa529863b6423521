// The port device seam: where writes to the data register go. Chosen at run
// time, so the tests drive the real I/O path with a recording device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct PortDevice;

// A virtual device runs on signal time: it takes each write at the moment it
// is due, so the sample loop need not be there at that moment; it runs up to
// 100 ms ahead of the device's clock and sleeps between. Times are nanoseconds on the
// monotonic clock's scale.
struct SignalTimeCalls {
    // The write due at due_ns on the device's signal clock.
    void (*write_at)(const PortDevice& self, uint8_t code, int64_t due_ns);
    // The device's signal clock: the monotonic clock for a file or for nothing;
    // for a sound card, the time of the sound it takes next, on the card's clock.
    int64_t (*signal_now)(const PortDevice& self);
    // The writes due after time_ns that the device has not yet taken are taken
    // back: a new signal starts there instead of after what was written ahead.
    // Gives the time from which the signal may be written afresh: the first
    // write taken back, time_ns for a device that keeps nothing, or
    // NOTHING_TAKEN_BACK when every write was taken. Null: nothing is.
    int64_t (*take_back_after)(const PortDevice& self, int64_t time_ns) = nullptr;
    // The code last written is held, not stopped, up to until_ns (a burst's
    // gap, the next burst due then; armed for a trigger, INT64_MAX until the
    // run it starts moves it to its start): a device that takes a level held
    // without a write for output stopped (the sound card's line input fades
    // it) holds it that long. A take-back before until_ns cuts the hold there,
    // as it would the writes. Null: the device holds every level as it is.
    void (*hold_until)(const PortDevice& self, int64_t until_ns) = nullptr;
};

inline constexpr int64_t NOTHING_TAKEN_BACK = INT64_MAX;

// A recording's marks around each run: called on the sample loop's thread
// between its writes, never during them.
struct RunMarkCalls {
    void (*run_started)(const PortDevice& self, const char* signal_name);  // "1.00 kHz sine"
    void (*run_stopped)(const PortDevice& self);
};

// A device's calls take the device they act on: a device opened for a run
// keeps its state in a record that begins with its PortDevice (a struct
// derived from it), so the calls find the state from the device they are given.
struct PortDevice {
    const char* name;
    void (*write_call)(const PortDevice& self, uint8_t code);
    void (*close_call)(const PortDevice& self) = nullptr;  // may be null
    // Null: a real port, written in real time.
    const SignalTimeCalls* signal_time = nullptr;
    // Null: the device marks no runs.
    const RunMarkCalls* run_marks = nullptr;
    // Frees a device opened for a run once nothing uses it; null for a device
    // that is a constant of its file.
    void (*destroy_call)(const PortDevice& self) = nullptr;

    void write_data(uint8_t code) const { write_call(*this, code); }  // one byte, now
    void close() const {  // releases the device: once, however often it is asked
        if (close_call != nullptr) {
            close_call(*this);
        }
    }
    // A device on signal time only (signal_time not null).
    void write_at(uint8_t code, int64_t due_ns) const {
        signal_time->write_at(*this, code, due_ns);
    }
    int64_t signal_now() const { return signal_time->signal_now(*this); }
    int64_t take_back_after(int64_t time_ns) const {
        return signal_time->take_back_after != nullptr
                   ? signal_time->take_back_after(*this, time_ns)
                   : NOTHING_TAKEN_BACK;
    }
    void hold_until(int64_t until_ns) const {
        if (signal_time->hold_until != nullptr) {
            signal_time->hold_until(*this, until_ns);
        }
    }
    // A device that marks runs only (run_marks not null).
    void run_started(const char* signal_name) const { run_marks->run_started(*this, signal_name); }
    void run_stopped() const { run_marks->run_stopped(*this); }
};

// Who holds a device opened for a run, freeing it when it lets go; a constant
// device is held the same way and never freed.
struct PortDeviceRelease {
    void operator()(const PortDevice* device) const {
        if (device->destroy_call != nullptr) {
            device->destroy_call(*device);
        }
    }
};
using OwnedPortDevice = std::unique_ptr<const PortDevice, PortDeviceRelease>;

// What a device calls when it fails, given to it when it is opened, so that no
// device reaches up to the program that chose it.
struct PortFailureCalls {
    // On the sample loop's thread, from a write: the line says what failed, and
    // the run and then the program end.
    void (*write_failed)(const char* line);
    // On the device's own thread (a recording's writer, the sound thread): wakes
    // the program so that it ends even while no sample is written. May be null.
    void (*device_failed)();
    // On any thread: what the device's status says changed (a recording stopped
    // at its size limit), so the screen is to be drawn now, not at the next
    // key. May be null.
    void (*status_changed)() = nullptr;
};

// Failures go nowhere: for tests and tools that watch the device's report instead.
inline constexpr PortFailureCalls IGNORE_PORT_FAILURES = {[](const char*) {}, nullptr};

// The device that writes to data_port reach; null installs the one that takes
// writes without effect.
void install_port_device(const PortDevice* device);

namespace port_device_detail {
extern const PortDevice* installed;  // never null
}

// Read on every sample, so inline: one load, no call.
inline const PortDevice* installed_port_device() {
    return port_device_detail::installed;
}

// "0x378": how a port's address is named in messages.
std::string port_address_text(uint16_t port);
