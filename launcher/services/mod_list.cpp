// Mod list visibility and the display-text hook.
#include "launcher/services/mod_list.h"

#include <cstring>

namespace {

// Decides which features and packages of a mod provider are shown, weighing each feature's hidden
// and enabled flags against the provider's hide_hidden_features flag. The package check and the
// count walk the features through the provider's two callbacks, and the count passes each one it
// reads to launcher_mod_feature_listed. No result is kept, so each call asks the provider afresh.
bool conceals(const VivovaLauncherCModProvider* p) { return p && p->hide_hidden_features != 0; }

// A walk needs both callbacks; a null provider counts as one that cannot be walked.
bool walkable(const VivovaLauncherCModProvider* p) { return p && p->feature_count && p->feature_get; }

}  // namespace

extern "C" int launcher_mod_feature_concealed(const VivovaLauncherCModProvider* provider,
                                              const VivovaLauncherCModFeature* feature) {
    if (!provider || !feature || !feature->hidden) return 0;
    return conceals(provider) ? 1 : 0;
}

extern "C" int launcher_mod_feature_listed(const VivovaLauncherCModProvider* provider,
                                           const VivovaLauncherCModFeature* feature) {
    if (!feature) return 0;
    if (!feature->hidden) return 1;
    if (conceals(provider)) return 0;
    return feature->enabled ? 1 : 0;
}

extern "C" int launcher_mod_package_listed(const VivovaLauncherCModProvider* provider, const char* package_id) {
    if (!walkable(provider) || !package_id || !conceals(provider)) return 1;
    const int count = provider->feature_count(provider->user_data);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        VivovaLauncherCModFeature f{};
        if (!provider->feature_get(provider->user_data, i, &f)) continue;
        // Ends the id inside its array, since strcmp would read past the field if the callback had
        // filled it completely.
        f.package_id[sizeof f.package_id - 1] = '\0';
        if (std::strcmp(f.package_id, package_id) != 0) continue;
        if (!f.hidden) return 1;
        any = true;
    }
    // A package none of whose features was read stays listed.
    return any ? 0 : 1;
}

extern "C" int launcher_mod_listed_feature_count(const VivovaLauncherCModProvider* provider) {
    if (!walkable(provider)) return 0;
    const int count = provider->feature_count(provider->user_data);
    int listed = 0;
    for (int i = 0; i < count; ++i) {
        VivovaLauncherCModFeature f{};
        if (provider->feature_get(provider->user_data, i, &f) && launcher_mod_feature_listed(provider, &f)) ++listed;
    }
    return listed;
}

extern "C" const char* launcher_i18n_text(const char* text) { return text ? text : ""; }

extern "C" const char* launcher_i18n_language(void) { return "en"; }
