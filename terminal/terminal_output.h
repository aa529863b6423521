// Presenting frames: the console model rendered to the terminal, taking it over
// and giving it back, and the logic's requests for a frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tty {

// How a frame's write waits while the terminal takes no more: the input's wait,
// which still reads keys and acts on a quit (without one, a full terminal ends the write).
void set_room_wait(bool (*wait)());

// Sends what the terminal accepts before the deadline: the ways out use it.
void write_until(const std::string& text, int64_t deadline_ms);

// The program's modes and its screen; the frame itself follows with redraw_fully.
void take_over();

// Bounded, and only a terminal the program holds: after Ctrl-Z, or once the
// shell has it in the foreground, the terminal is the shell's and stays as it is.
void give_back();

// The whole frame again, at the terminal's current size.
void redraw_fully();

// The terminal's size, 80 x 25 where it cannot be read.
void query_size(int& rows, int& columns);
void reset_rendering();

// Console thread: presents the frame the logic asked for, if there is a new
// one; false once told to stop.
bool serve_frame_request();

// Wakes the logic waiting for a frame: a key ends that wait too.
void notify_frame_waiters();

// The logic's side: a snapshot of the model, if it changed, for the console
// thread to present.
void request_frame();

// Until the terminal has the frame, or a key comes: the run about to start would
// end at that key anyway, so a terminal that takes no output cannot delay it.
void wait_for_presented(std::chrono::milliseconds limit);

// Tells the console thread to stop presenting, ending a write in progress too.
void request_stop();

}  // namespace tty
