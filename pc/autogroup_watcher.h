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

// A connection to the session's watcher, started if there is none: the
// descriptor, or -1 where none can be had (then the group is not lowered).
int join_autogroup_watcher(const char* own_file);

// This instance holds the group lowered: true once the watcher counts it, so
// that the lowering cannot come before another instance's putting back.
bool hold_autogroup(int connection);
// This instance holds it no more; waits up to timeout_ms for the group to be
// put back where it was the last holder.
// False if no answer came: the connection is then of no more use.
bool let_go_of_autogroup(int connection, int timeout_ms);

// "/autogroup-471 nice 0": the group's name and nice; false if the text says
// nothing of the kind. Plain code, safe in the watcher after its fork.
bool parse_autogroup(const char* text, int length, char* name, int name_size, int& nice);
// The nice written to the group file: 0, or the errno of the refusal.
int write_autogroup_nice(const char* file, int nice);
