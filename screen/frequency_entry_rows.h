// Rows 18 and 19 of the frequency menu with the instrument, while no help page
// is shown: the invitation to type a frequency, or the entry and why Enter set
// nothing.
#pragma once

inline constexpr int ENTRY_ROW = 18;
inline constexpr int ENTRY_MESSAGE_ROW = 19;

// Drawn after the help panel, which blanked the rows.
void draw_frequency_entry();
