// The front end's answers to the debug commands' host operations: most slots
// are the front end's own entry points, the rest read or set its values.
#include "frontend/frontend_debug_host.h"

#include "debug/server/debug_host.h"
#include "frontend/command_line.h"
#include "frontend/disc_tray.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_audio.h"
#include "frontend/host/host_hooks.h"
#include "frontend/host/pad_pipeline.h"
#include "frontend/menu_host.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_dynres.h"
#include "frontend/present/present_fastforward.h"
#include "frontend/present/present_shot.h"
#include "runtime/config/run_settings.h"

// Gives the debug commands one table of functions through which they reach the front end. Many
// slots of k_frontend_host point straight at existing entry points; the small functions here adapt
// the others, by fixing a request's origin, copying a record into the debug side's type or
// combining a setter with its getter. They keep no state of their own: disc changes go through the
// disc tray, and settings through run_settings_change or the video calls.
// frontend_debug_host_register hands over the table's address.
static_assert(int(DEBUG_HOST_TRAY_ATTEMPTS) == int(PSX_DISC_TRAY_LOG_SIZE));
// The debug side has its own constants for the two ring lengths, so a change to one side alone
// stops the build.
static_assert(int(DEBUG_HOST_LOAD_TRANSITIONS) == int(LOAD_TRANSITION_RING));

namespace {

// Null skips the ring pointer; only the running total is wanted.
uint64_t tray_attempts(void) { return psx_disc_tray_log(nullptr); }

int tray_attempt(uint64_t seq, DebugHostTrayAttempt* out) {
    const PsxDiscTrayLogEntry* log = nullptr;
    const uint64_t total = psx_disc_tray_log(&log);
    // Accepts only records still in the ring: with a total of 40, seq 8 to 39 pass and 7 is
    // refused as overwritten. The first test is needed because seq equal to total would give a
    // difference of 0 and pass the last one, though that attempt has not happened yet.
    if (!log || seq >= total || total - seq > uint64_t(PSX_DISC_TRAY_LOG_SIZE)) return 0;
    const PsxDiscTrayLogEntry& e = log[seq % PSX_DISC_TRAY_LOG_SIZE];
    *out = {e.sequence, e.cycle,  psx_disc_tray_origin_name(e.origin), e.requested, e.before,
            e.after,    e.result, psx_disc_tray_result_name(e.result), e.discarded};
    return 1;
}

// The result code is reduced to yes or no; the reason for a refusal is found in the attempt's log
// entry. A change held for the boot also counts as yes, so the mounted disc may not have changed
// yet.
int tray_select(int disc) { return psx_disc_tray_cycle(disc, PSX_DISC_TRAY_DEBUG_SELECT) == PSX_DISC_TRAY_OK; }

// Disc 0 stands for whatever is in the drive, so this works without knowing its number.
int tray_reinsert(void) { return psx_disc_tray_cycle(0, PSX_DISC_TRAY_DEBUG_REINSERT) == PSX_DISC_TRAY_OK; }

int turbo_loads(int set) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        // Any value other than 0 or 1 changes nothing, so a caller can pass -1, say, just to read
        // the setting returned below.
        if (set == 0 || set == 1) rs.loads.turbo_loads = set;
    });
    return run_settings().loads.turbo_loads;
}

uint64_t turbo_load_frames(void) { return g_present_fastforward.loads_frames; }

// psx-run (headless) never waits for the wall clock: nothing for turbo to lift.
int turbo_paced(void) { return g_headless ? 0 : 1; }

int turbo_audio_sink(int set) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        // The same rule as in turbo_loads: 0 and 1 set, anything else only reads.
        if (set == 0 || set == 1) rs.audio.turbo_sink = set;
    });
    // This is the setting; whether the sink is in use at the moment is a separate answer, from
    // turbo_audio_sink_active.
    return run_settings().audio.turbo_sink;
}

int turbo_audio_sink_active(void) { return g_present_fastforward.audio_sink_active; }

uint64_t turbo_audio_sink_frames(void) { return g_turbo_audio_sink_frames; }

int load_transition(uint64_t seq, DebugHostLoadTransition* out) {
    // Filled locally first, so a sequence number that is refused leaves `*out` untouched.
    LoadTransition e{};
    if (!load_transition_get(seq, &e)) return 0;
    *out = {e.frame, e.host_ms, e.load_run, e.read, e.load, e.turbo};
    return 1;
}

uint32_t video_set_resolution(const int32_t* internal_resolution, const int32_t* supersample_milli,
                              int32_t* requested_resolution, int32_t* requested_supersample) {
    PsxHostVideoSettings v{};
    // The whole record is applied, not just two fields, so it starts from the current values. A
    // null argument then keeps its setting: with only internal_resolution given, the supersampling
    // goes back in unchanged. The two result pointers, unlike the inputs, must not be null.
    psx_video_current(&v);
    if (internal_resolution) v.internal_resolution = *internal_resolution;
    if (supersample_milli) v.supersample_milli = *supersample_milli;
    const uint32_t restart = psx_video_apply_live(&v);
    *requested_resolution = v.internal_resolution;
    *requested_supersample = v.supersample_milli;
    // Passed on from psx_video_apply_live as it is. The values above are those in the request
    // record; the applied resolution has its own slot, video_resolution_applied.
    return restart;
}

// Tags the request as remote, so it can be told apart from shots asked for elsewhere.
int present_shot_remote(const char* path) { return present_shot_request_from(path, PRESENT_SHOT_REMOTE, nullptr); }

// C++ wants these initializers in the order in which DebugHostOps declares its members, so a new
// slot has to go in the matching place. A member left out becomes null without any message from
// the language. The table is constant and lives as long as the program, so its address stays valid
// after registration.
const DebugHostOps k_frontend_host = {
    .tray_attempts = tray_attempts,
    .tray_attempt = tray_attempt,
    .tray_mounted_disc = psx_disc_tray_mounted_disc,
    .tray_select = tray_select,
    .tray_reinsert = tray_reinsert,
    .menu_open = psx_runtime_menu_open,
    .menu_close = psx_runtime_menu_close,
    .menu_select_disc = psx_runtime_menu_select_disc,
    .menu_insert = psx_runtime_menu_insert,
    .menu_input = psx_runtime_menu_input,
    .menu_is_open = psx_runtime_menu_is_open,
    .menu_selected_disc = psx_runtime_menu_selected_disc,
    .turbo_loads = turbo_loads,
    .turbo_load_frames = turbo_load_frames,
    .turbo_audio_sink = turbo_audio_sink,
    .turbo_audio_sink_active = turbo_audio_sink_active,
    .turbo_audio_sink_frames = turbo_audio_sink_frames,
    .turbo_paced = turbo_paced,
    .load_transition_total = load_transition_total,
    .load_transition_get = load_transition,
    .fmv_config = debug_get_fmv_config,
    .push_host_key = psx_debug_push_host_key,
    .push_host_button = psx_debug_push_host_button,
    .push_host_mouse = psx_debug_push_host_mouse,
    .toggle_key = psx_debug_toggle_key,
    .host_pause_push = psx_host_pause_push,
    .host_pause_pop = psx_host_pause_pop,
    .host_pause_depth = psx_host_pause_depth,
    .display_aspect = psx_debug_display_aspect,
    .window_size = psx_debug_window_size,
    .get_scanlines = psx_video_get_scanlines,
    .set_scanlines = psx_video_set_scanlines,
    .controller_source_present = mod_controller_source_present,
    .video_set_resolution = video_set_resolution,
    .video_resolution_applied = psx_video_resolution_applied,
    .video_resolution_pinned = psx_video_resolution_pinned,
    .video_resolution_info = psx_video_resolution_info,
    .dynres_summary = psx_dynres_summary,
    .dynres_force = psx_dynres_force,
    .present_shot_request = present_shot_remote,
    .present_shot_seq = present_shot_seq,
    .present_shot_ok = present_shot_ok,
    .menu_host_json = psx_debug_menu_host_json,
    .display_timing_json = psx_display_timing_json,
    .dynres_status_json = psx_dynres_status_json,
    .stack_profile_json = stack_profile_json,
    .audio_out_stats = psx_audio_out_stats,
};

}  // namespace

// Each call passes the same address, so registering again brings in no second table.
void frontend_debug_host_register(void) { debug_host_register(&k_frontend_host); }
