// Reading keys: the terminal's bytes decoded into the keyboard ring, and the
// logic's wait for the next key.
#pragma once

namespace tty {

// Reads what the terminal sent and stores the keys; a hang-up quits as SIGHUP.
void read_terminal();

// Stores a key the decoder was holding back (a lone Esc) once its wait is over.
void settle_key_wait();

// How long the console thread may sleep before the decoder needs it.
int key_wait_ms();

// While the terminal takes no output, keys are still read (Alt-X must work) and
// quits acted on; false once the logic asks presenting to stop.
bool wait_for_room_or_quit();

// The keyboard's wait on the logic's thread: show what the logic drew, then
// sleep until a key comes.
void wait_for_key();
void start_key_waits();

}  // namespace tty
