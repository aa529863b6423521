// The menu bar with its Start/Stop indicator, and the help panel.
#pragma once

#include <cstdint>

inline constexpr int MENU_BAR_ROW = 24;
inline constexpr int HELP_PANEL_ROW = 18;

// Four blank lines, as a help page is laid out (its own page is each menu's row).
extern const char blank_help_text[];

// Bar, help panel, then the cursor parked at column 80, row 25.
void update_menu_area();

// The ten cells of row 24 for the menu (a row of menus), the indicator in F2's place.
void draw_menu_bar(int16_t menu);

// Rows 18 to 21: the page (a row of menus) while help_visible is 1, else blanks.
void draw_help_panel(int16_t page);
