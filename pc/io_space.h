// The PC's I/O space on Linux: the data register reaches the installed port
// device, port 0x21 a virtual interrupt mask register.
#pragma once

// Called when bit 0 of the virtual mask register changes: masked true when a
// run starts generating, false when it ends. Null: nothing happens.
using TimerMaskHook = void (*)(bool masked);
void set_timer_mask_hook(TimerMaskHook hook);
