// The sample output loop.
#pragma once

// With output stopped, waits for a key; with output started, plays the selected
// table to data_port until a key arrives. The key is left waiting either way.
void run_output();
