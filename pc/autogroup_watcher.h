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

// A connection to the session's watcher, and the answers it still owes.
struct WatcherLink {
    int fd = -1;
    int owed = 0;
};

// A connection to the session's watcher, started if there is none; fd -1
// where none can be had (then the group is not lowered).
WatcherLink join_autogroup_watcher(const char* own_file);

// This instance holds the group lowered: true once the watcher counts it, so
// that neither a lowering after it nor a group found lowered can meet another
// instance's putting back.
bool hold_autogroup(WatcherLink& link);
// This instance holds it no more. At once: put back, where it was the last
// holder, before this returns (waited for up to timeout_ms). Else put back
// a fifth of a second later unless this instance holds it again by then, as
// it does at a key's next run.
bool let_go_of_autogroup(WatcherLink& link, bool at_once, int timeout_ms);

// "/autogroup-471 nice 0": the group's name and nice; false if the text says
// nothing of the kind. Plain code, safe in the watcher after its fork.
bool parse_autogroup(const char* text, int length, char* name, int name_size, int& nice);
// The nice written to the group file: 0, or the errno of the refusal.
int write_autogroup_nice(const char* file, int nice);
