// Each SDL event of a launcher frame goes to Dear ImGui, or, while a binding
// capture waits, to the capture rules that turn the next key, mouse button,
// pad button or stick into a binding. Pad codes: 1..99 button + 1, 100 + 2 x
// axis (+ 1 positive) for an axis direction, 1000 + held mask for a chord.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "launcher/model/model_binds.h"
#include "launcher/views/frame/imgui_compat.h"
#include "launcher/views/frame/key_pacer.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/widgets/emoji_text.h"

namespace {

// An axis counts from 20000 of SDL's 32767 onward, about 61 % of its travel, so stick drift or a
// light touch binds nothing.
constexpr int kAxisThreshold = 20000;
// Mouse buttons share the number space of the keys: SDL button 3, the right one, is stored as 512
// + 3 = 515. SDL's scancodes end below 512, so the two ranges cannot meet.
constexpr int kMouseOnKeySlot = 512;

bool profile_is(const LauncherModel* m, const char* id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// Without a profile this is 0, which sends key captures to the single-binding calls and turns
// mouse buttons away.
int key_slots(const LauncherModel* m) { return m->profile ? m->profile->key_slots : 0; }

// Zero-based, with a number outside 0..7 read as player 0, so the result can index the per-player
// arrays. The binding setters take a one-based player, hence the + 1 where they are called.
int player_of(const LauncherModel* m) { return m->config_player >= 0 && m->config_player < 8 ? m->config_player : 0; }

// The "end" of a capture: the next Auto Map All step, or no capture at all.
void end_capture(LauncherModel* m) {
    if (m->map_all_active)
        launcher_model_map_all_advance(m);
    else
        launcher_model_cancel_capture(m);
}

// The pad a player capture listens to: its assigned id, else the listed pad
// with the player's GUID when the player is on a gamepad; 0 when none.
uint32_t counted_pad(LauncherModel* m) {
    const int player = player_of(m);
    if (m->pad_instance_ids[player] != 0) return uint32_t(m->pad_instance_ids[player]);
    const char* guid = lm_settings_guid(&m->settings, player);
    // Source 2 is a gamepad. An empty GUID has to stop here, or it would match a listed pad whose
    // own GUID is empty.
    if (*lm_settings_source(&m->settings, player) != 2 || !guid || !guid[0]) return 0;
    for (int i = 0; i < g_pad_count && i < 8; ++i)
        if (std::strcmp(g_pads[i].guid, guid) == 0) return g_pads[i].instance_id;
    return 0;
}

// SDL axis 1 (left stick, vertical) pushed down gives 100 + 2 + 1 = 103, pushed up 102. Callers
// test the threshold first, so a centred value does not get this far.
int axis_code(int axis, int value) { return 100 + 2 * axis + (value > 0 ? 1 : 0); }

void scale_mouse(const LauncherPlatform* p, SDL_Event* e) {
    const float s = p->pixel_ratio;
    // Written as !(s > 0) so that a NaN ratio is turned away along with zero and negative ones. At
    // ratio 2 a pixel position of 640 becomes 320 points, changed in the event itself.
    if (s == 1.0f || !(s > 0.0f)) return;
    switch (e->type) {
    case SDL_MOUSEMOTION:
        e->motion.x = Sint32(float(e->motion.x) / s);
        e->motion.y = Sint32(float(e->motion.y) / s);
        e->motion.xrel = Sint32(float(e->motion.xrel) / s);
        e->motion.yrel = Sint32(float(e->motion.yrel) / s);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        e->button.x = Sint32(float(e->button.x) / s);
        e->button.y = Sint32(float(e->button.y) / s);
        break;
    case SDL_MOUSEWHEEL:
        e->wheel.mouseX = Sint32(float(e->wheel.mouseX) / s);
        e->wheel.mouseY = Sint32(float(e->wheel.mouseY) / s);
        break;
    default: break;
    }
}

// With more than one window open SDL reports a click on the close button as a window event and
// sends no SDL_QUIT, so both count. Getting both for one click just sets the same flag twice.
bool is_quit(const SDL_Event* e) {
    return e->type == SDL_QUIT || (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_CLOSE);
}

// Counts the events offered to the pacer, not what it delivers; events used by a capture do not
// raise it.
int s_events_to_imgui = 0;

void feed_imgui(const SDL_Event* e) {
    // Only a run has the SDL backend; a headless frame has nothing to feed.
    if (!ImGui::GetCurrentContext() || !ImGui::GetIO().BackendPlatformUserData) return;
    // Typed emoji would reach a 16-bit ImWchar as U+FFFD: they go in as sprites.
    if (e->type == SDL_TEXTINPUT)
        emoji_text_input(e->text.text);
    else
        ImGui_ImplSDL2_ProcessEvent(e);
}

void to_imgui(const SDL_Event* e) {
    ++s_events_to_imgui;
    key_pacer_offer(e, feed_imgui);
}

// Clears the binding the waiting capture stands for, by storing 0 for it, and ends that capture.
// The kinds are tested in the same order as in capture_event: camera, hotkey, then pad or key.
void backspace(LauncherModel* m, bool host_tables) {
    const int player = player_of(m) + 1;
    if (m->camera_capture_active) {
        launcher_binds_set_camera(m, m->camera_capture_index, 0);
        launcher_model_cancel_camera_capture(m);
    } else if (m->hotkey_capture_active) {
        launcher_binds_set_hotkey(m, m->hotkey_capture_index, 0, 0);
        launcher_model_cancel_hk_capture(m);
    } else if (m->capture_pad) {
        if (host_tables || m->assist_capture)
            launcher_model_set_captured_pad(m, 0);
        else
            launcher_binds_set_pad_button(m, player, m->capture_index, 0, 0, 0);
        end_capture(m);
    } else {
        // The n64 test has to come before the plain two-slot test, which also holds for that
        // profile. An n64 field takes a kind and a value: key_capture writes 1 with a scancode,
        // and an emptied field gets 0 with -1.
        if (host_tables || m->assist_capture)
            launcher_model_set_captured_key(m, 0);
        else if (key_slots(m) >= 2 && profile_is(m, "n64"))
            launcher_binds_set_field(m, player, m->capture_index, m->capture_slot, 0, -1);
        else if (key_slots(m) >= 2)
            launcher_binds_set_button_slot(m, player, m->capture_index, m->capture_slot, 0);
        else
            launcher_binds_set_button(m, player, m->capture_index, 0);
        end_capture(m);
    }
}

// Takes one key press, or a mouse button where the capture allows it, binds it and ends the
// capture. Other events return early and leave the capture waiting.
void key_capture(LauncherModel* m, const SDL_Event* e, bool psx) {
    const int player = player_of(m) + 1;
    if (e->type == SDL_MOUSEBUTTONDOWN) {
        const int b = e->button.button;
        if (b < 1 || b > 5 || key_slots(m) < 2 || !m->capture_accepts_mouse) return;
        launcher_binds_set_button_slot(m, player, m->capture_index, m->capture_slot, kMouseOnKeySlot + b);
        end_capture(m);
        return;
    }
    if (e->type != SDL_KEYDOWN) return;
    // In Auto Map All the key that filled the last step may still be held; without this test its
    // repeats would fill the following steps too.
    if (e->key.repeat && m->map_all_active) return;
    // Player keys are stored by scancode, the place on the keyboard, so they do not move with the
    // layout; hotkeys store the key code instead.
    const int32_t code = e->key.keysym.scancode;
    if (m->bindings_in_settings && (!psx || m->assist_capture))
        launcher_model_set_captured_key(m, code);
    else if (key_slots(m) >= 2 && profile_is(m, "n64"))
        launcher_binds_set_field(m, player, m->capture_index, m->capture_slot, 1, code);
    else if (key_slots(m) >= 2)
        launcher_binds_set_button_slot(m, player, m->capture_index, m->capture_slot, code);
    else
        launcher_binds_set_button(m, player, m->capture_index, code);
    end_capture(m);
}

// Takes a press from whichever pad sent it, without asking counted_pad, and ends with a cancel, so
// it does not advance Auto Map All.
void assist_pad_capture(LauncherModel* m, const SDL_Event* e) {
    if (e->type == SDL_CONTROLLERAXISMOTION) {
        if (std::abs(int(e->caxis.value)) < kAxisThreshold) return;
        launcher_model_set_captured_pad(m, axis_code(e->caxis.axis, e->caxis.value));
        launcher_model_cancel_capture(m);
        return;
    }
    if (e->type != SDL_CONTROLLERBUTTONDOWN) return;
    const int button = e->cbutton.button;
    // Adding the pressed button's own bit makes the mask complete whether or not the polled state
    // already holds it.
    const uint32_t mask = launcher_input_gamepad_button_mask(uint32_t(e->cbutton.which)) | (1u << button);
    int32_t code;
    // Two or more held buttons make a chord: A (bit 0) with B (bit 1) gives mask 3 and code 1003.
    if (std::popcount(mask) >= 2) {
        code = int32_t(1000u + mask);
    } else {
        // A lone select press binds nothing and the capture goes on waiting, so select can be held
        // as the first half of a chord.
        if (std::strcmp(settings_pad_button_label(button), "select") == 0) return;
        code = launcher_model_assist_pad_button_capture_binding(m, m->capture_index, button);
    }
    launcher_model_set_captured_pad(m, code);
    launcher_model_cancel_capture(m);
}

// An event passes three gates before it binds: it is a pad event, it comes from the player's pad,
// and the pad has been at rest since the capture was armed. Button releases matter just for
// noticing that rest.
void player_pad_capture(LauncherModel* m, const SDL_Event* e, bool psx, bool host_tables) {
    const bool button_down = e->type == SDL_CONTROLLERBUTTONDOWN;
    const bool button_up = e->type == SDL_CONTROLLERBUTTONUP;
    const bool axis = e->type == SDL_CONTROLLERAXISMOTION;
    if (!button_down && !button_up && !axis) return;
    const uint32_t from = uint32_t(axis ? e->caxis.which : e->cbutton.which);
    const uint32_t known = counted_pad(m);
    if (known != 0 && from != known) return;
    // With no pad known, profiles other than psx and n64 accept whichever pad moves first; those
    // two need one that belongs to the player.
    if (known == 0 && (psx || profile_is(m, "n64"))) return;
    // Armed means still waiting for the pad to be let go. Without it a button held from before the
    // capture, or from the last Auto Map All step, would bind at once. The event that finds the
    // pad at rest is used up too.
    if (m->capture_armed) {
        if (launcher_input_gamepad_at_rest(from)) m->capture_armed = false;
        return;
    }
    const int player = player_of(m) + 1;
    const int index = m->capture_index;
    if (axis) {
        const int value = e->caxis.value;
        if (value > -kAxisThreshold && value < kAxisThreshold) return;
        const int a = e->caxis.axis;
        // Buttons other than the stick directions take only the triggers.
        if (psx && (index < 16 || index > 23) && a <= SDL_CONTROLLER_AXIS_RIGHTY) return;
        // The left trigger, axis 4, goes into the host tables as 109; the player binding takes
        // kind 2, axis 4 and direction 1. Kind 1 further down is a button.
        if (host_tables)
            launcher_model_set_captured_pad(m, axis_code(a, value));
        else
            launcher_binds_set_pad_button(m, player, index, 2, a, value > 0 ? 1 : -1);
        end_capture(m);
        return;
    }
    if (!button_down) return;
    const int button = e->cbutton.button;
    if (psx) {
        const bool dpad = button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
        // Indices 0..3 are the D-pad directions and each takes its own button alone: index 2 wants
        // DPAD_UP + 2, which is Left. The other indices refuse the D-pad.
        if (index >= 0 && index <= 3 ? button != SDL_CONTROLLER_BUTTON_DPAD_UP + index : dpad) return;
    }
    // Stored one higher so that 0 can mean no binding: button A, SDL's number 0, becomes 1.
    if (host_tables)
        launcher_model_set_captured_pad(m, button + 1);
    else
        launcher_binds_set_pad_button(m, player, index, 1, button, 0);
    end_capture(m);
}

// Escape and Backspace are settled before the kinds of capture are told apart, so they work the
// same in each. Escape closes all three kinds and changes no binding.
void capture_event(LauncherModel* m, const SDL_Event* e) {
    const bool psx = profile_is(m, "psx");
    const bool host_tables = m->bindings_in_settings && !psx;
    if (e->type == SDL_KEYDOWN) {
        const SDL_Scancode sc = e->key.keysym.scancode;
        if (sc == SDL_SCANCODE_ESCAPE) {
            launcher_model_cancel_capture(m);
            launcher_model_cancel_hk_capture(m);
            launcher_model_cancel_camera_capture(m);
            return;
        }
        if (sc == SDL_SCANCODE_BACKSPACE && !e->key.repeat) {
            backspace(m, host_tables);
            return;
        }
    }
    if (m->camera_capture_active) {
        if (e->type != SDL_KEYDOWN) return;
        launcher_binds_set_camera(m, m->camera_capture_index, e->key.keysym.scancode);
        launcher_model_cancel_camera_capture(m);
        return;
    }
    if (m->hotkey_capture_active) {
        if (e->type != SDL_KEYDOWN) return;
        const int sc = e->key.keysym.scancode;
        // A modifier alone keeps the capture open so that it can be held for a combination: Ctrl
        // and then S binds S with the Ctrl bits of keysym.mod. SDL numbers the eight modifiers in
        // one run, from left Ctrl to right GUI.
        if (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) return;
        // The KeyMap names keys by their key code.
        launcher_binds_set_hotkey(m, m->hotkey_capture_index, e->key.keysym.sym, e->key.keysym.mod);
        launcher_model_cancel_hk_capture(m);
        return;
    }
    if (!m->capture_active) return;
    if (!m->capture_pad)
        key_capture(m, e, psx);
    else if (m->bindings_in_settings && m->assist_capture)
        assist_pad_capture(m, e);
    else
        player_pad_capture(m, e, psx, host_tables);
}

}  // namespace

bool views_capture_active(const LauncherModel* m) {
    return m && (m->capture_active || m->hotkey_capture_active || m->camera_capture_active);
}

// The order matters: the mouse is scaled before anyone reads it, and a quit is noted before the
// capture test, or a waiting capture would swallow it.
void views_route_event(LauncherPlatform* p, LauncherModel* m, SDL_Event* e) {
    if (!p || !m || !e) return;
    scale_mouse(p, e);
    const bool busy = views_commit_busy();
    if (is_quit(e)) {
        // During a commit the wish to close is only noted; finish_commit turns it into
        // close_requested once the job has ended.
        if (busy)
            g_launch_commit->closing = true;
        else
            p->close_requested = 1;
    }
    if (busy) {
        to_imgui(e);
        return;
    }
    // Captured events end here. If ImGui saw them as well, the key being bound would also move the
    // focus or press a button.
    if (views_capture_active(m)) {
        capture_event(m, e);
        return;
    }
    // The loop leaves gamepad navigation off until a pad button is pressed, so stick drift alone
    // cannot move the focus.
    if (e->type == SDL_CONTROLLERBUTTONDOWN || e->type == SDL_JOYBUTTONDOWN) g_pad_nav_armed = true;
    if (e->type == SDL_CONTROLLERBUTTONDOWN && e->cbutton.button == SDL_CONTROLLER_BUTTON_START)
        vcompat::note_gamepad_start();
    to_imgui(e);
}

int views_events_to_imgui_for_test(void) { return s_events_to_imgui; }

// Must come before the frame's first event is routed, with the same sink that to_imgui passes.
void views_begin_event_frame(void) { key_pacer_begin_frame(feed_imgui); }
