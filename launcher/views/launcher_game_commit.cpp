// The last step before a launch hands the game to the host: the synchronous
// mod commit and the BIOS check; and the cover gallery's release at the end of
// a run.
#include <cstdio>

#include "launcher/views/views_internal.h"

bool mod_commit_launch(LauncherModel* m) {
    if (!m) return true;
    const auto* provider = static_cast<const VivovaLauncherCModProvider*>(m->mod_provider);
    if (provider && provider->commit && !provider->commit(provider->user_data, launcher_model_effective_rom_path(m))) {
        const char* why = provider->error ? provider->error(provider->user_data) : nullptr;
        std::snprintf(m->mods_message, sizeof m->mods_message, "%s", why && why[0] ? why : "The mod operation failed.");
        return false;
    }
    if (m->bios_required_name && m->bios_required_name[0] && (m->bios_verify || m->bios_verify_ex)) {
        launcher_model_refresh_bios_status(m);
        if (!m->bios_ok) {
            std::snprintf(m->mods_message, sizeof m->mods_message, "%s", m->bios_status);
            return false;
        }
    }
    return true;
}

void ArtworkGallery::clear() {
    for (LauncherTexture& t : textures) launcher_texture_free(&t);
    textures.clear();
    paths.clear();
    key.clear();
    index = 0;
    open = false;
}
