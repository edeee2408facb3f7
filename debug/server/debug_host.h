// What the debug commands ask of the host around the machine: the disc tray
// and its fallback menu, the load fast-forward switches, injected input, the
// host pause, window, scanline and video settings, screenshots of the present,
// and the host-side reports. The front end registers its record at start-up;
// until then (or after null) every operation answers as its failure does, so a
// command replies as it would with nothing to act on. Emulation thread only.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// Attempts the disc tray's log holds, and load transitions the front end's ring holds.
enum : uint32_t {
    DEBUG_HOST_TRAY_ATTEMPTS = 32,
    DEBUG_HOST_LOAD_TRANSITIONS = 512
};

// One attempt of the disc tray's log.
struct DebugHostTrayAttempt {
    uint64_t sequence;   // the total before the attempt
    uint64_t cycle;      // guest cycle count at the attempt
    const char* origin;  // the origin's name
    int32_t requested;
    int32_t before;
    int32_t after;
    int32_t result;           // 0 when the change was made
    const char* result_name;  // the result's name
    int32_t discarded;        // rewind entries dropped
};

// One edge of the load-transition ring.
struct DebugHostLoadTransition {
    uint32_t frame;
    uint32_t host_ms;
    uint32_t load_run;
    uint8_t read, load, turbo;
};

struct DebugHostOps {
    // ---- disc tray and the fallback game menu ----
    // The attempts so far, and attempt `seq` (1 when the log still holds it).
    uint64_t (*tray_attempts)(void);
    int (*tray_attempt)(uint64_t seq, DebugHostTrayAttempt* out);
    int (*tray_mounted_disc)(void);
    // 1 when the tray changed to `disc`, or reinserted the current one; logged
    // as the debug server's requests.
    int (*tray_select)(int disc);
    int (*tray_reinsert)(void);
    bool (*menu_open)(void);
    void (*menu_close)(void);
    bool (*menu_select_disc)(int disc);
    bool (*menu_insert)(void);
    void (*menu_input)(int code, int repeat);
    bool (*menu_is_open)(void);
    int (*menu_selected_disc)(void);

    // ---- load fast-forward ----
    // `set` 0 or 1 sets the switch, anything else leaves it; the switch.
    int (*turbo_loads)(int set);
    uint64_t (*turbo_load_frames)(void);
    int (*turbo_audio_sink)(int set);
    int (*turbo_audio_sink_active)(void);
    uint64_t (*turbo_audio_sink_frames)(void);
    // 1 when the frames are paced to the wall clock, so the turbo switch
    // (which lifts that pacing) has an effect; 0 for a run that never waits.
    int (*turbo_paced)(void);
    uint64_t (*load_transition_total)(void);
    // 1 and the edge when seq is below the total and held by the ring.
    int (*load_transition_get)(uint64_t seq, DebugHostLoadTransition* out);
    // The FMV skip's settings and the configuration file (each output optional).
    void (*fmv_config)(int* skip, int* total_table, int* movie_id, int* no_xa_hold, const char** path);

    // ---- injected input, pause, window and display ----
    // Each 1 when the event was queued.
    int (*push_host_key)(const char* key_name, int down);
    int (*push_host_button)(const char* button_name, int down);
    int (*push_host_mouse)(int x, int y, int wheel);
    int (*toggle_key)(int key, char* state, int size);
    int (*host_pause_push)(const char* reason);
    void (*host_pause_pop)(void);
    int (*host_pause_depth)(void);
    int (*display_aspect)(unsigned num, unsigned den, int adaptive);
    int (*window_size)(int w, int h);
    int (*get_scanlines)(float* strength);
    int (*set_scanlines)(int on, float strength);
    bool (*controller_source_present)(int player);

    // ---- video settings ----
    // The live video path with the internal resolution and the supersampling
    // (each null: as they are) changed; the request's two values come back and
    // the answer is the restart bits.
    uint32_t (*video_set_resolution)(const int32_t* internal_resolution, const int32_t* supersample_milli,
                                     int32_t* requested_resolution, int32_t* requested_supersample);
    void (*video_resolution_applied)(int* internal_resolution, int* supersample_milli, int* live_capable,
                                     int* live_failed);
    // The environment switch that pins the internal resolution, or "".
    const char* (*video_resolution_pinned)(void);
    void (*video_resolution_info)(int* ir, int* ref_lines, int* requested_scale, int* hidpi, int* win_w, int* win_h,
                                  int* px_w, int* px_h);
    void (*dynres_summary)(int* enabled, int* level, int* floor, int* ceiling);
    // The level, or -1 when dynamic resolution is not on.
    int (*dynres_force)(int level);

    // ---- screenshots of the present ----
    // 1 when queued; the request counts as a remote one (a bare file name).
    int (*present_shot_request)(const char* path);
    uint64_t (*present_shot_seq)(void);
    int (*present_shot_ok)(void);

    // ---- reports: members without braces, or the JSON value; the length written ----
    int (*menu_host_json)(char* buffer, int size);
    int (*display_timing_json)(char* out, int size);
    int (*dynres_status_json)(char* buf, size_t size);
    int (*stack_profile_json)(char* buffer, size_t size);
    // 1 while host audio runs (each output optional).
    int (*audio_out_stats)(double* fill_ms, double* target_ms, uint64_t* underruns, uint64_t* overflows, double* adjust,
                           int* legacy, int32_t* host_rate);
};

// Every slot of `ops` is filled. Power-on keeps the record.
void debug_host_register(const DebugHostOps* ops);
// The registered record, or the one that answers as failures do (never null).
const DebugHostOps* debug_host(void);
}
