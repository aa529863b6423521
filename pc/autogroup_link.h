// An instance's link to its session's autogroup watcher (pc/autogroup_watcher):
// found by the abstract socket named for the user and the group, started by
// the first instance that needs one.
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
