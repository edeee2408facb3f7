// The save-state menu image: twelve slots, three at a time, with thumbnails
// and save times, drawn in software and rebuilt only when something shown changed.
#pragma once
#include <cstdint>

extern "C" {

enum : int { SAVESTATE_MENU_W = 640, SAVESTATE_MENU_H = 480 };

// Slot clamped to 0..11; a change of either marks the image stale.
void psx_savestate_menu_set_state(int open, int slot);
// After a save or a disc change: the slot files are read again at the next build.
void psx_savestate_menu_note_slots_changed(void);
int psx_savestate_menu_needs_present(void);
// While open: 1 with the 640 x 480 pixels (rebuilt when stale); else 0 with
// null and zero sizes. Any out pointer may be null.
int psx_savestate_menu_overlay_image(const uint32_t** out_pixels, int* out_width, int* out_height);
// Times the image was drawn since power-on.
uint32_t psx_savestate_menu_redraws(void);
// Power-on: closed, slot 0, image stale.
void psx_savestate_menu_power_on_reset(void);
}
