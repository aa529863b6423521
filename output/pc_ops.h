// The PC operations that the output logic uses: an I/O space, the BIOS timer
// tick, the keyboard buffer's tail and the counted-loop delay. On Linux they
// are provided by the files of pc/ named for what they stand in for.
#pragma once

#include <cstdint>

#include "common/output_status.h"
#include "console/keyboard.h"  // run_watch_word

// Master 8259 interrupt mask register; bit 0 masks the system timer.
inline constexpr uint16_t PIC_MASK_PORT = 0x21;
inline constexpr uint8_t TIMER_IRQ_BIT = 0x01;

// A byte to an I/O port: data_port reaches the port device, PIC_MASK_PORT the
// virtual mask register; any other port takes the write without effect.
void write_port_byte(uint16_t port, uint8_t value);

// Signal time: whether data_port's device takes each write at the time it is
// due (a virtual device) rather than when it comes (a real port).
bool data_port_on_signal_time();
// The device's signal clock, in nanoseconds (the monotonic clock's scale).
int64_t data_port_signal_now();
// A byte to data_port, due at due_ns on the device's signal clock.
void write_data_port_at(uint8_t value, int64_t due_ns);

// The writes to data_port due after time_ns that its device has not yet taken
// are taken back; gives the time from which the signal may be written afresh
// (INT64_MAX: nothing was taken back, it goes on after the last write).
int64_t take_back_data_port_writes_after(int64_t time_ns);

// The code last written to data_port is held up to until_ns, a burst's gap,
// not stopped: a device that would take the held level for output stopped
// (a sound card fades it) holds it that long, or until a take-back cuts it.
void hold_data_port_until(int64_t until_ns);

// A new signal starts with the next write within a run (a burst after the
// first): a recording marks it, as it marks a run's new signal.
void note_signal_start();

// The signal stops though the port is written after it (an output armed for
// a trigger holds a code of its own): a recording marks the stop here, on the
// signal's own last write.
void note_signal_stop();

// Output is stopped: what the PC held for the runs is let go (a real port's
// locked memory). Called at every pass while output is off.
void note_output_stopped();

// What the device at data_port says of where the output goes, for the
// screen's status line: asked at every pass, so it shows what holds now.
OutputStatus data_port_status();

// A byte from an I/O port: PIC_MASK_PORT reads the mask register back.
uint8_t read_port_byte(uint16_t port);

// Low byte of the BIOS timer tick count (about 18.2 ticks a second).
uint8_t bios_tick_byte();

// Runs count iterations of the counted loop; the compiler cannot remove or
// shorten it. Calibration and the sample delay both use it.
void busy_wait(uint32_t count);
