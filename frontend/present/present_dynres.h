// Dynamic resolution at the host frame: the set-up from the video settings,
// the per-VBlank feed of the two controllers (frame load while the GPU runs on
// the emulation thread, render cost while the render thread runs), the level
// they return applied to the renderer, the CSV trace and the debug server's
// status.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/gl/gl_diag.h"
#include "render/gl/scale/gl_dynres.h"
#include "render/gl/scale/gl_dynres_ctl.h"
#include "render/gl/thread/rt_ring.h"

// What the feed and the set-up ask of the rest of the program. Tests replace
// it; the defaults call the real services.
struct DynresHostOps {
    uint64_t (*counter)(void);
    uint64_t (*frequency)(void);
    void (*ledger)(GlHostLedger* out);
    int (*game_started)(void);
    int (*fast_forward)(void);
    int (*no_display)(void);  // 24-bit or disabled display
    int (*mdec_recent)(uint32_t frames);
    int (*overlay_compile)(void);
    int (*resim)(void);
    int (*window_size)(int* w, int* h);  // 0 without a window
    int (*render_thread_active)(void);
    void (*render_thread_measure)(int on);
    void (*render_thread_costs)(uint64_t* out6);
    void (*ring_stats)(RtStats* out);
    uint64_t (*frame_gen_costs)(uint64_t* generated, uint64_t* measured, uint64_t* cost_ns);
    void (*frame_gen_hold)(int kind, double seconds);
    void (*stats)(GlDynresStats* out);
    int (*step_now)(int level);
    int (*ceiling)(void);
    int (*set_dynamic)(int on);
    int (*gl_active)(void);
};
const DynresHostOps* dynres_default_host_ops(void);
// Null restores the defaults.
void dynres_set_host_ops_for_test(const DynresHostOps* ops);

// The set-up and feed record: one for the process.
struct DynresSetup {
    int32_t enabled;
    int32_t rt_mode;  // the render-cost controller is active
    DynresState fl;
    DynrtState rt;
    int32_t floor, ceiling;
    const char* hold_reason;  // last reported, a static text
    void* trace;              // FILE*
    double start_s;
    // The last applied step, for the trace.
    int32_t step_from, step_to, step_log;
    double step_ms, step_interval_ms;
    uint64_t step_ticks;
    // The feed's snapshots.
    int32_t primed;
    uint64_t stamp;
    GlHostLedger ledger;
    uint64_t pacer_ticks, pacer_snap;
    int32_t game_entered;
    int32_t win_w, win_h, win_known;
    double pending_hold;
    // Render-cost bookkeeping.
    uint64_t rt_base[6];
    uint64_t bp_base_ns;
    double acc_cpu_ms, acc_gpu_ms;
    uint64_t acc_frames, acc_gpu_frames;
    uint64_t fg_generated, fg_measured, fg_cost_ns;
    double fg_per_frame_s, fg_gen_s;
    int32_t rt_header;
    double last_work;  // the last frame-load sample's work, seconds
    uint64_t fl_windows_seen, rt_windows_seen;
};
extern DynresSetup g_dynres;

extern "C" {
// Floor scale for `lines` lines against `ref_lines` reference lines.
int dynres_floor_for_lines(int lines, int ref_lines, int ceiling);
void dynres_apply_level(int level);
int psx_dynres_force(int level);
void psx_dynres_summary(int* enabled, int* level, int* floor, int* ceiling);
// The fragment without braces; 1 when written.
int psx_dynres_status_json(char* buf, size_t size);
// Set-up, controllers and trace back to power-on.
void dynres_power_on_reset(void);
}
