// Live option changes and the option, resource and HD texture services that
// plug-ins call from their callbacks; saving the selection and the note of a
// feature that forced vsync off.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "mods/session/mod_live.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "render/hd_textures/hd_textures.h"
#include "runtime/state/netplay.h"

using Kelvane::ModResolution;
using Kelvane::RuntimeMods;
using Plugin = ModResolution::Plugin;

namespace {

// Filled from static initialisers, before this file's own may have run.
std::map<std::string, PsxModOptionChangedFn>& option_changed_plugins() {
    static std::map<std::string, PsxModOptionChangedFn> map;
    return map;
}
// Keyed by live_option_key. An entry here wins over the committed plan in psx_mod_option_value
// until it is rolled back or the overrides are reset.
std::map<std::string, std::string> live_option_values;
// Used as a set: the value is always true, and the presence of a key also means the feature has
// already been handled.
std::map<std::string, bool> vsync_forced_features;
// -1 asks the netplay session; 0 and above replace its answer.
int s_netplay_for_test = -1;

bool netplay_running() { return s_netplay_for_test >= 0 ? s_netplay_for_test != 0 : psx_netplay_active() != 0; }

// Both parts are needed: a plan that failed to resolve must not offer its plug-ins or options.
bool plan_usable() {
    const RuntimeMods& s = Kelvane::mod_runtime_state();
    return s.initialized && s.plan.ok;
}

// The 0x1F separator keeps the parts apart: package "a" with feature "bc" and package "ab" with
// feature "c" would otherwise give the same key.
std::string live_option_key(const char* package, const char* feature, const char* option) {
    std::string key = package;
    key += '\x1F';
    key += feature;
    key += '\x1F';
    key += option;
    return key;
}

// Several plug-ins of a plan can carry the same package and feature, so callers walk the whole
// list instead of stopping at the first match.
bool names(const Plugin& p, const char* package, const char* feature) {
    return p.package == package && p.feature == feature;
}

// Copies `value` with its NUL when it is not empty and fits; `out` stays
// empty otherwise.
int copy_out(const std::string& value, char* out, size_t capacity) {
    // The NUL counts: a value of 4 characters needs a capacity of 5. A value that does not fit is
    // refused whole, never cut short.
    if (value.empty() || capacity < value.size() + 1) return 0;
    std::memcpy(out, value.c_str(), value.size() + 1);
    return 1;
}

// Called before any argument check, so a caller that ignores the result still finds an empty
// string; hence the tolerance for a null buffer.
void clear_out(char* out, size_t capacity) {
    if (out && capacity > 0) out[0] = '\0';
}

// Runs an option-changed callback under the hook context of its plug-in.
int call_in_context(const Plugin& plugin, PsxModOptionChangedFn callback, const char* option, const char* value) {
    ModFunctionEntryContext saved;
    mod_runtime_function_entry_context_save(&saved);
    // Starts from a copy of the current context and changes three fields, so the rest carries
    // over. The change may come from inside another hook, whose CPU state and finished mark must
    // not reach this callback.
    ModFunctionEntryContext context = saved;
    context.plugin = &plugin;
    context.cpu = nullptr;
    context.finished = 0;
    mod_runtime_function_entry_context_restore(&context);
    int result = 0;
    try {
        result = callback(option, value);
    } catch (...) {
        // The outer context has to come back on this path too, or later service calls would be
        // answered for the wrong plug-in.
        mod_runtime_function_entry_context_restore(&saved);
        throw;
    }
    mod_runtime_function_entry_context_restore(&saved);
    return result;
}

}  // namespace

namespace Kelvane {

void reset_live_option_overrides() { live_option_values.clear(); }

const std::map<std::string, bool>& mod_runtime_vsync_forced_features() { return vsync_forced_features; }

void mod_live_reset_for_test() {
    live_option_values.clear();
    vsync_forced_features.clear();
    s_netplay_for_test = -1;
}

void mod_live_set_netplay_for_test(int running) { s_netplay_for_test = running < 0 ? -1 : running; }

}  // namespace Kelvane

extern "C" {

// The id is copied into the map key, so the caller's string need not outlive the call; the
// callback must stay valid for as long as it is registered.
int psx_mod_register_option_changed_plugin(const char* id, PsxModOptionChangedFn callback) {
    if (!id || !id[0] || !callback) return 0;
    option_changed_plugins()[id] = callback;
    return 1;
}

int psx_mod_option_live_capable(const char* package, const char* feature) {
    if (!package || !feature || !plan_usable()) return 0;
    const auto& callbacks = option_changed_plugins();
    // One plug-in of the feature with a registered callback is enough.
    for (const Plugin& p : Kelvane::mod_runtime_state().plan.plugins)
        if (names(p, package, feature) && callbacks.count(p.id)) return 1;
    return 0;
}

int psx_mod_option_live_host_only(const char* package, const char* feature) {
    if (!package || !feature || !plan_usable()) return 0;
    bool matched = false;
    for (const Plugin& p : Kelvane::mod_runtime_state().plan.plugins) {
        if (!names(p, package, feature)) continue;
        // Unlike the live-capable test, this needs every plug-in of the feature to agree; a single
        // one that is not host-only decides it.
        if (!p.host_only) return 0;
        matched = true;
    }
    // A feature with no plug-in in the plan does not count as host-only.
    return matched ? 1 : 0;
}

int psx_mod_set_option_live(const char* package, const char* feature, const char* option, const char* value) {
    if (!package || !feature || !option || !value) return 0;
    // Comes before the plan check, so during netplay a refused feature gives -1 even when no plan
    // is usable.
    if (netplay_running() && !Kelvane::mod_runtime_feature_host_only(package, feature)) return -1;
    if (!plan_usable()) return 0;
    const std::vector<Plugin>& plugins = Kelvane::mod_runtime_state().plan.plugins;
    bool any = false;
    for (const Plugin& p : plugins) any = any || names(p, package, feature);
    if (!any || !psx_mod_option_live_capable(package, feature)) return 0;

    const std::string key = live_option_key(package, feature, option);
    const auto old = live_option_values.find(key);
    const bool had = old != live_option_values.end();
    // A copy, because the assignment below overwrites the string the iterator refers to.
    const std::string previous = had ? old->second : std::string();
    // Stored before the callbacks run, so a callback that reads the option back already sees the
    // new value.
    live_option_values[key] = value;

    bool taken = false;
    const auto& callbacks = option_changed_plugins();
    for (const Plugin& p : plugins) {
        if (!names(p, package, feature)) continue;
        const auto cb = callbacks.find(p.id);
        if (cb == callbacks.end()) continue;
        // Every callback of the feature is called even after one has taken the change; one nonzero
        // result is enough to keep it.
        if (call_in_context(p, cb->second, option, value) != 0) taken = true;
    }
    if (taken) return 1;
    // Nobody took the change: an earlier override comes back, otherwise the key is removed so that
    // reads fall through to the plan again. Storing an empty string instead would hide the plan's
    // value.
    if (had)
        live_option_values[key] = previous;
    else
        live_option_values.erase(key);
    return 0;
}

int psx_mod_option_value(const char* package, const char* feature, const char* option, char* out, size_t capacity) {
    clear_out(out, capacity);
    if (!package || !feature || !option || !out || capacity == 0 || !plan_usable()) return 0;
    const auto live = live_option_values.find(live_option_key(package, feature, option));
    // An override settles the read even when it is empty or too long for the buffer: the result is
    // then 0, not the plan's value.
    if (live != live_option_values.end()) return copy_out(live->second, out, capacity);
    const RuntimeMods& s = Kelvane::mod_runtime_state();
    return copy_out(s.manager.feature_option_value(s.plan, package, feature, option), out, capacity);
}

int psx_mod_current_option_value(const char* option, char* out, size_t capacity) {
    clear_out(out, capacity);
    const Plugin* current = Kelvane::mod_runtime_state().current_plugin;
    // Outside a plug-in callback there is no feature to answer for, so the result is 0 and the
    // buffer stays empty.
    if (!current) return 0;
    return psx_mod_option_value(current->package.c_str(), current->feature.c_str(), option, out, capacity);
}

int psx_mod_current_resource_path(const char* resource, char* out, size_t capacity) {
    clear_out(out, capacity);
    if (!resource || !resource[0] || !out || capacity == 0) return 0;
    const RuntimeMods& s = Kelvane::mod_runtime_state();
    const Plugin* current = s.current_plugin;
    if (!plan_usable() || !current) return 0;
    for (const ModResolution::Resource& r : s.plan.resources) {
        // All three must match, so a plug-in cannot reach the resource of another feature by its
        // id.
        if (r.package != current->package || r.feature != current->feature || r.id != resource) continue;
        const std::u8string utf8 = r.path.u8string();
        return copy_out(std::string(utf8.begin(), utf8.end()), out, capacity);
    }
    return 0;
}

int psx_mod_set_hd_texture_pack(const char* resource, int replacements, int dump) {
    char path[4096];
    // Looks the folder up under the running plug-in's feature, so this works only from inside its
    // callback; a path over 4095 bytes fails here too.
    if (!psx_mod_current_resource_path(resource, path, sizeof path)) {
        std::fprintf(stderr, "kelvane: HD textures require a selected pack folder\n");
        return 0;
    }
    char status[512] = {};
    if (gpu_hd_textures_configure(path, replacements, dump, status, int(sizeof status))) {
        std::printf("kelvane: HD textures: %s (replacements %s, dumping %s)\n", path, replacements ? "on" : "off",
                    dump ? "on" : "off");
        return 1;
    }
    std::fprintf(stderr, "kelvane: HD textures: %s\n", status);
    return 0;
}

int psx_mod_set_hd_texture_dump(int enabled) {
    GpuHdTexturesDiag diag{};
    gpu_hd_textures_get_diag(&diag);
    // No root means no pack has been configured, and so no folder to dump into.
    if (!diag.root || !diag.root[0]) return 0;
    gpu_hd_textures_set_dump_enabled(enabled);
    return 1;
}

int psx_mod_reload_hd_texture_pack(void) {
    char status[512] = {};
    const int result = gpu_hd_textures_reload(status, int(sizeof status));
    // A nonzero result is handed on unchanged; only 0 is a failure with a status text to print.
    if (result != 0) return result;
    std::fprintf(stderr, "kelvane: HD textures: %s\n", status);
    return 0;
}

int psx_mod_save_selection(void) {
    RuntimeMods& s = Kelvane::mod_runtime_state();
    if (!s.initialized) return 0;
    std::string error;
    if (s.manager.save_state(&error)) return 1;
    std::fprintf(stderr, "kelvane: mods: could not save state.toml: %s\n", error.c_str());
    return 0;
}

void mod_runtime_note_vsync_forced_off(void) {
    const RuntimeMods& s = Kelvane::mod_runtime_state();
    const Plugin* current = s.current_plugin;
    if (!current || current->package.empty() || current->feature.empty()) return;
    const std::string key = current->package + "/" + current->feature;
    // The feature is recorded whether or not its manifest declares the flag. emplace reports an
    // existing key, so the notice below appears at most once per feature however often vsync is
    // forced off.
    if (!vsync_forced_features.emplace(key, true).second) return;
    if (const Kelvane::ModPackage* package = s.manager.selected_package(current->package)) {
        const Kelvane::ModFeature* declared = nullptr;
        for (const Kelvane::ModFeature& f : package->features)
            if (f.id == current->feature) declared = &f;
        if (declared && declared->vsync_off) return;
    }
    std::printf(
        "kelvane: mod %s forces vsync off but its manifest does not declare [[feature]] vsync = \"off\"; "
        "the launcher can show that only from now on, not before the first session\n",
        key.c_str());
}

}  // extern "C"
