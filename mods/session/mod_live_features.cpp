// Feature switches and option edits while the game runs or before launch:
// stored in the selection, the preview re-resolved. The installed plan and the
// running game are left alone until the next commit.
#include <string>
#include <vector>

#include "mods/session/mod_live.h"
#include "mods/session/mod_runtime_state.h"
#include "render/hd_textures/duck_texture_install.h"

namespace Kelvane {

// Every stored edit ends here: the selection is resolved again into the preview while the
// installed plan stays as it is. Without a session disc there are no hashes to resolve against, so
// the preview becomes an empty resolution instead of keeping the one for an earlier disc.
int mod_runtime_refresh_preview() {
    RuntimeMods& s = mod_runtime_state();
    if (!s.session_disc.empty())
        s.preview = s.manager.resolve(s.game_id, s.exe_sha256, s.measured_disc_sha256, true);
    else
        s.preview = ModResolution();
    // The edit itself succeeded, so the text of an earlier failed edit must not linger.
    s.last_error.clear();
    return 1;
}

namespace {

// Always returns 0, so an edit can store its reason and report failure in one return statement.
int fail(const std::string& error) {
    mod_runtime_state().last_error = error;
    return 0;
}

// Every texture pack of the feature validated afresh (the remembered results
// of the launch check are neither used nor filled).
bool texture_packs_valid(const ModPackage& package, const std::string& feature, std::string& error) {
    const RuntimeMods& s = mod_runtime_state();
    for (const ModResource& r : package.resources) {
        // A resource with no texture game id is not a texture pack; a feature with no packs at all
        // therefore passes.
        if (r.feature != feature || r.texture_game_id.empty()) continue;
        // The validator takes a char path, so the path is turned into UTF-8 and copied byte by
        // byte out of the char8_t string.
        const std::u8string utf8 = s.manager.feature_resource_path(package.id, feature, r.id).u8string();
        const std::string path(utf8.begin(), utf8.end());
        std::vector<char> result(4096, 0), message(1024, 0);
        if (!gpu_hd_textures_validate_install(path.c_str(), r.texture_game_id.c_str(), result.data(), result.size(),
                                              message.data(), message.size())) {
            // The text is read up to its NUL below, so the last byte is forced to zero in case the
            // validator filled the buffer.
            message.back() = 0;
            error = message.data();
            return false;
        }
    }
    return true;
}

int feature_enable_impl(const char* package_id, const char* feature_id, int enabled) {
    if (!package_id || !feature_id) return 0;
    RuntimeMods& s = mod_runtime_state();
    const ModFeature* feature = s.manager.selected_feature(package_id, feature_id);
    const ModPackage* package = s.manager.selected_package(package_id);
    std::string error;
    // Only switching on is checked, so a feature whose pack fails the check can still be switched
    // off.
    if (enabled && package && !texture_install_check(*package, feature_id, &error, false)) return fail(error);
    // A legacy feature is switched through its whole package. A feature that is not found takes
    // the other branch, where the manager decides and supplies the error.
    const bool ok = feature && feature->legacy
                        ? s.manager.set_enabled(package_id, enabled != 0, &error)
                        : s.manager.set_feature_enabled(package_id, feature_id, enabled != 0, &error);
    return ok ? mod_runtime_refresh_preview() : fail(error);
}

int feature_set_option_impl(const char* package_id, const char* feature_id, const char* option_id, const char* value) {
    if (!package_id || !feature_id || !option_id || !value) return 0;
    RuntimeMods& s = mod_runtime_state();
    const ModFeature* feature = s.manager.selected_feature(package_id, feature_id);
    std::string error;
    bool ok;
    if (feature && feature->legacy) {
        ok = s.manager.set_option(package_id, option_id, value, &error);
    } else {
        const ModPackage* package = s.manager.selected_package(package_id);
        // Only the exact pair "replacements" = "true" makes the packs matter; other edits skip the
        // costly validation. It runs before the option is stored, so a bad pack leaves the
        // selection unchanged.
        if (package && std::string(option_id) == "replacements" && std::string(value) == "true" &&
            !texture_packs_valid(*package, feature_id, error))
            return fail(error);
        ok = s.manager.set_feature_option(package_id, feature_id, option_id, value, &error);
    }
    return ok ? mod_runtime_refresh_preview() : fail(error);
}

}  // namespace
}  // namespace Kelvane

extern "C" int psx_mod_feature_enable(const char* package, const char* feature, int enabled) {
    return Kelvane::feature_enable_impl(package, feature, enabled);
}

extern "C" int psx_mod_feature_set_option(const char* package, const char* feature, const char* option,
                                          const char* value) {
    return Kelvane::feature_set_option_impl(package, feature, option, value);
}
