// Written C style: the loops run inside the host frame, which the guest may
// leave through its long jump.
#include "frontend/pause_loops.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/crash/crash_report.h"
#include "debug/crash/freeze_watchdog.h"
#include "frontend/boot.h"
#include "frontend/command_line.h"
#include "frontend/disc_tray.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_audio.h"
#include "frontend/host/host_display.h"
#include "frontend/host/host_hooks.h"
#include "frontend/host/host_input.h"
#include "frontend/host/host_keymap.h"
#include "frontend/host/keybinds.h"
#include "frontend/host/local_mouse.h"
#include "frontend/launch_paths.h"
#include "frontend/menu_host.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_fastforward.h"
#include "frontend/present/present_input.h"
#include "frontend/present/present_netplay.h"
#include "frontend/present/present_pacer.h"
#include "frontend/present/present_vblank.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/present/present_sw.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "runtime/state/netplay.h"
#include "runtime/state/rewind.h"
#include "runtime/state/savestate.h"
#include "runtime/state/savestate_menu.h"

extern "C" {
// Runs the session while the guest is held: blocking loops for the runtime menu, the save-state
// browser, the rewind view and the host pause, plus the event drain and the service that applies
// what the in-game menu posted. Host access goes largely through the s_ops table, which a test can
// replace. A loop polls events, feeds its view, presents and sleeps until its own open condition
// ends, then takes the freeze heartbeat out of its paused state, resets the mouse and arms the
// input guard. Code after quit_run is reached only when a test's exit returns.
int savestate_menu_open = 0, savestate_menu_slot = 0;
// Set when the browser opens; until the pad toggle is seen released, it does not count as a
// request to close.
int savestate_menu_ignore_toggle_release = 0;
// The key that opened the browser. Its key-downs are ignored until its key-up arrives, so the
// opening press cannot close the browser again.
int32_t savestate_menu_open_key = 0;
// -1 means the environment switch has not been read yet; after that 0 or 1.
int g_fps_telemetry_enabled = -1;
char g_fps_saved_title[256] = {0};
}

namespace {

enum : int { k_slots = 12, k_step_repeat_ms = 160, k_stick_threshold = 16000 };
enum : uint16_t {  // active-low pad word bits
    k_word_select = 0x0001,
    k_word_r3 = 0x0004,
    k_word_right = 0x0020,
    k_word_left = 0x0080,
    k_word_circle = 0x2000,
    k_word_cross = 0x4000,
};

// Button levels of the last pass, so browser_pad acts on edges and a held button fires once. The
// direction and time drive the slot repeat.
struct BrowserPad {
    bool load_was, save_was, cancel_was, toggle_was;
    int held_direction;
    uint64_t last_step_ms;
};
BrowserPad s_browser = {};

PauseHostOps s_ops = *pause_host_default_ops();
// Set by tests; the pause loops then return at once.
bool s_held_off = false;
int s_window_mode_refused = 0;  // the host's answer to the last window mode asked (nonzero: refused)

void toast(const char* text, int ms) { s_ops.osd(text, ms); }


// Ends the process through the ops table. The exit code comes from the stop signal, where 0 stands
// for none, so a signal that arrives during a pause still shows in the code.
void quit_run(const char* origin) {
    psx_crash_trace_set_exit_origin(origin);
    s_ops.shutdown();
    // A stop signal met during a pause: never a plain end.
    const int signo = boot_run_stop_signal();
    if (signo)
        std::printf("kelvane: stopped by %s at frame %llu\n", psx_signal_name(signo),
                    (unsigned long long)g_frame_count);
    s_ops.exit_process(psx_signal_exit_code(signo));
}

// The usual tail of a loop pass: it honours a stop request, feeds the starvation watchdog and
// yields for 8 ms, or 1 ms headless. A stop keeps the exit origin already recorded.
void loop_sleep(void) {
    // A stop signal or a closed standard output during a pause.
    if (boot_run_stop_requested()) quit_run(psx_crash_trace_exit_origin());
    starvation_watchdog_heartbeat();
    s_ops.sleep_ms(g_headless ? 1 : 8);
}

void mouse_begin_reset(void) {
    psx_local_mouse_begin(g_host_present.window, false);
    psx_local_mouse_reset();
}

// Feedback and rumble are stopped while the pad is still open; the refresh after the close then
// looks at the devices again.
void pad_removed_in_loop(void) {
    s_ops.p1_stop_feedback();
    s_ops.p1_stop_rumble();
    close_player(&g_players[0]);
    refresh_player_devices();
}

bool hotkey(int action, const PauseEvent& e) { return host_keymap_match_event(action, e.key, e.scancode, e.mods); }

// Changes the slot here and in the browser's own state together, so the two stay in step.
void browser_set_slot(int slot) {
    savestate_menu_slot = slot;
    psx_savestate_menu_set_state(savestate_menu_open, slot);
}

// The slot is kept, so the browser opens again where it was left.
void browser_close(bool with_toast) {
    savestate_menu_open = 0;
    psx_savestate_menu_set_state(0, savestate_menu_slot);
    if (with_toast) toast("Save states closed", 800);
}

void turbo_toggle(void) {
    g_present_fastforward.manual_latched = g_present_fastforward.manual_latched ? 0 : 1;
    if (!g_present_fastforward.manual_latched) {
        toast("Fast forward: off", 900);
        return;
    }
    // A negative multiplier is shown as "max" because it is no real factor.
    const double m = manual_fast_forward_multiplier();
    char text[64];
    if (m < 0.0) std::snprintf(text, sizeof text, "Fast forward: max (locked)");
    else std::snprintf(text, sizeof text, "Fast forward: %.1fx (locked)", m);
    toast(text, 900);
}

void fullscreen_toggle(void) {
    // From fullscreen the target is 0. From a window it is the configured fullscreen mode, or 1
    // when that setting is 0, so the key has an effect even for a run set up as windowed.
    const int target =
        s_ops.window_fullscreen() ? 0 : (run_settings().video.fullscreen ? run_settings().video.fullscreen : 1);
    // The check below relies on pause_window_mode_apply having run by the time this returns, since
    // that is what stores the host's answer.
    run_settings_change(RUN_SETTINGS_WINDOW_MODE, [&](Kelvane::RunSettings& rs) { rs.live.window_mode = target; });
    if (s_window_mode_refused != 0) {
        toast("Fullscreen change failed", 1500);
        return;
    }
    toast(target ? "Fullscreen" : "Windowed", 1500);
}

// False when the frame must stop here (a netplay session was left).
bool hot_key_down(const PauseEvent& e) {
    // Refused while the browser or the rewind view is open. When the runtime menu itself does not
    // open, the key goes on to the tests below.
    if (!e.repeat && hotkey(HOST_KEY_OPEN_LAUNCHER, e) && !savestate_menu_open && !psx_rewind_is_open() &&
        psx_runtime_menu_open())
        return true;
    // Tested before the bindings, so Escape leaves a match whatever else it is bound to, except a
    // launcher key that has just opened the menu. Outside netplay it falls through.
    if (e.named == PAUSE_KEY_ESCAPE && psx_netplay_active()) {
        netplay_soft_exit("netplay_escape");
        return false;
    }
    const bool ctrl_c = e.named == PAUSE_KEY_C && (e.held & PAUSE_MOD_CTRL);
    if (!e.repeat && hotkey(HOST_KEY_REWIND, e)) {
        psx_local_mouse_reset();
        psx_rewind_toggle();
    } else if (!e.repeat && hotkey(HOST_KEY_SAVE_STATE_MENU, e)) {
        psx_local_mouse_reset();
        // The key is swallowed while the rewind view is open, so the browser does not open over
        // it.
        if (psx_rewind_is_open()) return true;
        if (savestate_menu_open) {
            browser_close(true);
        } else {
            savestate_menu_open = 1;
            // The opening press is still down. This mark covers the pad shortcut and the stored
            // key covers the keyboard, whichever of the two opened the browser.
            savestate_menu_ignore_toggle_release = 1;
            savestate_menu_open_key = e.key;
            psx_savestate_menu_set_state(1, savestate_menu_slot);
        }
    } else if (ctrl_c) {
        const int result = psx_disc_tray_cycle(0, PSX_DISC_TRAY_HOTKEY_REINSERT);
        toast(result == PSX_DISC_TRAY_OK ? "CD reinsert" : "Disc changes are unavailable in this game mode.", 1500);
    } else if (!e.repeat && hotkey(HOST_KEY_TURBO_TOGGLE, e)) {
        turbo_toggle();
    } else if (!e.repeat && hotkey(HOST_KEY_CAPTURE_MARK, e)) {
        toast("Capture mark needs a debug-tools build", 2000);
    } else if (!e.repeat && hotkey(HOST_KEY_DISPLAY_PERF, e)) {
        fps_telemetry_toggle();
    } else if (!e.repeat && hotkey(HOST_KEY_SCANLINES, e)) {
        float strength = 0.5f;
        // The strength read here is handed back, so the toggle changes just the on state; 0.5
        // stands if the getter leaves it untouched.
        const int on = psx_video_get_scanlines(&strength) ? 0 : 1;
        psx_video_set_scanlines(on, strength);
        toast(on ? "Scanlines on" : "Scanlines off", 1200);
    } else if (hotkey(HOST_KEY_VOLUME_UP, e)) {
        // The volume keys skip the repeat check, so holding one keeps stepping by 5.
        host_volume_adjust(+5);
    } else if (hotkey(HOST_KEY_VOLUME_DOWN, e)) {
        host_volume_adjust(-5);
    } else if (!e.repeat && hotkey(HOST_KEY_FULLSCREEN, e)) {
        fullscreen_toggle();
    }
    return true;
}

void apply_mod_posts(const std::vector<OvlModSet>& posts) {
    for (const OvlModSet& m : posts) {
        // An empty option name marks a switch of the feature itself, where exactly "true" means on
        // and any other value off.
        if (!m.option.empty()) {
            psx_mod_feature_set_option(m.mod.c_str(), m.feature.c_str(), m.option.c_str(), m.value.c_str());
            psx_mod_set_option_live(m.mod.c_str(), m.feature.c_str(), m.option.c_str(), m.value.c_str());
        } else {
            psx_mod_feature_enable(m.mod.c_str(), m.feature.c_str(), m.value == "true" ? 1 : 0);
        }
    }
    // Saved once after the whole batch, and not at all when nothing was posted.
    if (!posts.empty()) psx_mod_save_selection();
}

// pause_held records that the pause service pushed a pause of its own. Popping only then keeps
// pushes and pops paired and leaves another holder's pause in place.
void pop_held_pause(void) {
    if (!g_menu_overlay.pause_held) return;
    psx_host_pause_pop();
    g_menu_overlay.pause_held = false;
}

// Carries out the menu's exit request: 2 goes back to the launcher, 3 relaunches the program, and
// any other nonzero value quits. During netplay, 2 and the plain quit leave the match instead of
// ending the process.
void menu_exit(int request) {
    if (request == 2) {
        // The wish, the held pause and the open menu all go before the netplay test, because that
        // path returns to a session that goes on running.
        g_menu_overlay.pause_wanted.exchange(0);
        pop_held_pause();
        if (g_menu_overlay.provider->set_open) g_menu_overlay.provider->set_open(g_menu_overlay.provider->user, 0);
        if (psx_netplay_active()) {
            netplay_soft_exit("menu_to_frontend");
            return;
        }
        // The game closes as on a quit (cards, options, exit trace) and the
        // program starts again on its launcher, in this same process.
        std::printf("kelvane: in-game menu -> launcher\n");
        std::fflush(stdout);
        psx_crash_trace_set_exit_origin("menu_launcher");
        s_ops.shutdown();
        s_ops.save_options();
        s_ops.relaunch_launcher();
        // Reached only when the launcher did not open; errno still has to be the one that call
        // left.
        std::fprintf(stderr, "kelvane: cannot open the launcher (%s)\n", std::strerror(errno));
        s_ops.exit_process(1);
        return;
    }
    if (request == 3) {
        std::printf("kelvane: in-game menu -> relaunch for restart-only settings\n");
        std::fflush(stdout);
        psx_crash_trace_set_exit_origin("menu_relaunch");
        s_ops.shutdown();
        // A relaunch ends this process without its exit handlers.
        s_ops.save_options();
        std::fprintf(stderr, "kelvane: relaunching\n");
        // This call passes the program name alone, not the rest of the command line.
        const char* argv0 = g_menu_overlay.argv0.c_str();
        s_ops.relaunch(1, &argv0);
        std::fprintf(stderr, "kelvane: relaunch failed (%s)\n", std::strerror(errno));
        s_ops.exit_process(1);
        return;
    }
    if (psx_netplay_active()) {
        netplay_soft_exit("menu_quit");
        return;
    }
    quit_run("menu_quit");
}

// Pad direction of the browser: -1, 0 or +1 (right wins).
int browser_direction(uint32_t buttons, int32_t left_x) {
    // Up counts as left and down as right, since the slots form one row. The stick has to pass the
    // threshold: -16001 gives -1, -16000 gives 0.
    int d = 0;
    if ((buttons & (PAUSE_PAD_LEFT | PAUSE_PAD_UP)) || left_x < -k_stick_threshold) d = -1;
    if ((buttons & (PAUSE_PAD_RIGHT | PAUSE_PAD_DOWN)) || left_x > k_stick_threshold) d = 1;
    return d;
}

// One browser key; false when the loop must end (quit returned in a test).
void browser_key(const PauseEvent& e) {
    if (e.repeat || (savestate_menu_open_key && e.key == savestate_menu_open_key)) return;
    // Slot keys are tested first, so a digit picks its slot even when it is also bound to the
    // browser hotkey.
    const int slot = savestate_menu_slot_for_key(e.named);
    if (slot >= 0) {
        browser_set_slot(slot);
    } else if (hotkey(HOST_KEY_SAVE_STATE_MENU, e) || e.named == PAUSE_KEY_ESCAPE || e.named == PAUSE_KEY_BACKSPACE) {
        browser_close(true);
    } else if (e.named == PAUSE_KEY_LEFT || e.named == PAUSE_KEY_UP) {
        browser_set_slot(savestate_menu_step_slot(savestate_menu_slot, -1));
    } else if (e.named == PAUSE_KEY_RIGHT || e.named == PAUSE_KEY_DOWN) {
        browser_set_slot(savestate_menu_step_slot(savestate_menu_slot, +1));
    } else if (e.named == PAUSE_KEY_RETURN || e.named == PAUSE_KEY_SPACE) {
        // Return and Space load, and with Shift they save.
        savestate_menu_submit((e.held & PAUSE_MOD_SHIFT) ? 1 : 0);
    } else if (e.named == PAUSE_KEY_L) {
        savestate_menu_submit(0);
    } else if (e.named == PAUSE_KEY_S) {
        savestate_menu_submit(1);
    }
}

void browser_pad(void) {
    const uint32_t b = s_ops.p1_buttons();
    const int direction = browser_direction(b, s_ops.p1_left_x());
    const bool load = b & PAUSE_PAD_SOUTH, save = b & PAUSE_PAD_WEST, cancel_button = b & PAUSE_PAD_EAST;
    const bool toggle = hotkey_shortcut_down(1, run_settings().hotkeys.pad_save_state_menu);
    const bool load_edge = load && !s_browser.load_was, save_edge = save && !s_browser.save_was;
    bool cancel = cancel_button && !s_browser.cancel_was;
    // A shortcut still held from opening must be released once before it can close the browser;
    // after that a fresh press counts as cancel.
    if (savestate_menu_ignore_toggle_release) {
        if (!toggle) savestate_menu_ignore_toggle_release = 0;
    } else if (toggle && !s_browser.toggle_was) {
        cancel = true;
    }
    // Stored before acting, so the early returns below cannot leave an old level behind that would
    // fire the same press twice.
    s_browser.load_was = load;
    s_browser.save_was = save;
    s_browser.cancel_was = cancel_button;
    s_browser.toggle_was = toggle;
    // One action per pass: load goes before save, and save before cancel.
    if (load_edge) savestate_menu_submit(0);
    else if (save_edge) savestate_menu_submit(1);
    else if (cancel) browser_close(true);
    // The action above may have closed the browser, and a closed one must not step.
    if (!savestate_menu_open) return;
    if (direction == 0) {
        // Letting go forgets the direction, so the next push steps at once instead of waiting out
        // the repeat.
        s_browser.held_direction = 0;
        return;
    }
    const uint64_t now = s_ops.ticks_ms();
    // A new direction steps at once and a held one every 160 ms: after a step at 1000 the next
    // comes at 1160 or on the first pass after it.
    if (direction != s_browser.held_direction || now - s_browser.last_step_ms >= k_step_repeat_ms) {
        browser_set_slot(savestate_menu_step_slot(savestate_menu_slot, direction));
        s_browser.last_step_ms = now;
        s_browser.held_direction = direction;
    }
}

// Back together with the left stick's button, the chord that closes the runtime menu.
bool chord_held(uint32_t b) { return (b & PAUSE_PAD_BACK) && (b & PAUSE_PAD_LEFT_STICK); }

}  // namespace

extern "C" {

const PauseHostOps* pause_host_ops(void) { return &s_ops; }
// The table is copied, so the caller's need not outlive the call. Null brings the default back.
void pause_host_set_ops_for_test(const PauseHostOps* ops) { s_ops = ops ? *ops : *pause_host_default_ops(); }
void pause_loops_hold_off_for_test(int on) { s_held_off = on != 0; }

// Wraps both ways over the 12 slots: 0 stepped back gives -1 % 12 = -1, then (-1 + 12) % 12 = 11,
// and 11 stepped forward gives 0. The added 12 is needed because the remainder of a negative
// number is negative. Direction 0 counts as forward.
int savestate_menu_step_slot(int slot, int direction) {
    return ((slot + (direction < 0 ? -1 : 1)) % k_slots + k_slots) % k_slots;
}

// Follows the keyboard's number row: 1 to 9 give slots 0 to 8, then 0, minus and equals give 9, 10
// and 11. Other keys give -1.
int savestate_menu_slot_for_key(int32_t named) {
    if (named >= PAUSE_KEY_0 + 1 && named <= PAUSE_KEY_9) return named - PAUSE_KEY_0 - 1;
    if (named == PAUSE_KEY_0) return 9;
    if (named == PAUSE_KEY_MINUS) return 10;
    if (named == PAUSE_KEY_EQUALS) return 11;
    return -1;
}

bool drain_host_events(void) {
    PauseEvent e;
    while (s_ops.poll(&e)) {
        if (e.raw && (psx_local_mouse_event(e.raw) || psx_host_input_sink_dispatch(e.raw))) continue;
        switch (e.type) {
        case PAUSE_EV_PAD_ADDED:
            refresh_player_devices();
            break;
        case PAUSE_EV_PAD_REMOVED:
            if (e.which >= 0 && e.which == s_ops.p1_pad_instance()) {
                close_player(&g_players[0]);
                refresh_player_devices();
            }
            break;
        case PAUSE_EV_QUIT:
            if (psx_netplay_active()) {
                netplay_soft_exit("sdl_window_close");
                return false;
            }
            quit_run("sdl_window_close");
            return false;  // only when a test's exit returns
        case PAUSE_EV_KEY_DOWN:
            if (!hot_key_down(e)) return false;
            break;
        case PAUSE_EV_EXPOSED:
            // A still picture skips its presents: nothing else would draw the lost part.
            gl_renderer_note_window_exposed();
            break;
        default:
            break;
        }
    }
    return true;
}

// Applies the menu's requests in a fixed order: disc, pause, video, mods, key bindings and the
// exit last, so that changes posted along with an exit are in place before the process ends.
// host_pause_loop calls it on each pass, so requests are also served while the guest is held.
void host_pause_service(void) {
    if (!g_menu_overlay.on || !g_menu_overlay.provider) return;
    const PsxMenuProvider* p = g_menu_overlay.provider;
    mh_refresh_snapshot();
    // The exchange takes the request and clears it in one step, so it runs once, and one posted
    // meanwhile waits for the next call.
    const int disc = g_menu_overlay.disc_request.exchange(0);
    if (disc) {
        const int result = psx_disc_tray_cycle(disc, PSX_DISC_TRAY_MENU);
        if (result != PSX_DISC_TRAY_OK) {
            toast("Disc unavailable. Check files and choose again.", 5000);
            if (p->set_open) p->set_open(p->user, 1);
        }
        std::printf("kelvane: in-game menu disc %d -> %d\n", disc, result);
    }
    const int open = p->is_open ? (p->is_open(p->user) ? 1 : 0) : 0;
    psx_host_set_ui_capture(open);
    // The pause is held only while it is both wanted and the menu is open. A failed push leaves
    // pause_held false, so the next call tries again. Without an is_open callback no pause is
    // pushed.
    if (g_menu_overlay.pause_wanted.load() && p->is_open) {
        if (open && !g_menu_overlay.pause_held)
            g_menu_overlay.pause_held = psx_host_pause_push("overlay") != 0;
        else if (!open) pop_held_pause();
    } else {
        pop_held_pause();
    }
    PsxHostVideoSettings video = {};
    OvlLauncherVideo launcher = {};
    bool video_pending, launcher_pending;
    std::vector<OvlModSet> mods;
    {
        // The posts are taken out under the lock and applied after it is released, so slow video
        // or mod work does not hold up the provider's threads.
        std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
        video_pending = g_menu_overlay.video_pending;
        video = g_menu_overlay.video_post;
        g_menu_overlay.video_pending = false;
        launcher_pending = g_menu_overlay.launcher_pending;
        launcher = g_menu_overlay.launcher_post;
        g_menu_overlay.launcher_pending = false;
        mods.swap(g_menu_overlay.mod_posts);
    }
    if (video_pending) psx_video_apply_live(&video);
    if (launcher_pending) {
        PsxHostVideoSettings current;
        // The launcher's record covers just a few video fields, so it is laid over the current
        // settings to make a full request.
        mh_video_get(&current);
        const PsxHostVideoSettings req = mh_launcher_video_request(&launcher, &current);
        psx_video_apply_live(&req);
    }
    apply_mod_posts(mods);
    if (g_menu_overlay.reload_binds.exchange(0)) {
        const std::string folder = kept_files_dir(g_menu_overlay.argv0.c_str(), KeptFiles::Config).string() + "/";
        psx_keybinds_init(folder.c_str());
        load_input_config(folder.c_str());
    }
    // Taken again so that the callbacks answer with what was just applied.
    mh_refresh_snapshot();
    const int request = g_menu_overlay.exit.exchange(0);
    if (request) menu_exit(request);
}

void runtime_menu_host_loop(void) {
    if (s_held_off || !psx_runtime_menu_is_open()) return;
    mouse_begin_reset();
    freeze_heartbeat_set_paused(1);
    s_ops.audio_paused(1);
    // Starts from the buttons held now, so the press that opened the menu is not taken as input to
    // it.
    uint32_t previous = s_ops.p1_buttons();
    while (psx_runtime_menu_is_open()) {
        PauseEvent e;
        // A headless run leaves the event queue alone and is driven by the pad below.
        while (!g_headless && s_ops.poll(&e)) {
            if (e.type == PAUSE_EV_QUIT) {
                psx_runtime_menu_close();
                quit_run("sdl_window_close");
                return;
            }
            if (e.type == PAUSE_EV_PAD_ADDED) refresh_player_devices();
            if (e.type == PAUSE_EV_PAD_REMOVED) pad_removed_in_loop();
            if (e.type != PAUSE_EV_KEY_DOWN) continue;
            if (!e.repeat && hotkey(HOST_KEY_OPEN_LAUNCHER, e)) {
                psx_runtime_menu_close();
                continue;
            }
            // The codes are those of the pad table below, so keyboard and pad act alike; 0 sends
            // nothing.
            int code = 0;
            switch (e.named) {
            case PAUSE_KEY_BACKSPACE:
            case PAUSE_KEY_ESCAPE: code = 1; break;
            case PAUSE_KEY_RETURN:
            case PAUSE_KEY_SPACE: code = 6; break;
            case PAUSE_KEY_UP: code = 2; break;
            case PAUSE_KEY_DOWN: code = 3; break;
            case PAUSE_KEY_LEFT: code = 4; break;
            case PAUSE_KEY_RIGHT: code = 5; break;
            default: break;
            }
            if (code) psx_runtime_menu_input(code, e.repeat);
        }
        const uint32_t now = s_ops.p1_buttons();
        // Bits that are down now and were up last pass: previous 0011 and now 0110 give 0100.
        const uint32_t pressed = now & ~previous;
        // Closes when the chord is completed, so one still held from opening the menu does not
        // close it.
        if (chord_held(now) && !chord_held(previous)) psx_runtime_menu_close();
        static const struct {
            uint32_t bit;
            int code;
        } k_pad_codes[] = {{PAUSE_PAD_EAST, 1}, {PAUSE_PAD_UP, 2},    {PAUSE_PAD_DOWN, 3},
                           {PAUSE_PAD_LEFT, 4}, {PAUSE_PAD_RIGHT, 5}, {PAUSE_PAD_SOUTH, 6}};
        for (const auto& pc : k_pad_codes)
            if (pressed & pc.bit) psx_runtime_menu_input(pc.code, 0);
        previous = now;
        // Only a headless run without GL skips the present; a headless GL run still draws.
        if (!(g_headless && !g_host_present.gl_active)) s_ops.present();
        loop_sleep();
    }
    // Leaves the chord's present level for the input path, so a chord still held from closing does
    // not look newly pressed there.
    g_present_input.menu_chord_was = chord_held(s_ops.p1_buttons()) ? 1 : 0;
    pause_resume();
}

// Unlike the runtime menu and the host pause, this loop does not stop the audio itself, so it ends
// with its own short cleanup and not with pause_resume.
void savestate_menu_host_pause_loop(void) {
    if (s_held_off || !savestate_menu_open) return;
    s_ops.p1_stop_feedback();
    mouse_begin_reset();
    freeze_heartbeat_set_paused(1);
    while (savestate_menu_open) {
        PauseEvent e;
        // The open flag is tested for each event, since a key can close the browser; what is left
        // in the queue stays there for the next reader.
        while (savestate_menu_open && s_ops.poll(&e)) {
            switch (e.type) {
            case PAUSE_EV_QUIT:
                quit_run("sdl_window_close");
                return;
            case PAUSE_EV_KEY_UP:
                if (e.key == savestate_menu_open_key) savestate_menu_open_key = 0;
                break;
            case PAUSE_EV_PAD_ADDED:
                refresh_player_devices();
                break;
            case PAUSE_EV_PAD_REMOVED:
                pad_removed_in_loop();
                break;
            case PAUSE_EV_KEY_DOWN:
                browser_key(e);
                break;
            default:
                break;
            }
        }
        // A key may just have closed the browser, and the pad must not act on it after that.
        if (!savestate_menu_open) break;
        browser_pad();
        s_ops.present();
        loop_sleep();
    }
    freeze_heartbeat_set_paused(0);
    psx_local_mouse_reset();
    savestate_input_guard_arm();
}

void rewind_host_pause_loop(void) {
    if (s_held_off || !psx_rewind_is_open()) return;
    s_ops.p1_stop_feedback();
    mouse_begin_reset();
    freeze_heartbeat_set_paused(1);
    while (psx_rewind_is_open()) {
        // A headless pass takes no events and presents nothing. It polls the navigation and feeds
        // the starvation watchdog directly, since it does not reach loop_sleep.
        if (g_headless) {
            rewind_poll_nav(uint32_t(s_ops.ticks_ms()));
            starvation_watchdog_heartbeat();
            s_ops.sleep_ms(1);
            continue;
        }
        PauseEvent e;
        while (s_ops.poll(&e)) {
            if (e.type == PAUSE_EV_QUIT) {
                quit_run("sdl_window_close");
                return;
            }
            if (e.type == PAUSE_EV_PAD_ADDED) refresh_player_devices();
            if (e.type == PAUSE_EV_PAD_REMOVED) pad_removed_in_loop();
            // The view is open here, so the toggle closes it and ends the loop.
            if (e.type == PAUSE_EV_KEY_DOWN && !e.repeat && hotkey(HOST_KEY_REWIND, e)) psx_rewind_toggle();
        }
        rewind_poll_nav(uint32_t(s_ops.ticks_ms()));
        s_ops.present();
        loop_sleep();
    }
    freeze_heartbeat_set_paused(0);
    psx_local_mouse_reset();
    savestate_input_guard_arm();
}

// The depth counts pauses from any holder, and the loop runs until the last one is popped. The
// service has to run inside it: it pops the menu's own pause once the menu closes, and without it
// that pause would never end.
void host_pause_loop(void) {
    if (s_held_off || psx_host_pause_depth() <= 0) return;
    mouse_begin_reset();
    freeze_heartbeat_set_paused(1);
    s_ops.audio_paused(1);
    while (psx_host_pause_depth() > 0) {
        PauseEvent e;
        while (!g_headless && s_ops.poll(&e)) {
            if (e.raw && (psx_local_mouse_event(e.raw) || psx_host_input_sink_dispatch(e.raw))) continue;
            if (e.type == PAUSE_EV_PAD_ADDED) refresh_player_devices();
            if (e.type == PAUSE_EV_PAD_REMOVED) pad_removed_in_loop();
            if (e.type == PAUSE_EV_QUIT) {
                quit_run("sdl_window_close");
                return;
            }
        }
        host_pause_service();
        // A pause the debug client holds is released by the debug client.
        debug_server_poll();
        if (!g_headless) s_ops.present();
        loop_sleep();
    }
    pause_resume();
}

// The way out of the runtime-menu and host-pause loops, which both stopped the audio. Timing and
// held pictures from before the pause are dropped, so the long gap is not taken for one very late
// frame.
void pause_resume(void) {
    s_ops.audio_paused(0);
    freeze_heartbeat_set_paused(0);
    // What a long pause leaves stale in the presentation.
    g_sw_hold_valid = 0;
    g_fps_saved_title[0] = 0;
    g_present_vblank.pacer = FramePacer{};
    g_present_fastforward.skip = 0;
    g_d24_cutover = Depth24Cutover{};
    sdl_audio_fadein_left = 0;
    gpu_vblank_clear_deferred_present();
    smooth_60_reset();
    g_audio_cycle_resync = 1;
    dynres_request_settle(2.0);
    psx_local_mouse_reset();
    savestate_input_guard_arm();
}

// Armed at 1000, the guard blocks outright until 1090, then for as long as a watched input stays
// down, and ends at 1700 at the latest.
void savestate_input_guard_arm(void) {
    const uint64_t now = s_ops.ticks_ms();
    g_savestate_input_guard_min_until = now + 90;
    g_savestate_input_guard_max_until = now + 700;
}

// A query that also ends the guard: the first call after the minimum that finds nothing held
// clears both limits, so a new press counts even before the maximum. A zero maximum means the
// guard is off.
bool savestate_input_guard_active(void) {
    if (g_savestate_input_guard_max_until == 0) return false;
    const uint64_t now = s_ops.ticks_ms();
    if (now >= g_savestate_input_guard_max_until) {
        g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
        return false;
    }
    if (now < g_savestate_input_guard_min_until) return true;
    const int32_t keys[] = {PAUSE_KEY_RETURN, PAUSE_KEY_KP_ENTER, PAUSE_KEY_SPACE, PAUSE_KEY_L};
    for (int32_t k : keys)
        if (s_ops.key_held(k)) return true;
    if (s_ops.p1_bound_key_held() || s_ops.any_gamepad_button_held()) return true;
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
    return false;
}

bool psx_savestate_input_guard_active(void) { return savestate_input_guard_active(); }

// GL and the software path show the last held picture when there is one and a blank otherwise; the
// Vulkan path shows a blank.
void rewind_pause_present(void) {
    psx_rewind_present_tick(uint32_t(s_ops.ticks_ms()));
    if (g_host_present.gl_active) {
        gl_renderer_set_interpolation_suspended(1);
        if (!gl_renderer_present_hold_last()) gl_renderer_present_blank();
        return;
    }
    if (g_host_present.vk_active) {
        vk_renderer_present_blank();
        return;
    }
    if (g_sw_hold_valid) present_sw_hold();
    else present_sw_blank();
}

// The readout's state starts from the switch, so a re-read switch restarts it.
static void forget_fps_telemetry(void) { g_fps_telemetry_enabled = -1; }

void fps_telemetry_toggle(void) {
    // The first toggle starts from the switch's value, so with the switch on it turns the readout
    // off.
    if (g_fps_telemetry_enabled < 0) {
        env_on_reset(forget_fps_telemetry);
        g_fps_telemetry_enabled = env_flag("PSX_FPS_TELEMETRY", ENV_NONZERO, 0);
    }
    g_fps_telemetry_enabled = g_fps_telemetry_enabled ? 0 : 1;
    if (!g_fps_telemetry_enabled && g_host_present.window) {
        // An empty saved title means there is none to put back.
        if (g_fps_saved_title[0]) s_ops.set_window_title(g_fps_saved_title);
        host_osd_set_status("");
    }
    g_fps_saved_title[0] = 0;
    toast(g_fps_telemetry_enabled ? "FPS readout on" : "FPS readout off", 1500);
}

// Saves to or loads from the chosen slot. A refusal shows its reason and leaves the browser open;
// only an accepted request closes it. The netplay requests take no slot, so there the chosen one
// matters just for the test that it exists before a load.
void savestate_menu_submit(int save) {
    const int slot = savestate_menu_slot;
    if (savestate_title_blocked() || !psx_mod_netplay_savestates_supported()) {
        toast("Save states are unavailable in this game mode", 1800);
        return;
    }
    const bool netplay = psx_netplay_active() != 0;
    int accepted = 0;
    if (save) {
        if (netplay && !psx_netplay_is_host()) {
            toast("Save states are host-only in netplay", 1500);
            return;
        }
        accepted = netplay ? psx_netplay_request_save() : savestate_request_save(slot);
    } else {
        if (!savestate_slot_exists(slot)) {
            char text[48];
            std::snprintf(text, sizeof text, "Slot %02d is empty", slot);
            toast(text, 1200);
            return;
        }
        psx_local_mouse_reset();
        // Armed before the load is requested, because the press that confirmed it is probably
        // still down.
        savestate_input_guard_arm();
        if (netplay && !psx_netplay_is_host()) {
            toast("Save states are host-only in netplay", 1500);
            return;
        }
        accepted = netplay ? psx_netplay_request_load() : savestate_request_load(slot);
    }
    if (accepted && savestate_menu_open) browser_close(false);
}

// Passes on what is held, not what was newly pressed, together with the time. Keyboard, pad word,
// buttons and stick are merged, so any one of them is enough.
void rewind_poll_nav(uint32_t now_ms) {
    const uint16_t word = s_ops.p1_pad_word();
    const uint32_t b = s_ops.p1_buttons();
    const int32_t lx = s_ops.p1_left_x();
    // A clear bit means pressed: a word of 0xFFDF has just 0x0020 low and reads as right.
    auto low = [word](uint16_t bit) { return (word & bit) == 0; };
    const int left = s_ops.key_held(PAUSE_KEY_LEFT) || low(k_word_left) || (b & PAUSE_PAD_LEFT) ||
                     lx < -k_stick_threshold;
    const int right = s_ops.key_held(PAUSE_KEY_RIGHT) || low(k_word_right) || (b & PAUSE_PAD_RIGHT) ||
                      lx > k_stick_threshold;
    const int confirm = s_ops.key_held(PAUSE_KEY_RETURN) || s_ops.key_held(PAUSE_KEY_SPACE) || low(k_word_cross) ||
                        (b & PAUSE_PAD_SOUTH);
    const int cancel = s_ops.key_held(PAUSE_KEY_ESCAPE) || s_ops.key_held(PAUSE_KEY_BACKSPACE) ||
                       low(k_word_circle) || low(k_word_select) || low(k_word_r3) ||
                       (b & (PAUSE_PAD_EAST | PAUSE_PAD_BACK | PAUSE_PAD_RIGHT_STICK));
    psx_rewind_nav_held(left, right, confirm, cancel, now_ms);
}

// On a refusal the recorded mode and the cadence stay as they were, and the host's answer is kept
// for fullscreen_toggle. The cadence is worked out again only after the new mode is recorded.
void pause_window_mode_apply(uint32_t) {
    const int mode = run_settings().live.window_mode;
    s_window_mode_refused = s_ops.set_fullscreen(mode);
    if (s_window_mode_refused != 0) return;
    g_host_present.window_fullscreen.mode = mode;
    apply_present_cadence();
    log_present_cadence();
}

int pause_window_mode_refused(void) { return s_window_mode_refused; }

// The ops table and the test hold-off are left alone, so a test's setup survives the reset.
void pause_loops_power_on_reset(void) {
    s_window_mode_refused = 0;
    savestate_menu_open = 0;
    savestate_menu_slot = 0;
    savestate_menu_ignore_toggle_release = 0;
    savestate_menu_open_key = 0;
    s_browser = BrowserPad{};
    g_fps_saved_title[0] = 0;
}
}
