/*
 * Keeps the static table of panels and answers lookups in it by id. launcher_panel_usable is the
 * full check: it looks for the id in the caller's list, finds its row and runs that row's
 * availability test. The avail_ functions read the model without a null check and rely on
 * launcher_panel_available for that.
 */
#include "launcher/views/dashboard/panel_registry.h"

#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_media.h"
#include "launcher/model/model_setup.h"
#include "launcher/views/frame/views_internal.h"

namespace {

bool avail_identity(const LauncherModel* m) { return m->identity_offered; }

// Save kind 2 is memory cards, 1 a battery-save file the host must supply.
bool avail_save(const LauncherModel* m) {
    // Without a profile the save kind is unknown, so the panel is not offered.
    if (!m->profile) return false;
    if (m->profile->save_slots == 2) return true;
    return m->profile->save_slots == 1 && m->battery_save_path && m->battery_save_path[0];
}

bool avail_tpak(const LauncherModel* m) {
    if (!m->pak_offered) return false;
    const int32_t ports = launcher_model_pak_ports(m);
    // One enabled port is enough to offer the panel, which then draws a card for the enabled
    // ports.
    for (int32_t port = 0; port < ports; ++port)
        if (launcher_model_tpak_enabled(m, port)) return true;
    return false;
}

bool avail_input(const LauncherModel* m) {
    return launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
           launcher_model_virtual_stylus_available(m);
}

bool avail_system(const LauncherModel* m) { return launcher_model_bios_applies(m); }

bool avail_solar(const LauncherModel* m) { return m->solar_offered; }

// Lookups scan from the top and return the first match, so ids must be unique. The last row's null
// id ends the scan; without it launcher_panel_find would run past the table.
const LauncherPanel kPanelRegistry[] = {
    {"game", 0, LAUNCHER_PANEL_LEAD, nullptr, panel_game_draw},
    {"controller", 0, LAUNCHER_PANEL_SIDE, nullptr, panel_controller_draw},
    {"identity", 0, LAUNCHER_PANEL_SIDE, avail_identity, panel_identity_draw},
    {"save", 0, LAUNCHER_PANEL_CLOSE, avail_save, panel_save_draw},
    {"tpak", 0, LAUNCHER_PANEL_SIDE, avail_tpak, panel_tpak_draw},
    {"video", 1, LAUNCHER_PANEL_LEAD, nullptr, panel_video_draw},
    {"audio", 1, LAUNCHER_PANEL_SIDE, nullptr, panel_audio_draw},
    {"input", 1, LAUNCHER_PANEL_SIDE, avail_input, panel_input_draw},
    {"system", 1, LAUNCHER_PANEL_SIDE, avail_system, panel_system_draw},
    {"solar", 1, LAUNCHER_PANEL_SIDE, avail_solar, panel_solar_draw},
    {"hotkeys", 1, LAUNCHER_PANEL_CLOSE, nullptr, panel_hotkeys_draw},
    {"controller_config", 2, LAUNCHER_PANEL_CLOSE, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

// Lookups go through this pointer rather than the table itself, which lets a test swap in its own
// rows.
const LauncherPanel* s_rows = kPanelRegistry;

}  // namespace

extern "C" const LauncherPanel* launcher_panels_all(void) { return s_rows; }

extern "C" const LauncherPanel* launcher_panel_find(const char* name) {
    if (!name) return nullptr;
    for (const LauncherPanel* p = s_rows; p->id; ++p)
        if (std::strcmp(p->id, name) == 0) return p;
    return nullptr;
}

extern "C" bool launcher_panel_available(const LauncherPanel* panel, const LauncherModel* model) {
    if (!panel) return false;
    if (!panel->available) return true;
    // A row with a test is unavailable without a model, while a row without one was accepted above
    // even then.
    return model && panel->available(model);
}

const LauncherPanel* launcher_panel_usable(const LauncherModel* model, const char* const* list, const char* id) {
    if (!list || !id) return nullptr;
    // The profile's list has to name the id first; a registered panel that is not listed gives
    // null even when its test would pass.
    for (const char* const* it = list; *it; ++it) {
        if (std::strcmp(*it, id) != 0) continue;
        const LauncherPanel* p = launcher_panel_find(id);
        return launcher_panel_available(p, model) ? p : nullptr;
    }
    return nullptr;
}

void launcher_panels_override_for_test(const LauncherPanel* rows) { s_rows = rows ? rows : kPanelRegistry; }
