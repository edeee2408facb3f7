// The front end's side of a netplay match: the disc it expects, the mod
// commit, the local viewport aspect of split-screen matches and the present's
// vsync after the uncapped netplay present.
#include "frontend/netplay_session.h"

#include <cctype>
#include <cstdint>
#include <filesystem>

#include "frontend/frontend_services.h"
#include "frontend/frontend_state.h"
#include "frontend/present/present_cadence.h"
#include "mods/netplay/mod_netplay.h"
#include "mods/session/mod_runtime.h"
#include "runtime/config/run_settings.h"
#include "runtime/patches/widescreen.h"
#include "runtime/state/netplay.h"

// Prepares the front end for a netplay match from the run settings: it picks the disc fingerprint
// to require, commits a mod set and sets the viewport aspect for split-screen play. The disc
// lookup starts from the configured expectation and replaces just the fingerprint when the
// per-disc table knows the disc. Its keys have to be upper case, since `games/Foo.cue` is looked
// up as `FOO`. The vsync restore stands apart from these and works on a flag in the present
// cadence state.
Kelvane::NetplayDiscExpect netplay_expect_for_disc(const std::string& disc) {
    Kelvane::NetplayDiscExpect expect = run_settings().netplay.disc_expect;
    if (g_disc_netplay_fps.empty()) return expect;
    std::string stem = std::filesystem::path(disc).stem().string();
    for (char& c : stem) c = char(std::toupper(static_cast<unsigned char>(c)));
    const auto it = g_disc_netplay_fps.find(stem);
    if (it != g_disc_netplay_fps.end()) expect.required_fingerprint = it->second;
    return expect;
}

int netplay_profile_aspect_code(int num, int den) {
    if (num <= 0 || den <= 0) return 0;
    const int64_t n = num, d = den;
    // Cross-multiplied in 64 bits, so unreduced ratios match and large inputs cannot overflow:
    // 1920:1080 gives 17280 on both sides and yields 1, while 2560:1080 gives 23040 against 22680
    // and yields 0.
    if (n * 9 == d * 21) return 2;
    if (n * 9 == d * 16) return 1;
    return 0;
}

bool netplay_commit_mods(const std::string& disc, std::string& error) {
    error.clear();
    const PsxLobbyMatchCaps* caps = Kelvane::mod_netplay_match_caps();
    const bool match = caps && caps->valid;
    if (psx_mod_netplay_profile()) {
        // The peers agreed on the lobby's aspect; without a lobby match each
        // side plays at its own.
        const int code =
            match ? netplay_profile_aspect_code(caps->aspect_num, caps->aspect_den)
                  : netplay_profile_aspect_code(run_settings().video.aspect_num, run_settings().video.aspect_den);
        // A refused code falls back to 0, and the commit goes ahead either way.
        if (!psx_mod_netplay_set_aspect(code)) psx_mod_netplay_set_aspect(0);
        return Kelvane::mod_runtime_commit_netplay(disc, &error);
    }
    if (!run_settings().netplay.content_negotiation) return Kelvane::mod_runtime_commit_netplay_view(disc, &error);
    return match ? Kelvane::mod_runtime_commit_for_netplay(disc, &error)
                 : Kelvane::mod_runtime_commit_for_direct_netplay(disc, &error);
}

void apply_netplay_local_viewport_aspect(bool started) {
    const int setting = run_settings().netplay.local_viewport_aspect;
    if (!started || !run_settings().netplay.local_viewport || setting == 0) {
        // Zeroes undo the local viewport of an earlier call.
        gpu_ws_set_netplay_local_viewport(0, 0);
        return;
    }
    gpu_ws_set_netplay_local_viewport(1, psx_netplay_local_port());
    // Only an exact 21:9 ratio counts as already 21:9.
    const bool wide_21_9 = run_settings().video.aspect_num * 9 == run_settings().video.aspect_den * 21;
    switch (setting) {
    case 1: psx_mod_set_fixed_display_aspect(16, 9); break;
    case 2: psx_mod_set_fixed_display_aspect(21, 9); break;
    case 3:
        psx_mod_set_fixed_display_aspect(16, 9);
        psx_mod_set_adaptive_display_aspect(21, 9);
        break;
    case 4: psx_mod_set_fixed_display_aspect(wide_21_9 ? 21 : 16, 9); break;
    default: break;
    }
}

// The flag makes this a one-shot: a second call finds it clear and leaves the interval alone.
extern "C" void netplay_present_vsync_restore(void) {
    if (!g_present_cadence.netplay_vsync_forced_off) return;
    g_present_cadence.netplay_vsync_forced_off = 0;
    present_apply_interval_live();
}
