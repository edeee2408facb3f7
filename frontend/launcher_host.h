// The program's side of the launcher contract (launcher/launcher_bridge.h):
// the disc, BIOS and memory-card callbacks it hands a launcher, the game-info
// fill, the game launcher window's run and the launch state the callbacks
// read. frontend/launcher_bridge.cpp and frontend/host/bmr_launcher_window.cpp
// implement them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/launcher_bridge.h"

extern "C" {

// 1 when the record was filled; 0 for a null record or an empty path.
int ae_disc_verify(const char* path, VivovaLauncherCDiscVerify* out);
// 1 when the record was filled (every refusal included); 0 for a null record.
int ae_bios_verify(const char* path, VivovaLauncherCBiosVerify* out);
// 1 when the record was filled (a missing file gives zeros); 0 for a null
// argument or an empty path.
int ae_memcard_inspect(const char* path, VivovaLauncherCMemcard* out);
// Runs tools/prepare_disc.py (found upward from the executable) with python3
// on a 2448-byte-sector dump; 1 with the prepared image's path in out_path.
int ae_prepare_disc(const char* source, char* out_path, size_t out_size, char* err, size_t err_size);
// Builds the BIOS module for a known retail image; 1 when it is ready.
int ae_bios_prepare(const char* path, char* err, size_t err_size, VivovaLauncherProgressFn progress, void* user);
// The two sidecar paths the game-info fill hands out: executable folder /
// "keybinds.ini" and / "config.ini" (argv0 null means empty).
void ae_vez_set_sidecar_paths(const char* argv0);
// Fills the game facts and this host's callbacks; the caller zero-fills the
// record first and sets the disc set and the readiness fields afterwards.
void ae_fill_psx_launcher_game_info(VivovaLauncherCGameInfo* info, const char* title, const char* region_label,
                                    int32_t player_count, int32_t offer_vulkan, int32_t pad_mode_locked,
                                    int32_t device_locked, int32_t pad_mode, const char* const* language_labels,
                                    int32_t language_count);
// Whether the lobby's peer is an ICE hub.
int ae_np_launch_is_ice_hub(const VivovaLauncherCNetplayLaunch* launch);

// The game launcher window (its own library): runs until the user plays (0),
// closes (1), no window could be made (2), a rebuild relaunch (3) or a hand-over
// to another regional edition (4). A chosen disc lands in `result`.
int vivova_launcher_run_window(const char* title, VivovaLauncherCSettings* settings, VivovaLauncherCGameInfo* info,
                               const char* exe_dir, const char* disc_path, char* result, size_t result_size);
// Leave SDL initialised when the window closes.
void vivova_launcher_set_preserve_sdl(int preserve);
}

// The launch state the callbacks read (the start-up sequence sets it).
extern const char* g_lnch_argv0;
extern uint32_t g_lnch_expected_crc;
extern bool g_lnch_has_crc;
// Whether the game can be generated and rebuilt here (never in this build).
extern bool g_lnch_can_regenerate;
// The session's netplay disc: its TOC fingerprint and whether it was accepted.
extern std::string g_session_disc_fp;
extern bool g_session_netplay_disc_ok;
