// The model's storage-media and accessory options: memory cards, multitap,
// stylus, transfer paks, audio device, battery saves, MSU-1, solar sensor,
// integer scale, HD pack, zapper and the game password. An option the game
// does not offer, a bad slot or port, or a null model does nothing.
#pragma once
#include <cstdint>

#include "launcher/model/launcher_model.h"

extern "C" {
void launcher_model_set_memcard_path(LauncherModel* m, int slot, const char* path);
// 0 for an empty path, 1 for a bad slot, -1 when formatting fails; else the
// inspection's result.
int launcher_model_new_memcard(LauncherModel* m, int slot, const char* path);
// Off is stored as -1, on as 1.
void launcher_model_toggle_memcard(LauncherModel* m, int slot);
int launcher_model_memcard_enabled(const LauncherModel* m, int slot);
// Bit n: block n + 1 in use.
uint16_t launcher_model_memcard_blocks_used(const LauncherModel* m, int slot);

int launcher_model_multitap_available(const LauncherModel* m);
int launcher_model_multitap_enabled(const LauncherModel* m);
void launcher_model_toggle_multitap(LauncherModel* m);
int launcher_model_multitap_analog_available(const LauncherModel* m);
int launcher_model_multitap_analog_enabled(const LauncherModel* m);
void launcher_model_toggle_multitap_analog(LauncherModel* m);

int launcher_model_virtual_stylus_available(const LauncherModel* m);
int launcher_model_virtual_stylus_enabled(const LauncherModel* m);
void launcher_model_toggle_virtual_stylus(LauncherModel* m);

void launcher_model_set_tpak_rom(LauncherModel* m, int port, const char* path);
void launcher_model_set_tpak_save(LauncherModel* m, int port, const char* path);
void launcher_model_clear_tpak(LauncherModel* m, int port);
int launcher_model_tpak_enabled(const LauncherModel* m, int port);
void launcher_model_toggle_tpak(LauncherModel* m, int port);

void launcher_model_set_audio_device(LauncherModel* m, const char* name);
// The name, or "(system default)".
const char* launcher_model_audio_device_label(const LauncherModel* m);

// The old save is kept as "<save>.bak" first; a copy that fails leaves the save
// as it was.
void launcher_model_import_sram(LauncherModel* m, const char* source);
void launcher_model_clear_sram(LauncherModel* m);
// Copies through a temporary file beside `to`, flushed to disk, and renames it
// over `to` once the whole source is written; 1 on success, 0 with `to`
// untouched otherwise.
int lm_copy_file(const char* from, const char* to);

void launcher_model_toggle_msu1(LauncherModel* m);
void launcher_model_set_msu1_dir(LauncherModel* m, const char* path);

void launcher_model_set_solar_zip(LauncherModel* m, const char* text);
void launcher_model_set_solar_country(LauncherModel* m, const char* text);
void launcher_model_set_solar_source(LauncherModel* m, int source);
void launcher_model_set_solar_manual_step(LauncherModel* m, int step);
void launcher_model_set_solar_full_sun(LauncherModel* m, int watts);

void launcher_model_toggle_integer_scale(LauncherModel* m);
void launcher_model_toggle_hdpack(LauncherModel* m);
void launcher_model_set_hdpack_dir(LauncherModel* m, const char* path);

void launcher_model_toggle_zapper_mouse(LauncherModel* m);
void launcher_model_toggle_zapper_crosshair(LauncherModel* m);

// Twelve digits 1..8 (blanks, tabs, line ends and '-' between them) into the
// game's password save record, or the text into its password text file.
void launcher_model_password_commit(LauncherModel* m, const char* text);
}
