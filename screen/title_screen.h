#pragma once
void show_title_screen();
