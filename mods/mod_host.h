// What the mod runtime and its built-in plug-ins ask of the front end: the
// load, disc-speed and bezel requests of the built-ins, and the HUD draw
// callback a session start clears. The front end implements every function
// here; mods/ includes nothing of frontend/.
#pragma once
#include <cstdint>

extern "C" {

// ---- requests of the built-in plug-ins: 1 accepted, 0 refused ---------------
int psx_mod_set_bezel_artwork(const char* path);
int psx_mod_set_load_acceleration(uint32_t wall_multiplier, uint32_t release_frames);
int psx_mod_set_disc_speed(uint32_t divisor, uint32_t instant_budget);

// ---- the host's HUD draw callback -------------------------------------------
typedef void (*PsxHostDrawFn)(int width, int height, void* user);
void psx_host_set_hud_draw_cb(PsxHostDrawFn callback, void* user);
}
