/*
 * Connects an in-game menu provider to the running session through the function table g_menu_host.
 * vivova_overlay_setup chooses a provider, takes a first video snapshot, attaches the provider and
 * then routes input and drawing to it. The menu's changes are not carried out here: they are left
 * as posts in g_menu_overlay, and the video calls answer at once with restart bits worked out from
 * the snapshots. mh_refresh_snapshot renews what the menu sees, and menu_host_power_on_reset
 * returns the state to its start.
 */
#include "frontend/menu_host.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "frontend/command_line.h"
#include "frontend/disc_tray.h"
#include "frontend/host/host_input.h"
#include "frontend/launch_paths.h"
#include "frontend/present/present_cadence.h"
#include "runtime/host/env.h"
#include "runtime/state/netplay.h"

// The mutex mu covers the video snapshots and posts, the netplay flag and the mod queue. The
// pause, reload, exit and disc requests are single values swapped in with exchange outside it, so
// a newer request replaces one still waiting.
MenuOverlayState g_menu_overlay;

namespace {

bool s_boot_taken = false;  // g_menu_overlay.video_boot holds the first snapshot
const char* const kOvlRenderers[] = {"Software", "OpenGL", "Vulkan"};

// JSON string contents: quotes, backslashes and control characters escaped.
std::string json_escape(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        // Unsigned, because where char is signed the bytes from 0x80 up, such as UTF-8 text, would
        // be negative and be escaped as control characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out;
}

// The boot snapshot with its resolution and supersampling replaced by the session's applied ones.
// It reads video_boot without locking, so the caller must already hold mu.
PsxHostVideoSettings applied_settings(void) {
    PsxHostVideoSettings a = g_menu_overlay.video_boot;
    session_applied_resolution(&a.internal_resolution, &a.supersample_milli);
    return a;
}

}  // namespace

extern "C" {

// The initialisers are positional and must follow the field order of PsxMenuHost.
// vivova_overlay_setup fills in assets_path and default_selection before it hands the table to a
// provider.
PsxMenuHost g_menu_host = {
    1,
    mh_set_paused,
    mh_netplay_active,
    mh_video_get,
    mh_video_apply,
    mh_mod_set,
    mh_reload_bindings,
    mh_request_exit,
    mh_disc_count,
    mh_disc_mounted,
    mh_disc_path,
    mh_disc_insert,
    mh_launcher_game_info,
    mh_launcher_settings_get,
    mh_launcher_settings_apply,
    nullptr,
    0,
};

// Only pausing is refused during netplay, with 0; a request to resume is accepted at any time, so
// a pause held from before can still be released.
int mh_set_paused(int paused) {
    {
        std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
        if (paused && g_menu_overlay.netplay) return 0;
    }
    g_menu_overlay.pause_wanted.exchange(paused ? 1 : 0);
    return 1;
}

int mh_netplay_active(void) {
    std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
    return g_menu_overlay.netplay ? 1 : 0;
}

void mh_video_get(PsxHostVideoSettings* out) {
    if (!out) return;
    std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
    *out = g_menu_overlay.video_current;
}

// There is one slot, so a second request replaces one not yet taken. The return value comes from
// mh_restart_bits and does not tell whether the request was applied.
uint32_t mh_video_apply(const PsxHostVideoSettings* request) {
    if (!request) return 0;
    {
        // The block ends before mh_restart_bits is called, since that takes the same mutex and
        // std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
        g_menu_overlay.video_post = *request;
        g_menu_overlay.video_pending = true;
    }
    return mh_restart_bits(request);
}

// A result of 0 does not always mean refusal: offline, a null option is queued as an empty string
// and still returns 0. Only an option that can change live returns 1. During netplay a null
// option, or one psx_mod_option_live_host_only does not accept, is dropped before it reaches the
// queue.
int mh_mod_set(const char* mod, const char* feature, const char* option, const char* value) {
    if (!mod || !feature || !value) return 0;
    if (psx_netplay_active() && (!option || !psx_mod_option_live_host_only(mod, feature))) return 0;
    {
        std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
        g_menu_overlay.mod_posts.push_back(OvlModSet{mod, feature, option ? option : "", value});
    }
    return option ? (psx_mod_option_live_capable(mod, feature) ? 1 : 0) : 0;
}

void mh_reload_bindings(void) { g_menu_overlay.reload_binds.exchange(1); }

// Stored as mode + 1 because 0 is the idle value the reset writes. Mode 2 becomes 3, and a mode
// outside 0 to 2, such as 7, becomes 1.
void mh_request_exit(int mode) { g_menu_overlay.exit.exchange(mode >= 0 && mode <= 2 ? mode + 1 : 1); }

int mh_disc_count(void) { return psx_disc_tray_disc_count(); }
int mh_disc_mounted(void) { return psx_disc_tray_mounted_disc(); }
const char* mh_disc_path(int disc) { return psx_disc_tray_disc_path(disc); }

// Discs count from 1, which leaves 0 in disc_request for no request. Returns -1 for a number out
// of range, 3 during netplay and 0 once the request is posted.
int mh_disc_insert(int disc) {
    if (disc < 1 || disc > psx_disc_tray_disc_count()) return -1;
    if (psx_netplay_active()) return 3;
    g_menu_overlay.disc_request.exchange(disc);
    return 0;
}

void mh_launcher_game_info(VivovaLauncherCGameInfo* info) {
    if (!info) return;
    // Vulkan is listed but not offered: the count stops before it.
    launcher_game_info_menu_fill(info, g_menu_overlay.name.c_str(), g_menu_overlay.keybinds.c_str(),
                                 g_menu_overlay.config.c_str(), kOvlRenderers, 2, mod_runtime_launcher_provider());
}

void mh_launcher_settings_get(VivovaLauncherCSettings* settings) {
    if (!settings) return;
    PsxHostVideoSettings current;
    mh_video_get(&current);
    const OvlLauncherVideo fields = {current.fullscreen, current.frame_generation, current.renderer,
                                     current.render_thread, current.present_thread};
    launcher_settings_menu_fill(settings, &fields, g_players[0].source);
}

PsxHostVideoSettings mh_launcher_video_request(const OvlLauncherVideo* fields, const PsxHostVideoSettings* current) {
    PsxHostVideoSettings req = *current;
    // The launcher's switch is only on or off, while the current value may be another nonzero
    // mode. Switching on keeps such a mode: current 2 stays 2, current 0 becomes 1, and off gives
    // 0.
    req.fullscreen = fields->fullscreen == 0 ? 0 : (current->fullscreen ? current->fullscreen : 1);
    req.frame_generation = fields->frame_generation ? 1 : 0;
    req.render_thread = fields->render_thread ? 1 : 0;
    req.present_thread = fields->present_thread ? 1 : 0;
    req.renderer = fields->renderer;
    return req;
}

// Posts just the launcher's own fields, not a full video request; the merged request serves only
// to work out the restart bits. Null or unreadable settings return 0 and post nothing.
uint32_t mh_launcher_settings_apply(const VivovaLauncherCSettings* settings) {
    if (!settings) return 0;
    OvlLauncherVideo fields;
    if (!launcher_settings_menu_video(settings, &fields)) return 0;
    PsxHostVideoSettings req;
    {
        std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
        req = mh_launcher_video_request(&fields, &g_menu_overlay.video_current);
        g_menu_overlay.launcher_post = fields;
        g_menu_overlay.launcher_pending = true;
    }
    return mh_restart_bits(&req);
}

uint32_t mh_restart_bits(const PsxHostVideoSettings* request) {
    if (!request) return 0;
    std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
    const PsxHostVideoSettings current = g_menu_overlay.video_current;
    PsxHostVideoSettings applied = applied_settings();
    // A bit survives only if it is reported against both the applied and the current settings.
    // With 6 from one and 2 from the other, the result is 2.
    uint32_t bits = psx_host_video_restart_bits_backend(&applied, request, false) &
                    psx_host_video_restart_bits(&current, request);
    if (request->internal_resolution != current.internal_resolution ||
        request->supersample_milli != current.supersample_milli) {
        applied = applied_settings();
        // For a changed resolution or supersampling, bit value 2 is decided by the applied
        // settings alone. The mask keeps this second comparison from adding other bits that were
        // dropped above.
        bits |= psx_host_video_restart_bits_backend(&applied, request, false) & 2u;
    }
    // The top bit is separate from the restart bits and marks a request whose live changes rate 2
    // or more during netplay.
    if (g_menu_overlay.netplay && psx_host_video_live_changes(&current, request) >= 2) bits |= 1u << 31;
    return bits;
}

// Both queries run before the lock, so mu is held only for the copies. The first call also fixes
// video_boot, which later calls leave alone until the reset.
void mh_refresh_snapshot(void) {
    PsxHostVideoSettings current;
    psx_video_current(&current);
    const bool netplay = psx_netplay_active() != 0;
    std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
    g_menu_overlay.video_current = current;
    if (!s_boot_taken) {
        g_menu_overlay.video_boot = current;
        s_boot_taken = true;
    }
    g_menu_overlay.netplay = netplay;
}

void vivova_overlay_setup(const char* argv0, const std::string& game_name) {
    // PSX_OVERLAY starting with "0" keeps every provider out.
    const bool allowed = env_flag("PSX_OVERLAY", ENV_UNLESS_0, 1) != 0;
    const PsxMenuProvider* provider = static_cast<const PsxMenuProvider*>(psx_menu_provider());
    g_menu_host.default_selection = 0;
    // A registered provider takes precedence; the built-in one is asked for only when there is
    // none, and default_selection records that choice.
    if (!provider) {
        provider = vivova_ui_psx_menu_provider();
        g_menu_host.default_selection = 1;
    }
    if (!provider || g_menu_overlay.provider || !g_host_present.gl_active || g_headless || !allowed) return;
    g_menu_overlay.name = game_name;
    g_menu_overlay.argv0 = argv0 ? argv0 : "";
    const std::filesystem::path dir = exe_dir_from_argv(g_menu_overlay.argv0.c_str());
    g_menu_overlay.keybinds = kept_file(g_menu_overlay.argv0.c_str(), KeptFiles::Config, "keybinds.ini").string();
    g_menu_overlay.config = kept_file(g_menu_overlay.argv0.c_str(), KeptFiles::Config, "config.ini").string();
    g_menu_overlay.assets = (dir / "assets").string();
    // Points into the assets string, which must not change while a provider can read the table.
    g_menu_host.assets_path = g_menu_overlay.assets.c_str();
    // Must come before attach, so that a provider calling back from there already finds filled
    // settings and the netplay state.
    mh_refresh_snapshot();
    if (!provider->attach) return;
    if (!provider->attach(provider->user, g_host_present.window, host_pause_gl_context(), &g_menu_host)) return;
    // Recorded only after a successful attach. A failed one therefore leaves the sink and draw
    // callback uninstalled and the fallback menu's setting unchanged, and setup can be tried
    // again.
    g_menu_overlay.provider = provider;
    psx_host_set_input_sink(ovl_sink, nullptr);
    psx_host_overlay_set_draw_cb(ovl_draw, nullptr);
    g_menu_overlay.on = true;
    psx_runtime_menu_set_fallback_enabled(0);
    std::printf("kelvane: in-game menu ready (%s)\n", provider->name ? provider->name : "provider");
    std::fflush(stdout);
}

int ovl_sink(const void* event, void*) {
    // The reset clears the provider without removing this sink, so events may still arrive with
    // none set; they are reported as not taken.
    if (!g_menu_overlay.provider || !g_menu_overlay.provider->event) return 0;
    return g_menu_overlay.provider->event(g_menu_overlay.provider->user, event);
}

void ovl_draw(int width, int height, void*) {
    if (g_menu_overlay.provider && g_menu_overlay.provider->draw)
        g_menu_overlay.provider->draw(g_menu_overlay.provider->user, width, height);
}

// Writes members without the enclosing braces, which the caller must add. A null buffer or a size
// of 0 or less only measures. The result is the full length even when the text was cut: 300
// characters into a 64-byte buffer store 63 and return 300.
int psx_debug_menu_host_json(char* buffer, int size) {
    const PsxMenuProvider* registered = static_cast<const PsxMenuProvider*>(psx_menu_provider());
    const char* name = g_menu_overlay.provider ? g_menu_overlay.provider->name
                       : registered            ? registered->name
                                               : nullptr;
    const int open = g_menu_overlay.provider && g_menu_overlay.provider->is_open
                         ? (g_menu_overlay.provider->is_open(g_menu_overlay.provider->user) ? 1 : 0)
                         : 0;
    PsxHostVideoSettings v;
    mh_video_get(&v);
    const int netplay = mh_netplay_active();
    const int n = std::snprintf(
        buffer, buffer && size > 0 ? size_t(size) : 0,
        "\"provider\":\"%s\",\"attached\":%d,\"default_selection\":%d,\"open\":%d,\"paused\":%d,\"pause_depth\":%d,"
        "\"ui_capture\":%d,\"netplay\":%d,\"internal_resolution\":%d,\"fullscreen\":%d,\"render_thread\":%d,"
        "\"frame_generation\":%d,\"disc_count\":%d,\"disc_mounted\":%d",
        json_escape(name).c_str(), g_menu_overlay.on ? 1 : 0, g_menu_host.default_selection, open,
        g_menu_overlay.pause_held ? 1 : 0, psx_host_pause_depth(), psx_host_ui_capture_active() ? 1 : 0, netplay,
        v.internal_resolution, v.fullscreen, v.render_thread, v.frame_generation, psx_disc_tray_disc_count(),
        psx_disc_tray_mounted_disc());
    return n < 0 ? 0 : n;
}

// Clearing provider lets vivova_overlay_setup attach again, and clearing s_boot_taken makes the
// next snapshot the new boot one. The provider itself is not called.
void menu_host_power_on_reset(void) {
    std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
    g_menu_overlay.video_current = g_menu_overlay.video_boot = g_menu_overlay.video_post = {};
    g_menu_overlay.netplay = g_menu_overlay.video_pending = g_menu_overlay.launcher_pending = false;
    g_menu_overlay.launcher_post = {};
    g_menu_overlay.mod_posts.clear();
    g_menu_overlay.pause_wanted = g_menu_overlay.reload_binds = g_menu_overlay.exit = g_menu_overlay.disc_request = 0;
    g_menu_overlay.provider = nullptr;
    g_menu_overlay.on = g_menu_overlay.pause_held = false;
    s_boot_taken = false;
    g_menu_overlay.name.clear();
    g_menu_overlay.argv0.clear();
    g_menu_overlay.keybinds.clear();
    g_menu_overlay.config.clear();
    g_menu_overlay.assets.clear();
    // The string this pointed into has just been cleared, so the table must not keep the pointer.
    g_menu_host.assets_path = nullptr;
    g_menu_host.default_selection = 0;
}
}
