// The title screen and the fixed parts of the main screen.
#pragma once

// Texts in code page 437, NUL-terminated.
extern const char intro_text[];        // 13 lines, each ending CR LF: written as standard output
extern const char frame_text[];        // 3 rows of a full-width frame, the last corner left out
extern const char corner_text[];       // that bottom-right corner
extern const char title_text[];        // the title inside the top frame
extern const char upper_boxes_text[];  // the Frequency and Level boxes and captions
extern const char lower_boxes_text[];  // the Waveform and Mode boxes and captions
extern const char rule_text[];         // the rule above the help panel

// Title text, one key, then the frames, boxes and captions; ends in the main menu.
void show_title_screen();

// The frames, boxes and captions alone, in the main menu: a start that skips
// the title text.
void show_main_screen();
