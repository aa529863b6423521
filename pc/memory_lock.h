// Locked memory while a run is guarded: the sample loop must not wait for a page
// to come back from swap. Where the process may lock without limit (CAP_IPC_LOCK,
// or ulimit -l unlimited) everything is locked; under a user's limit only the
// loop's own pages are, so that no later mapping (a thread's stack, an
// allocation, a device's buffers) is refused for want of lockable memory.
#pragma once

// True when something was locked; unlock_run_memory undoes it.
bool lock_run_memory();
void unlock_run_memory();

// The process may lock any amount: its limit is unlimited, or it has CAP_IPC_LOCK
// (read from the status file's CapEff line).
bool may_lock_without_limit(const char* status_file);
