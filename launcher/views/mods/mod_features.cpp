/*
 * Orders mod features for listing, turns provider failures into text and switches single features.
 * A switch passes the guards before it reaches the provider's feature_enable; a refusal at either
 * stage writes mods_message, and the BIOS refresh follows both success and failure.
 */
#include "launcher/views/mods/mod_features.h"

#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_setup.h"
#include "launcher/services/mod_list.h"
#include "launcher/views/mods/mod_options.h"

namespace {

const VivovaLauncherCModProvider* provider_of(const LauncherModel* m) {
    return static_cast<const VivovaLauncherCModProvider*>(m->mod_provider);
}

void set_message(LauncherModel* m, const char* text) {
    std::snprintf(m->mods_message, sizeof m->mods_message, "%s", text);
}

}  // namespace

bool mod_bios_check_applies(const LauncherModel* m) {
    // mod_commit_launch repeats this condition inline, so the two must change together.
    return m && m->bios_required_name && m->bios_required_name[0] && (m->bios_verify || m->bios_verify_ex);
}

bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b) {
    const VivovaLauncherCModFeature& x = a.feature;
    const VivovaLauncherCModFeature& y = b.feature;
    // Bytes decide, so "Zoom" sorts before "audio"; identical items compare false, as std::sort
    // requires.
    if (int c = std::strcmp(x.group, y.group)) return c < 0;
    if (int c = std::strcmp(x.name, y.name)) return c < 0;
    if (int c = std::strcmp(x.package_id, y.package_id)) return c < 0;
    return std::strcmp(x.id, y.id) < 0;
}

const char* mod_error_text(const VivovaLauncherCModProvider* provider) {
    // A null provider, a missing callback and null or empty text all end in the fallback.
    const char* why = provider && provider->error ? provider->error(provider->user_data) : nullptr;
    return why && why[0] ? why : "The mod operation failed.";
}

void mod_note_error(LauncherModel* m) {
    if (m) set_message(m, mod_error_text(provider_of(m)));
}

void change_mod_feature(LauncherModel* m, const VivovaLauncherCModFeature& feature, bool enable) {
    if (!m) return;
    const VivovaLauncherCModProvider* p = provider_of(m);
    if (!p) {
        set_message(m, "The mod operation failed.");
    } else if (!p->feature_enable || !launcher_model_can_open_mods(m) || !launcher_mod_feature_listed(p, &feature)) {
        mod_note_error(m);
    } else if (!p->feature_enable(p->user_data, feature.package_id, feature.id, enable ? 1 : 0)) {
        mod_note_error(m);
    } else if (enable) {
        // Reached only after a successful enable; switching off never prompts.
        prompt_missing_mod_resources(m, feature.package_id, feature.id, 0);
    }
    // Outside the chain, so bios_ok is renewed even after a refused switch.
    if (mod_bios_check_applies(m)) launcher_model_refresh_bios_status(m);
}
