// The game session's side of netplay that needs no front-end value: how a
// failed start is reported, how a match ends and the admission barrier. This
// build has no netplay engine, so no match ever starts and the barrier returns
// at once. The mod commit needs the mods and lives with the front end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/dispatch/scheduler.h"
#include "runtime/diag/hooks.h"
#include "runtime/state/netplay.h"
#include "runtime/state/netplay_texts.h"

extern "C" {
int g_netplay_from_lobby = 0;
}

namespace {

std::string s_exit_text;  // what the player is told about the last match's end

}  // namespace

extern "C" void netplay_start_failure(int code, const PsxNetplayConfig* config) {
    const char* bind = config ? config->bind : "";
    const char* peer = config ? config->peer : "";
    char text[192];
    // Without an engine there is no socket and so no system error to add.
    netplay_start_failure_text(code, 0, bind, peer, 0, 0, nullptr, text, sizeof text);
    const char* system = "";
    std::fprintf(stderr, "kelvane: netplay start failed (%d) \xE2\x80\x94 %s%s%s%s (slot=%d bind=%s peer=%s)\n", code,
                 text, *system ? " [system: " : "", system, *system ? "]" : "", config ? config->slot : 0, bind, peer);
    s_exit_text = text;
}

extern "C" const char* netplay_exit_text(void) { return s_exit_text.c_str(); }

extern "C" void netplay_soft_exit(const char* reason) {
    if (reason && std::strcmp(reason, "netplay_peer_disconnect") == 0 &&
        psx_netplay_rb_boot_dig0_mismatch_since_ms() != 0)
        reason = "netplay_boot_mismatch";
    if (const char* text = netplay_exit_reason_text(reason)) s_exit_text = text;
    psx_crash_trace_set_exit_origin(reason);
    netplay_present_vsync_restore();
    psx_netplay_shutdown();
    if (g_netplay_from_lobby) {
        std::printf("kelvane: netplay ended (%s) \xE2\x80\x94 returning to lobby\n", reason ? reason : "?");
        std::fflush(stdout);
        psx_request_return_to_lobby();
        return;
    }
    if (!s_exit_text.empty()) std::fprintf(stderr, "kelvane: %s\n", s_exit_text.c_str());
    shutdown_runtime();
    std::exit(0);
}

// Outside a match every frame is admitted at once, without pumping events.
extern "C" void netplay_barrier_admit(int) {}
