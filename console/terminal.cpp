// Placeholder until the terminal front end lands.
#include "console/terminal.h"
bool start_terminal() { return true; }
void stop_terminal() {}
void set_terminal_exit_cleanup(TerminalExitCleanup) {}
