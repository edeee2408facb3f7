// The disc tray: checks a disc change, mounts it in the drive's roster, drops
// rewind history that no longer matches the disc and logs every attempt.
#include "frontend/disc_tray.h"

#include "frontend/host/host_input_services.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/state/netplay.h"
#include "runtime/state/rewind.h"
#include "frontend/frontend_services.h"

namespace {

// Carries out disc changes and keeps a record of them in the one shared s_tray. Menu, debug and
// automatic requests meet in psx_disc_tray_cycle, which refuses, holds or performs the change and
// then logs it through append. A change held during the boot comes back through
// psx_disc_tray_boot_poll, and a mod's request enters through psx_disc_tray_auto_poll, so both
// polls have to run each frame. The hook is told only of a successful move to a different disc.
struct DiscTray {
    PsxDiscTrayLogEntry log[PSX_DISC_TRAY_LOG_SIZE];
    uint64_t log_total;
    PsxDiscTrayHostHook hook;
    void* hook_ctx;
    int episode_disc;
    bool attempted;
    int held_disc, held_origin;  // a change waiting for the boot (held_origin 0: none)
};

// With no known game entry there is nothing to wait for, so this is false and changes go through
// at once.
bool boot_reading(void) { return fntrace_game_entry_known() && !fntrace_is_game_started(); }
DiscTray s_tray;

void append(int origin, int requested, int before, int after, int result, int discarded) {
    // The total is never wrapped, only the index: attempt 32 overwrites slot 0 while its sequence
    // stays 32.
    PsxDiscTrayLogEntry& e = s_tray.log[s_tray.log_total % PSX_DISC_TRAY_LOG_SIZE];
    e = {s_tray.log_total, psx_cycle_count, origin, requested, before, after, result, discarded};
    ++s_tray.log_total;
}

}  // namespace

extern "C" void psx_disc_tray_reset_session(void) {
    s_tray.episode_disc = 0;
    s_tray.attempted = false;
    // Clearing the origin alone drops a waiting change, since held_disc is read only while
    // held_origin is set. The log and the hook outlive the session.
    s_tray.held_origin = 0;
}

extern "C" void psx_disc_tray_set_host_hook(PsxDiscTrayHostHook hook, void* context) {
    s_tray.hook = hook;
    s_tray.hook_ctx = hook ? context : nullptr;
}

extern "C" int psx_disc_tray_disc_count(void) {
    const int n = cdrom_disc_roster_count();
    return n >= 1 ? n : 0;
}

extern "C" int psx_disc_tray_mounted_disc(void) { return psx_disc_tray_disc_count() ? cdrom_disc_selected() : 0; }

extern "C" const char* psx_disc_tray_disc_path(int disc) {
    return psx_disc_tray_disc_count() ? cdrom_disc_roster_path(disc) : nullptr;
}

extern "C" int psx_disc_tray_cycle(int disc, int origin) {
    const int count = psx_disc_tray_disc_count();
    const int before = psx_disc_tray_mounted_disc();
    int result = PSX_DISC_TRAY_OK, after = before, discarded = 0;
    // Disc 0 passes even without a roster, because it names no disc to look up. Any other number
    // then gives no_roster, not out_of_range.
    if (!count && disc != 0) {
        result = PSX_DISC_TRAY_NO_ROSTER;
    } else if (disc < 0 || disc > count) {
        result = PSX_DISC_TRAY_OUT_OF_RANGE;
    } else if (psx_netplay_active()) {
        result = PSX_DISC_TRAY_NETPLAY;
    } else if (boot_reading()) {
        // Only one change is held, so a later one replaces it. It is logged as ok with `after`
        // equal to `before`, and psx_disc_tray_boot_poll adds a second entry when it is carried
        // out.
        s_tray.held_disc = disc;
        s_tray.held_origin = origin;
    } else if (disc == 0) {
        debug_force_cd_reinsert();
    } else {
        const int ok = cdrom_disc_select(disc);
        // Read back from the drive, since a failed select need not leave the requested disc or the
        // earlier one mounted. For the same reason a failure drops the rewind history even when
        // `disc` was the mounted one.
        after = psx_disc_tray_mounted_disc();
        // A reinsert of the mounted disc keeps the history: the disc is the same.
        if (!(ok && before == disc)) discarded = psx_rewind_discard_history();
        if (!ok) {
            result = PSX_DISC_TRAY_OPEN_FAILED;
        } else {
            psx_savestate_menu_note_slots_changed();
            if (disc != before && s_tray.hook) s_tray.hook(s_tray.hook_ctx, disc, cdrom_disc_roster_path(disc));
        }
    }
    append(origin, disc, before, after, result, discarded);
    return result;
}

extern "C" int psx_disc_tray_boot_poll(void) {
    if (!s_tray.held_origin || boot_reading()) return -1;
    const int disc = s_tray.held_disc, origin = s_tray.held_origin;
    // Cleared before the call, so a held change is tried once even if it is now refused, for
    // instance because netplay has started since.
    s_tray.held_origin = 0;
    return psx_disc_tray_cycle(disc, origin);
}

extern "C" int psx_disc_tray_auto_poll(int requested, int allowed) {
    // A new number opens a new episode. If a mod asks for 2 and the open fails, further polls with
    // 2 return -1, but 0 followed by 2 is tried again.
    if (requested != s_tray.episode_disc) {
        s_tray.episode_disc = requested;
        s_tray.attempted = false;
    }
    if (requested <= 0 || !allowed || s_tray.attempted || requested == psx_disc_tray_mounted_disc()) return -1;
    // Set only once the request is really made, so one that arrives while `allowed` is 0 stays
    // pending.
    s_tray.attempted = true;
    return psx_disc_tray_cycle(requested, PSX_DISC_TRAY_AUTO);
}

extern "C" const char* psx_disc_tray_result_name(int code) {
    static const char* const k_names[] = {"ok", "no_roster", "out_of_range", "netplay", "open_failed"};
    return code >= 0 && code < 5 ? k_names[code] : "unknown";
}

extern "C" const char* psx_disc_tray_origin_name(int origin) {
    static const char* const k_names[] = {"menu", "hotkey_reinsert", "debug_select", "debug_reinsert", "debug_menu", "auto"};
    // Origins count from 1, so origin 6 reads entry 5 ("auto"), and 0, which means no origin,
    // gives "unknown".
    return origin >= 1 && origin <= 6 ? k_names[origin - 1] : "unknown";
}

extern "C" uint64_t psx_disc_tray_log(const PsxDiscTrayLogEntry** entries) {
    if (entries) *entries = s_tray.log;
    return s_tray.log_total;
}

extern "C" void psx_disc_tray_power_on_reset(void) { s_tray = {}; }
