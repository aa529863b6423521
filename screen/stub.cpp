// Placeholder until the screens land.
#include "screen/menu_bar.h"
#include "screen/settings_display.h"
#include "screen/title_screen.h"
void show_title_screen() {}
void update_menu_area() {}
void draw_settings() {}
