// What plug-ins and the front end change or read while the game runs: live
// option changes with their overrides in front of the committed plan, the
// option and resource services of plug-in callbacks, HD texture pack control,
// feature switches and option edits of the selection, saving it, the vsync
// note, and the netplay own-view rules. Main (emulation) thread only.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "mods/plan/mod_resolution.h"
#include "runtime/ext/mod_hooks.h"  // psx_mod_option_value

extern "C" {
// Called with the option id and its new value; nonzero takes the change.
typedef int (*PsxModOptionChangedFn)(const char* option, const char* value);
// 1 stored (an earlier callback of the id is replaced); 0 for a null or empty
// id or a null callback.
int psx_mod_register_option_changed_plugin(const char* id, PsxModOptionChangedFn callback);

int psx_mod_option_live_capable(const char* package, const char* feature);
int psx_mod_option_live_host_only(const char* package, const char* feature);
// 1 taken by a plug-in, 0 not taken (any override rolled back), -1 refused
// during netplay for a feature that is not host-only.
int psx_mod_set_option_live(const char* package, const char* feature, const char* option, const char* value);

// psx_mod_option_value (runtime/ext/mod_hooks.h) for the feature of the plug-in whose callback runs.
int psx_mod_current_option_value(const char* option, char* out, size_t capacity);
int psx_mod_current_resource_path(const char* resource, char* out, size_t capacity);

int psx_mod_set_hd_texture_pack(const char* resource, int replacements, int dump);
int psx_mod_set_hd_texture_dump(int enabled);
int psx_mod_reload_hd_texture_pack(void);

// Selection edits: 1 done (the preview refreshed), 0 with the reason in the
// mod runtime's last error.
int psx_mod_feature_enable(const char* package, const char* feature, int enabled);
int psx_mod_feature_set_option(const char* package, const char* feature, const char* option, const char* value);
// Writes mods/state.toml; 0 before initialisation or when the write fails.
int psx_mod_save_selection(void);

// From inside a plug-in callback: its feature forces vsync off.
void mod_runtime_note_vsync_forced_off(void);
}

namespace Kelvane {

// Empties the live overrides; every plan installation does.
void reset_live_option_overrides();
// "<package>/<feature>" of the features that forced vsync off in this process.
const std::map<std::string, bool>& mod_runtime_vsync_forced_features();

// Features of `plan` that may run for one player's own view, in byte order.
std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution& plan);
// The host-only flag of the feature in the package's selected version.
bool mod_runtime_feature_host_only(const std::string& package, const std::string& feature);
bool mod_runtime_netplay_view_active();
bool mod_runtime_netplay_input_active();

// Test only: the overrides and vsync notes gone; netplay seen as `running`
// (-1: ask the netplay session again).
void mod_live_reset_for_test();
void mod_live_set_netplay_for_test(int running);

}  // namespace Kelvane
