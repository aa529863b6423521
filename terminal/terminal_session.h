// The state the terminal front end's parts share (terminal.cpp, its signals,
// its output and its key reading); nothing outside terminal/ includes it.
#pragma once

#include <termios.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "console/colour_palette.h"
#include "console/key_decoder.h"
#include "console/screen_renderer.h"
#include "console/terminal_description.h"

namespace tty {

inline constexpr char WAKE_BYTE = 0;  // on the wake pipe: the logic asks for a frame
inline constexpr char FAULT_BYTE =
    127;  // on the quit pipe: a fault ends the program (no signal is 127)
inline constexpr char STOP_BYTE = 126;  // on the quit pipe: the logic has quit, presenting ends

// The terminal front end's session: one record, which every part of it and
// the signal handlers reach through `session`.
struct TerminalSession {
    // Set before the console thread starts; read by the signal handlers. The
    // terminal is non-blocking, so that no write can keep a quit from being seen.
    int tty_fd = -1;
    int wake_pipe[2] = {-1, -1};  // frame requests and the signals that keep the program
    int quit_pipe[2] = {-1, -1};  // quit signals, faults and the logic's stop: seen even mid-write
    termios original_modes{};
    termios program_modes{};
    // terminal.h's TerminalExitCleanup, TerminalSuspendCall and TerminalFaultReport.
    void (*exit_cleanup)() = nullptr;
    void (*suspend_call)(bool stopping) = nullptr;
    int (*fault_report)() = nullptr;

    // The terminal is in the program's modes and shows its screen. Written by the
    // console thread (by main once it has ended), read by the crash handler too.
    std::atomic<bool> terminal_taken{false};

    // Guards what the logic's thread and the console thread share (frames, key waits).
    std::mutex shared_mutex;

    // The console thread only (and the main thread before it starts, after it ends).
    TerminalStrings strings;
    KeyDecoder decoder;

    // The console thread and what it was started with.
    ColourDepth colour_setting = ColourDepth::automatic;
    std::string window_title;
    std::atomic<int> fault_fd{-1};  // the quit pipe, for request_fault_exit on any thread
    bool running = false;
    std::thread console_thread;

    // Frames, shared by the logic's thread and the console thread under shared_mutex.
    std::condition_variable frame_presented;
    ScreenSnapshot requested_frame;
    uint64_t requested_generation = 0;
    uint64_t presented_generation = 0;
    bool stop_requested = false;
    // The logic's thread only.
    uint32_t last_requested_change = 0;
    bool frame_ever_requested = false;
    // The console thread only.
    RendererState renderer;
    ScreenSnapshot frame;
    std::string unsent_output;  // the rest of a frame given up for a quit: sent before the restore
    // How a write waits for room; the front end gives the wait that still reads keys.
    bool (*room_wait)() = [] { return false; };

    uint16_t watch_at_last_wait = 0;  // the key reader's, on the logic's thread

    // What a fault writes to give the terminal back: made before any fault can come.
    char crash_reset[512] = {};
    size_t crash_reset_length = 0;
};

// Set at the program's start, before any thread or handler: constant.
extern TerminalSession* const session;

int64_t monotonic_ms();
bool in_foreground();

}  // namespace tty
