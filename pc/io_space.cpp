// The PC's I/O space as the output logic sees it.
#include "pc/io_space.h"

#include "common/globals.h"
#include "output/pc_ops.h"
#include "ports/port_device.h"

namespace {

uint8_t interrupt_mask = 0xB8;  // a typical PC mask: timer and keyboard unmasked
TimerMaskHook timer_mask_hook = nullptr;

// The hook hears only changes of the timer's bit: from 0xB8, setting that bit calls it with true,
// and writing the same value again calls nothing. The mask is stored first, so a hook that reads
// the port sees the new value.
void write_interrupt_mask(uint8_t value) {
    const bool was_masked = (interrupt_mask & TIMER_IRQ_BIT) != 0;
    const bool masked = (value & TIMER_IRQ_BIT) != 0;
    interrupt_mask = value;
    if (masked != was_masked && timer_mask_hook != nullptr) {
        timer_mask_hook(masked);
    }
}

}  // namespace

// Installing a hook does not report the present mask; null removes it.
void set_timer_mask_hook(TimerMaskHook hook) {
    timer_mask_hook = hook;
}

// Writes to other ports have no effect. A data write needs an installed device, as the pointer is
// used unchecked.
void write_port_byte(uint16_t port, uint8_t value) {
    if (port == data_port) {
        installed_port_device()->write_data(value);
    } else if (port == PIC_MASK_PORT) {
        write_interrupt_mask(value);
    }
}

bool data_port_on_signal_time() {
    return installed_port_device()->signal_time != nullptr;
}

int64_t data_port_signal_now() {
    return installed_port_device()->signal_now();
}

void write_data_port_at(uint8_t value, int64_t due_ns) {
    installed_port_device()->write_at(value, due_ns);
}

int64_t take_back_data_port_writes_after(int64_t time_ns) {
    return installed_port_device()->take_back_after(time_ns);
}

void hold_data_port_until(int64_t until_ns) {
    installed_port_device()->hold_until(until_ns);
}

// The mask reads back as written, so a caller can change one bit and keep the others; the data
// port, like the rest, reads 0xFF and not its last byte.
uint8_t read_port_byte(uint16_t port) {
    return port == PIC_MASK_PORT ? interrupt_mask : 0xFF;
}
