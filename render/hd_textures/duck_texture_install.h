// Whether a folder a user picked holds exactly one complete DuckStation-layout
// pack for a game, every image decoded to prove it.
#pragma once
#include <cstddef>

extern "C" {
// 1 installed, with the absolute pack folder in pack_path; 0 not. The status
// line (shown to the user unchanged) goes to `status` whenever it is given.
// game_id is compared by its letters and digits only, in any case.
int gpu_hd_textures_validate_install(const char* folder, const char* game_id, char* pack_path,
                                     size_t pack_path_size, char* status, size_t status_size);
}
