// The host record the debug commands call through, and the record that stands
// for a host that never registered: every answer is its operation's failure.
#include "debug/server/debug_host.h"

namespace {

uint64_t none_u64(void) { return 0; }
int none_int(void) { return 0; }
int none_int_arg(int) { return 0; }
bool none_bool(void) { return false; }
bool none_bool_arg(int) { return false; }
void none_void(void) {}
// Returns 0 without touching the record, so the result must be checked before any field is read.
int none_attempt(uint64_t, DebugHostTrayAttempt*) { return 0; }
void none_menu_input(int, int) {}
int none_load_transition(uint64_t, DebugHostLoadTransition*) { return 0; }
// Writes none of its outputs and has no result to say so; callers must set their variables before
// the call. The same holds for none_four and none_eight.
void none_fmv_config(int*, int*, int*, int*, const char**) {}
int none_push_named(const char*, int) { return 0; }
int none_push_mouse(int, int, int) { return 0; }
int none_toggle_key(int, char*, int) { return 0; }
int none_pause_push(const char*) { return 0; }
int none_display_aspect(unsigned, unsigned, int) { return 0; }
int none_window_size(int, int) { return 0; }
int none_get_scanlines(float*) { return 0; }
int none_set_scanlines(int, float) { return 0; }
uint32_t none_video_set(const int32_t*, const int32_t*, int32_t*, int32_t*) { return 0; }
void none_four(int*, int*, int*, int*) {}
// Empty text rather than null, the same answer a host gives when no switch pins the resolution.
const char* none_pinned(void) { return ""; }
void none_eight(int*, int*, int*, int*, int*, int*, int*, int*) {}
// Here failure is -1, since 0 would read as a level.
int none_dynres_force(int) { return -1; }
int none_shot(const char*) { return 0; }
// Length 0 with the buffer left as it was, not even terminated, so callers go by the length.
int none_json_int(char*, int) { return 0; }
int none_json_size(char*, size_t) { return 0; }
int none_audio(double*, double*, uint64_t*, uint64_t*, double*, int*, int32_t*) { return 0; }

// Designated initialisers must follow the field order of DebugHostOps. A slot left out would be
// null and crash when called, so a new operation needs an entry here too.
const DebugHostOps k_no_host = {
    .tray_attempts = none_u64,
    .tray_attempt = none_attempt,
    .tray_mounted_disc = none_int,
    .tray_select = none_int_arg,
    .tray_reinsert = none_int,
    .menu_open = none_bool,
    .menu_close = none_void,
    .menu_select_disc = none_bool_arg,
    .menu_insert = none_bool,
    .menu_input = none_menu_input,
    .menu_is_open = none_bool,
    .menu_selected_disc = none_int,
    .turbo_loads = none_int_arg,
    .turbo_load_frames = none_u64,
    .turbo_audio_sink = none_int_arg,
    .turbo_audio_sink_active = none_int,
    .turbo_audio_sink_frames = none_u64,
    .turbo_paced = none_int,
    .load_transition_total = none_u64,
    .load_transition_get = none_load_transition,
    .fmv_config = none_fmv_config,
    .push_host_key = none_push_named,
    .push_host_button = none_push_named,
    .push_host_mouse = none_push_mouse,
    .toggle_key = none_toggle_key,
    .host_pause_push = none_pause_push,
    .host_pause_pop = none_void,
    .host_pause_depth = none_int,
    .display_aspect = none_display_aspect,
    .window_size = none_window_size,
    .get_scanlines = none_get_scanlines,
    .set_scanlines = none_set_scanlines,
    .controller_source_present = none_bool_arg,
    .video_set_resolution = none_video_set,
    .video_resolution_applied = none_four,
    .video_resolution_pinned = none_pinned,
    .video_resolution_info = none_eight,
    .dynres_summary = none_four,
    .dynres_force = none_dynres_force,
    .present_shot_request = none_shot,
    .present_shot_seq = none_u64,
    .present_shot_ok = none_int,
    .menu_host_json = none_json_int,
    .display_timing_json = none_json_int,
    .dynres_status_json = none_json_size,
    .stack_profile_json = none_json_size,
    .audio_out_stats = none_audio,
};

// Points at the failure record from the start, so commands work before any host registers. It is a
// plain pointer without a lock, which relies on use from one thread.
const DebugHostOps* s_host = &k_no_host;

}  // namespace

// Keeps the pointer, not a copy, so the record must outlive its registration. Slots are not merged
// with the failure record; null brings that record back whole.
extern "C" void debug_host_register(const DebugHostOps* ops) { s_host = ops ? ops : &k_no_host; }

// Callers may use a slot directly, as in debug_host()->menu_open(), with no null check.
extern "C" const DebugHostOps* debug_host(void) { return s_host; }
