// The host frame run at every guest VBlank. Its steps run in one fixed order;
// the headless branch never touches events, pacing or presentation. Written C
// style: menu loops reached from here may leave through the guest's long jump.
#include "frontend/present/present_vblank.h"

#include <cstdio>
#include <cstdlib>

#include "debug/commands/run_control.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_startup.h"
#include "debug/rings/latency_ring.h"
#include "frontend/command_line.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_display.h"
#include "frontend/host/host_hooks.h"
#include "frontend/host/host_input.h"
#include "frontend/host/host_platform.h"
#include "frontend/host/local_mouse.h"
#include "frontend/host/pad_pipeline.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_fastforward.h"
#include "frontend/present/present_input.h"
#include "frontend/present/present_netplay.h"
#include "frontend/present/present_probe.h"
#include "frontend/present/present_rumble.h"
#include "frontend/present/present_telemetry.h"
#include "frontend/present/present_vblank_services.h"
#include "render/gl/present/present_compose.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/host_profile.h"
#include "runtime/state/netplay.h"
#include "runtime/state/rewind.h"
#include "runtime/state/selfcheck.h"

// Runs the work of one guest VBlank through a replaceable table of function pointers.
// sdl_vblank_present syncs the cadence, lets sdl_vblank_present_body count the frame and walk
// run_frame_steps, then does the tail work chosen by the result the body filled in. Steps that
// return int can end the walk early, and a plain return from it still reaches frame_end. The pacer
// in g_present_vblank is shared by the wall wait inside the walk and the one in the netplay tail.
PresentVblankState g_present_vblank;

// The host frame's last three steps, as it names them.
extern "C" int netplay_fmv_divider_skip(void) {
    return netplay_fmv_present_divider_skips(gpu_display_is_depth24()) ? 1 : 0;
}
extern "C" int netplay_rollback_hold(void) { return netplay_rollback_hold_ends_frame() ? 1 : 0; }
extern "C" int vblank_present_frame(void) {
    // Zeroed first, so presented reads 0 unless the call sets it.
    PresentStepResult r{};
    present_choose_path_and_present(&r);
    return r.presented;
}

namespace {


VblankPresentResult s_last_result = {0, 0, -1};
const EnvFlag s_rumble_trace{"PSX_RUMBLE_TRACE", ENV_NONZERO, 0};

bool rumble_trace_on(void) { return s_rumble_trace.get() == 1; }

// Without a window there is nothing to drain, pace or present.
bool host_frame_headless(void) { return g_headless || !g_host_present.window; }

// Netplay resimulation and the selfcheck's replay count alike as frames being run again.
bool resimulating(void) { return psx_netplay_is_resimulating() || psx_selfcheck_resim_active(); }

// The period is read at each call, so a cadence change takes effect at the next wait. The counter
// is read on both sides to report elapsed ticks.
void timed_pacer_wait(void) {
    const uint64_t t0 = frame_pacer_counter();
    frame_pacer_wait(&g_present_vblank.pacer, g_present_cadence.pacer_period_ms);
    host_frame_note_pacer_wait(frame_pacer_counter() - t0);
}

// Blockers are gathered afresh on each call because step_late_input calls this again after menus
// or pauses may have changed them.
void local_mouse_begin_now(void) {
    PadLiveBlockers blockers;
    pad_live_blockers_now(&blockers);
    psx_local_mouse_begin(g_host_present.window, pad_ext_live(&blockers));
}

void step_render_thread(void) {
    if (!g_present_vblank.render_thread_tried) {
        // Set before the attempt, so a failed start is neither retried nor logged again until the
        // power-on reset clears it.
        g_present_vblank.render_thread_tried = 1;
        gl_renderer_set_present_thread(run_settings().present.present_thread,
                                       run_settings().present.present_thread_slots);
        if (g_host_present.gl_active && gr_backend() == 1 &&
            gl_renderer_render_thread_start(run_settings().present.render_thread_frames)) {
            present_apply_interval_live();
            log_present_cadence();
            std::printf("kelvane: render thread on (OpenGL, %d frame(s) in flight)\n",
                        run_settings().present.render_thread_frames);
            if (run_settings().present.frame_generation) {
                gl_renderer_set_frame_generation_method(run_settings().present.frame_generation_method);
                gl_renderer_set_frame_generation(1);
                std::printf("kelvane: Smooth motion (frame generation) on (render thread, from surplus only)\n");
            }
        } else {
            std::printf("kelvane: render thread requested but not started (needs the OpenGL backend without "
                        "netplay, frame interpolation or a 24-bit display)\n");
            if (run_settings().present.frame_generation)
                std::printf("kelvane: Smooth motion (frame generation) needs the render thread; off\n");
        }
        std::fflush(stdout);
    }
    if (run_settings().present.frame_generation) {
        // Vsync mode 2 uses the maximum refresh rate when it is known; other modes, or an unknown
        // maximum, use the current rate.
        const double display_hz = (run_settings().video.vsync == 2 && g_present_cadence.host_refresh_max_hz > 0.0)
                                      ? g_present_cadence.host_refresh_max_hz
                                      : g_present_cadence.host_refresh_hz;
        // Turns a period into a rate: 20 ms gives 1000 / 20 = 50 Hz. A period of zero gives 0
        // instead of a division by zero.
        const double guest_hz =
            g_present_cadence.guest_frame_period_ms > 0.0 ? 1000.0 / g_present_cadence.guest_frame_period_ms : 0.0;
        gl_renderer_frame_gen_configure(display_hz, guest_hz);
    }
    gl_renderer_render_thread_frame_boundary();
}

void step_dynres_feed(void) {
    if (g_host_present.gl_active && dynres_vblank_enabled()) dynres_vblank_feed();
}

// Runs only when the body saw netplay active. The barrier and the resume flush come before the
// early return, so skipped and resimulated frames still get the flush; a return to the lobby drops
// only the barrier admission.
void step_netplay_tail(const VblankPresentResult* r) {
    const bool lobby = psx_return_to_lobby_requested() != 0;
    if (!lobby) netplay_barrier_admit(r->barrier_ticket);
    psx_netplay_rb_flush_resume();
    if (r->skipped || lobby || psx_netplay_is_resimulating() || psx_netplay_rb_tip_holding()) return;
    // While catch-up budget remains, the frame is charged to it and returns before the wait, so it
    // runs unpaced. A 24-bit display does not take this path.
    if (!gpu_display_is_depth24() && psx_netplay_catchup_budget() >= 1) {
        psx_netplay_catchup_consume_frame();
        return;
    }
    if (present_should_wall_pace()) timed_pacer_wait();
    // Netplay frames bypass step_late_input, which sets this mark for the others.
    latency_ring_mark(1);
}

// Must follow the counting in sdl_vblank_present_body, so that the stamp carries the new frame
// number.
void step_frame_stamp(void) {
    psx_scheduler_top_level_resume_clear();
    host_frame_stamp(uint32_t(g_frame_count), uint32_t(g_dirty_ram_insns_run), 0);
}

void step_overlay_capture(void) {
    const uint64_t t = host_span_begin();
    // Zero doubles as "diagnostics off": the counter is then not read and no note is sent.
    // step_provider_poll uses the same scheme.
    const uint64_t c = runtime_perf_enabled() ? frame_pacer_counter() : 0;
    overlay_autocapture_tick();
    if (c) telemetry_note_autocapture(frame_pacer_counter() - c);
    host_span_end(HOST_SPAN_AUTOCAPTURE_TICK, t, 0);
}

void step_provider_poll(void) {
    const PsxCodeProvider* provider = code_provider_active();
    if (!provider || !provider->poll_main) return;
    const uint64_t t = host_span_begin();
    const uint64_t c = runtime_perf_enabled() ? frame_pacer_counter() : 0;
    provider->poll_main();
    if (c) telemetry_note_provider_poll(frame_pacer_counter() - c);
    host_span_end(HOST_SPAN_PROVIDER_POLL, t, 0);
}

void step_disc_requests(void) {
    psx_disc_tray_boot_poll();
    int arg = 0;
    const int request = mod_runtime_disc_request(&arg);
    if (psx_disc_tray_auto_poll(request, arg) > 0)
        host_osd_push("Disc unavailable. Open game menu to choose another.", 5000);
}

void step_headless_menu(void) {
    if (psx_runtime_menu_is_open()) runtime_menu_host_loop();
}

// Returning 0 ends the frame before hotkeys, pad input and presentation.
int step_host_events(void) {
    if (!drain_host_events()) return 0;
    host_hotkeys_and_menus();
    return 1;
}

void step_headless_pause(void) {
    if (psx_host_pause_depth() > 0) host_pause_loop();
}

void step_latency_begin(void) {
    latency_ring_frame_begin();
    if (!resimulating()) cdrom_savestate_boost_vblank();
}

void step_mod_frame_hooks(void) { psx_mod_run_frame_hooks(); }

void step_display_cadence(void) { refresh_host_display_cadence(0, 0); }

int step_depth24_hold(void) { return gpu_depth24_present_hold_tick() != 0; }

// Samples the pad a second time, after the wall wait, so the input is fresher than what pad_input
// took. With the setting off or input locked it returns 1, and the frame goes on with the earlier
// sample.
int step_late_input(void) {
    latency_ring_mark(1);
    if (!run_settings().present.low_latency_input || psx_selfcheck_input_locked()) return 1;
    host_display_update_gamepads();
    if (psx_local_mouse_installed()) {
        local_mouse_begin_now();
        // Draining events here can open a pause or menu, so their loops are served at once instead
        // of waiting for the next frame.
        if (!drain_host_events()) return 0;
        host_pause_service();
        savestate_menu_host_pause_loop();
        if (psx_rewind_is_open()) rewind_host_pause_loop();
        if (psx_host_pause_depth() > 0) host_pause_loop();
        local_mouse_begin_now();
    } else {
        host_display_pump_events();
    }
    // The order matters: the hold acts on the fresh sample, and the restamp comes last so that it
    // belongs to that sample.
    sample_pad_into_sio(0);
    env_pad_hold_apply();
    latency_ring_restamp_input();
    return 1;
}

void step_frame_end(int load_accel, int presented) {
    { RuntimePerfFrameScope end_of_host_frame; }
    // The scope object above is destroyed before this call, so the probe's work falls outside it.
    post_load_probe_frame_end(load_accel, presented);
}

// Filled by position, so the order must match the fields of VblankHostSteps. Many entries share
// one signature, and swapping two of those would still compile.
const VblankHostSteps k_default_steps = {
    sync_guest_cadence_to_video_standard,
    step_render_thread,
    psx_selfcheck_flush_load,
    step_dynres_feed,
    step_netplay_tail,
    step_frame_stamp,
    local_mouse_begin_now,
    openxr_ready_receipt_tick,
    frame_telemetry_tick,
    step_overlay_capture,
    step_provider_poll,
    step_disc_requests,
    step_headless_menu,
    gamepad_hotkey_claims,
    step_host_events,
    step_headless_pause,
    vblank_pad_input,
    update_controller_rumble,
    step_latency_begin,
    load_accel_fmv_audio_tick,
    step_mod_frame_hooks,
    adaptive_view_refresh,
    step_display_cadence,
    fast_forward_frame_step,
    fmv_skip_decimate,
    netplay_fmv_divider_skip,
    timed_pacer_wait,
    step_late_input,
    step_depth24_hold,
    netplay_rollback_hold,
    vblank_present_frame,
    step_frame_end,
};
VblankHostSteps s_steps = k_default_steps;

// Every step between the frame stamp and the frame end; a step that ends the frame
// early returns, and the caller still runs the frame end.
void run_frame_steps(VblankPresentResult* r, int* presented) {
    const VblankHostSteps& s = s_steps;
    // Read once, so the whole frame keeps to one branch even if a step changes the window state.
    const bool headless = host_frame_headless();
    s.local_mouse();
    s.openxr_receipt();
    s.telemetry();
    s.overlay_capture();
    s.provider_poll();
    s.disc_requests();
    if (headless) s.headless_menu();
    s.hotkey_claims();
    if (!headless) {
        // Leaving here keeps r->netplay at 0, so the netplay tail does not run either.
        if (!s.host_events()) return;
    } else {
        s.headless_pause();
    }
    r->netplay = psx_netplay_active() ? 1 : 0;
    r->barrier_ticket = -1;
    s.pad_input();
    if (!headless || rumble_trace_on()) s.rumble();
    s.latency_begin();
    s.load_fmv_audio();
    s.mod_frame_hooks();
    s.adaptive_view();
    if (headless) {
        r->skipped = 1;
        return;
    }
    s.display_cadence();
    // Set by fast_forward when the frame has already been paced, which keeps wall_pace from
    // waiting a second time.
    int paced = 0;
    if (s.fast_forward(&paced)) {
        r->skipped = 1;
        return;
    }
    if (s.fmv_decimate()) {
        r->skipped = 1;
        return;
    }
    // A held frame leaves skipped at 0, unlike the decimated ones above, so the netplay tail can
    // still pace it.
    if (s.netplay_fmv_divider()) return;
    // Netplay waits in its tail instead, and a selfcheck replay goes without both the wait and the
    // late input.
    if (!psx_netplay_active() && !psx_selfcheck_resim_active()) {
        if (!paced && present_should_wall_pace()) s.wall_pace();
        if (!s.late_input()) return;
    }
    // Both holds come after pacing, so a frame that shows nothing new still takes its normal time.
    if (s.depth24_hold()) return;
    if (s.rollback_hold()) return;
    *presented = s.present() ? 1 : 0;
}

void sdl_vblank_present_body(VblankPresentResult* r) {
    *r = VblankPresentResult{0, 0, -1};
    // While the debug server listens the frame goes into its history (and its
    // display ring), which counts it; otherwise only the counter moves.
    const uint64_t before = g_frame_count;
    if (debug_rings_ready()) debug_server_record_frame();
    // Detects by the counter whether the debug server took the frame. From 100, either the server
    // has moved it on or it is set to 101 here, so one frame is not counted twice.
    const bool recorded = g_frame_count != before;
    if (!recorded) frame_count_set(before + 1);
    s_steps.frame_stamp();
    if (!recorded) debug_server_record_display(uint32_t(g_frame_count));
    int presented = 0;
    run_frame_steps(r, &presented);
    s_steps.frame_end(load_acceleration_active(), presented);
}

}  // namespace

// Asked by both the frame walk and the netplay tail. Turbo overrides everything else, and blending
// counts only with its setting on, OpenGL active and the renderer owning the cadence.
bool present_should_wall_pace(void) {
    if (debug_server_turbo_enabled()) return false;  // the debug server's turbo switch
    if (run_settings().present.frame_interpolation && g_host_present.gl_active &&
        gl_renderer_interpolation_owns_cadence())
        return false;
    return g_present_cadence.pacer_period_ms > 0.0;
}

const VblankHostSteps* vblank_default_steps(void) { return &k_default_steps; }
// The table is copied, so the caller's may go away afterwards. Entries are called without null
// checks, so a replacement must fill each one the frame can reach.
void vblank_set_steps_for_test(const VblankHostSteps* steps) { s_steps = steps ? *steps : k_default_steps; }

extern "C" {

void sdl_vblank_present(void) {
    s_steps.sync_cadence();
    VblankPresentResult r;
    sdl_vblank_present_body(&r);
    // Stored before the remaining steps, so a query made during them already sees this frame's
    // result.
    s_last_result = r;
    if (run_settings().present.render_thread) s_steps.render_thread();
    s_steps.selfcheck_flush();
    s_steps.dynres_feed();
    if (r.netplay) s_steps.netplay_tail(&r);
}

VblankPresentResult vblank_present_last_result(void) { return s_last_result; }


// Clearing the state also permits a new render-thread start attempt. The step table is left as it
// is, including one set by a test.
void vblank_present_power_on_reset(void) {
    g_present_vblank = {};
    s_last_result = VblankPresentResult{0, 0, -1};
}
}
