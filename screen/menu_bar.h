#pragma once
void update_menu_area();
