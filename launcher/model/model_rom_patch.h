// ROM patching for cartridge consoles: the user's IPS/BPS patch applied to
// the verified source ROM and published into the game's patched-ROM cache,
// and the game's MSU-1 patch applied once beside the image.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/model/launcher_model.h"

extern "C" {
void launcher_model_set_rom_patch(LauncherModel* m, const char* path);
void launcher_model_clear_rom_patch(LauncherModel* m);
void launcher_model_toggle_rom_patch(LauncherModel* m);
// 1 ready to launch (from the plain ROM or the published cache file), 0
// blocked with the reason in `patch_status`.
int launcher_model_prepare_rom_patch(LauncherModel* m);
void launcher_model_apply_msu1_patch(LauncherModel* m);
void launcher_model_skip_msu1_patch(LauncherModel* m);

// A whole file in a new malloc block (at least 1 byte; free it); 1 on
// success, 0 with nothing returned.
int lm_read_whole_file(const char* path, uint8_t** out_data, size_t* out_size);
// The final component's extension with its dot when it is under 13
// characters, else ".rom".
const char* lm_path_extension(const char* path);
// Folder + name without its last extension + ".msu1" + that extension; 0 when
// it does not fit (out is then empty).
int lm_msu1_target_path(const char* path, char out[600]);
}
