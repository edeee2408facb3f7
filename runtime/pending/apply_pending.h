// Services the start-up's configuration step calls whose owners are not built
// yet. Each declaration goes when its owner's header declares it; the
// stand-ins beside this file store nothing.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/patches/site_patches.h"

extern "C" {

// Widescreen configuration globals the front end writes.
extern bool g_ws_auto_ui_proportional_cfg;
}

#include "frontend/present/present_cadence.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_tags.h"

extern "C" {
// The OpenGL renderer's start-up switches.
int gl_renderer_set_wide_fast(int on);
int gl_renderer_set_texture_window_batching(int on);

// The mod runtime's title netplay profile: null while no mod registers one.
struct PSXModNetplayProfile {
    const char* settings_package_id;  // null or empty: names no package
};
const PSXModNetplayProfile* psx_mod_netplay_profile(void);
}

namespace KelvaneV4 {
// Loads the mods under `mods_root` for the game; false with `error` set when
// the mod runtime cannot start (the run goes on without mods).
bool mod_runtime_initialize(const std::filesystem::path& mods_root, const std::string& game_id, uint32_t entry_pc,
                            const std::string& exe_path, std::string& error);
void mod_runtime_set_netplay_content_negotiation(bool on);
void mod_runtime_set_hide_hidden_features(bool on);
// Fixes the mod set for the boot of `disc`; false with `error` set when the
// selected mods cannot launch.
bool mod_runtime_commit(const std::string& disc, std::string& error, bool announce);
}  // namespace KelvaneV4

// Netplay's mod set for `disc` (the peers' agreed mods, or none); false with
// `error` set.
bool netplay_commit_mods(const std::string& disc, std::string& error);
