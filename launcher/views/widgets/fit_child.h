// Child regions that follow their content's height. Dear ImGui 1.86 cannot
// size a child to what it holds, so each region takes the height its content
// had on the last frame (the first frame after a change fills the space).
#pragma once

// Opens the region `name`, `width` wide (0: the available width).
void views_begin_fit_child(const char* name, float width, bool border = false);
// Closes it and keeps the height of what was drawn for the next frame.
void views_end_fit_child(const char* name);
// Tests: forget every kept height.
void views_fit_child_reset(void);
