// The keeper of a session's autogroup nice: a small process of its own, one
// for each session (and user), that outlives the instances which lowered the
// group, so that the nice the session had comes back however they end, a
// SIGKILL included. Instances find it by an abstract unix socket named for
// the user and the group; the first to need one starts it. It reads the
// group's nice when the first run lowers it, puts it back when the last
// holder lets go (its connection closed counts), and ends once no instance is
// connected. It holds no descriptor of the program, no terminal, and is no
// process's zombie.
#pragma once

#include <cstdint>

// What an instance and the watcher say: one byte each way, the instance
// tells, the watcher answers once it has done it (but to a let-go for later,
// which needs no answer).
namespace autogroup_protocol {
inline constexpr char HOLD = 'L';
inline constexpr char LET_GO = 'R';
inline constexpr char LET_GO_LATER = 'r';
inline constexpr char HELD = 'k';
inline constexpr char PUT_BACK = 'd';
inline constexpr int MAX_CLIENTS = 64;
}  // namespace autogroup_protocol

// The watcher's body, in the process forked for it, on the socket bound for
// it: system calls and plain code only, as after a fork of a threaded
// process. It ends the process when no instance is connected.
[[noreturn]] void run_autogroup_watcher(int listener, const char* own_file);

// The monotonic clock in milliseconds: plain code, safe in the watcher.
int64_t autogroup_monotonic_ms();

// "/autogroup-471 nice 0": the group's name and nice; false if the text says
// nothing of the kind. Plain code, safe in the watcher after its fork.
bool parse_autogroup(const char* text, int length, char* name, int name_size, int& nice);
// The nice written to the group file: 0, or the errno of the refusal.
int write_autogroup_nice(const char* file, int nice);
