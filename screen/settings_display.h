#pragma once
void draw_settings();
