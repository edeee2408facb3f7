// The host frame: once per guest VBlank, on the emulation thread, the front
// end follows the guest's video standard, services window events, input and
// menus, paces to the display and presents. The GPU calls sdl_vblank_present.
#pragma once
#include <cstdint>

#include "frontend/present/present_pacer.h"

struct VblankPresentResult {
    int32_t netplay;         // a netplay session is active
    int32_t skipped;         // headless or decimated: nothing presented
    int32_t barrier_ticket;  // always -1 here
};

// The host frame's own state: the render thread's one start attempt and the
// wall-clock pacer. Back to power-on with = {}.
struct PresentVblankState {
    int render_thread_tried = 0;
    FramePacer pacer = {};
};
extern PresentVblankState g_present_vblank;

// False when blending owns the cadence; else whether the pacer has a period.
bool present_should_wall_pace(void);

// The steps of one host frame, in the order they run. Tests replace them to
// watch the order and the branches; the defaults call the real services.
struct VblankHostSteps {
    void (*sync_cadence)(void);
    void (*render_thread)(void);
    void (*selfcheck_flush)(void);
    void (*dynres_feed)(void);
    void (*netplay_tail)(const VblankPresentResult* result);
    void (*frame_stamp)(void);           // body 1
    void (*local_mouse)(void);           // 2
    void (*openxr_receipt)(void);        // 3
    void (*telemetry)(void);             // 4
    void (*overlay_capture)(void);       // 5
    void (*provider_poll)(void);         // 6
    void (*disc_requests)(void);         // 7
    void (*headless_menu)(void);         // 8
    void (*hotkey_claims)(void);         // 9
    int (*host_events)(void);            // 10 with a window; 0 ends the frame
    void (*headless_pause)(void);        // 10 headless
    void (*pad_input)(void);             // 11
    void (*rumble)(void);                // 12
    void (*latency_begin)(void);         // 13
    void (*load_fmv_audio)(void);        // 14
    void (*mod_frame_hooks)(void);       // 15
    void (*adaptive_view)(void);         // 16
    void (*display_cadence)(void);       // 18
    int (*fast_forward)(int* paced);     // 19; 1 = decimated
    int (*fmv_decimate)(void);           // 20; 1 = decimated
    int (*netplay_fmv_divider)(void);    // 21; 1 = held
    void (*wall_pace)(void);             // 22
    int (*late_input)(void);             // 22; 0 ends the frame
    int (*depth24_hold)(void);           // 23; 1 = held
    int (*rollback_hold)(void);          // 24; 1 = held
    int (*present)(void);                // 25; 1 = presented
    void (*frame_end)(int load_accel, int presented);  // 26
};
const VblankHostSteps* vblank_default_steps(void);
// Null restores the defaults.
void vblank_set_steps_for_test(const VblankHostSteps* steps);

extern "C" {
void sdl_vblank_present(void);
// The result of the last host frame.
VblankPresentResult vblank_present_last_result(void);
// The frame pacer, the render-thread attempt and the last result back to
// power-on; requests and registered hooks stay.
void vblank_present_power_on_reset(void);
}
