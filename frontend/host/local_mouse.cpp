/*
 * Lets one registered mod policy turn mouse input into left-or-right stick bytes, and decides when
 * the host mouse is captured for it. The begin, event and pad entry points each refresh a shared
 * host state and run update(), which may end or pause a capture before anything else is handled.
 * Clicks, keys and motion then reach the mod as timestamped events, and the pad call asks it for a
 * stick sample. A capture needs an installed policy, a window from the begin call and pad state
 * from the pad call. Suppressed control codes stay hidden from player 1's binds until their button
 * or key goes up.
 */
#include "frontend/host/local_mouse.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "frontend/host/keybinds.h"
#include "frontend/host/pad_pipeline.h"
#include "runtime/host/host_osd.h"

namespace {

// Inclusive limit for the gap between updates and for the age of an event: exactly 250 ms still
// passes.
constexpr uint64_t k_window_ns = 250000000ull;  // 250 ms

// Milliseconds scaled to nanoseconds, the same scale the event timestamps are brought to, so the
// two can be compared directly.
uint64_t sdl_now_ns() { return SDL_GetTicks64() * 1000000ull; }
uint64_t (*s_clock)(void) = sdl_now_ns;

SDL_Window* s_window = nullptr;

// Without a window, letting go counts as success and taking the mouse as failure, so control()
// falls into its failure path.
bool host_capture(void*, bool on) {
    if (!s_window) return !on;
    return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}

void host_suppress(void*, psx::MouseControl control) {
    psx_keybinds_suppress_control(1, psx::mouse_control_code(control));
}

void host_notice(void*, const char* text) { host_osd_push(text, 2000); }

// Built on first use, so callers don't depend on static initialisation order. The callbacks ignore
// the user pointer, hence null.
psx::LocalMousePolicy& policy() {
    static psx::LocalMousePolicy p(nullptr, psx::LocalMouseCallbacks{host_capture, host_suppress, host_notice});
    return p;
}

// Whether the hold control's bind code is one of player 1's keys.
bool hold_bound_to_p1(psx::MouseControl hold) {
    // None maps to code 0, which is also the code of an empty bind; without this return an unbound
    // slot would count as a match.
    if (hold == psx::MouseControl::None) return false;
    const int32_t code = psx::mouse_control_code(hold);
    for (int i = 0; i < PSX_KEYBIND_INPUTS; ++i)
        if (psx_keybinds_get_button(1, i) == code || psx_keybinds_get_button_alt(1, i) == code) return true;
    return false;
}

bool window_focused(SDL_Window* w) {
    if (!w) return false;
    const Uint32 f = SDL_GetWindowFlags(w);
    return (f & SDL_WINDOW_INPUT_FOCUS) && !(f & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

// Works on a copy of the host state: the pad fields and window_active keep what the last pad and
// begin calls wrote, while focus and the bind check are read anew.
void refresh_and_update() {
    psx::LocalMousePolicy& p = policy();
    psx::LocalMouseHost h = p.host();
    h.window_focused = window_focused(s_window);
    h.hold_bound_p1 = hold_bound_to_p1(p.hold_control());
    p.update(s_clock(), h);
}

// The cast relies on the mouse members having SDL's button numbers, 1 to 5.
psx::MouseControl control_of_button(int button) {
    return button >= 1 && button <= 5 ? psx::MouseControl(button) : psx::MouseControl::None;
}

}  // namespace

namespace psx {

// Gives the keybinds code of a control. Mouse buttons are 512 plus their number, so right, button
// 3, is 515; 41 and 226 are SDL's scancodes for Escape and left Alt.
int32_t mouse_control_code(MouseControl c) {
    switch (c) {
    case MouseControl::Left:
    case MouseControl::Middle:
    case MouseControl::Right:
    case MouseControl::X1:
    case MouseControl::X2: return 512 + int32_t(c);
    case MouseControl::Escape: return 41;
    case MouseControl::LeftAlt: return 226;
    default: return 0;
    }
}

LocalMousePolicy::LocalMousePolicy(void* user, const LocalMouseCallbacks& callbacks) : user_(user), cb_(callbacks) {}

// Takes a copy of the struct, so only the functions it points to must outlive the call. A second
// policy is refused until clear().
bool LocalMousePolicy::install(const PSXModMousePolicy* p) {
    if (!p || p->struct_size != 32 || p->hold_mode > 2 || !p->wants || !p->on_event || !p->sample || installed_)
        return false;
    policy_ = *p;
    installed_ = true;
    // Must follow installed_ = true, because send() drops events otherwise; the new policy gets a
    // kind 0 event straight away.
    release();
    return true;
}

void LocalMousePolicy::clear() {
    // Comes first, while captured_ and the policy are still set, so that the mouse is given back
    // and the mod gets its last kind 0 event.
    release();
    policy_ = PSXModMousePolicy{};
    installed_ = false;
    host_ = LocalMouseHost{};
    last_update_ = last_event_ = accept_from_ = 0;
    has_last_update_ = has_last_event_ = captured_ = hold_pressed_ = latched_ = left_down_ = false;
    just_started_ = holding_ = bound_notice_ = failed_notice_ = persistent_ = across_ = suspended_ = false;
}

// Ends a running capture before the mode changes, even if the value stays the same, so one capture
// never runs under two sets of rules.
bool LocalMousePolicy::set_persistent(bool on) {
    if (!installed_) return false;
    release();
    persistent_ = on;
    return true;
}

bool LocalMousePolicy::set_across_transitions(bool on) {
    if (!installed_) return false;
    release();
    across_ = on;
    return true;
}

bool LocalMousePolicy::four_flags() const {
    return host_.window_active && host_.window_focused && host_.pad_present && host_.pad_not_digital;
}

// The condition for starting a capture; unlike capture_allowed() it also refuses while Start is
// held.
bool LocalMousePolicy::eligible() const {
    return installed_ && four_flags() && !host_.sticks_off_centre && !host_.start_held;
}

bool LocalMousePolicy::wanted() const { return installed_ && policy_.wants(host_.pad_buttons) != 0; }

bool LocalMousePolicy::capture_allowed() const { return installed_ && four_flags() && !host_.sticks_off_centre; }

MouseControl LocalMousePolicy::hold_control() const {
    switch (policy_.hold_mode) {
    case 1: return MouseControl::Right;
    case 2: return MouseControl::LeftAlt;
    default: return MouseControl::None;
    }
}

int LocalMousePolicy::dispatch(const PSXModMouseEvent* event) {
    if (!installed_ || !policy_.on_event || !event) return 0;
    policy_.on_event(event);
    return 1;
}

// Kinds sent from here are 0 capture ended or suspended, 1 capture started, 2 motion, 3 hold
// pressed and 4 hold let go. The event lives on the stack, so the mod may use the pointer only
// during the call.
void LocalMousePolicy::send(uint32_t kind, uint64_t time, double dx, double dy) {
    if (!installed_ || !policy_.on_event) return;
    const PSXModMouseEvent e{32, kind, time, dx, dy};
    policy_.on_event(&e);
}

// Accepts a time that is not in the future, not too old, and not before accept_from_ or the last
// accepted event; equal times pass. With now at 1000 ms, 750 ms passes and 749 ms fails. Success
// also records t, so a call is not a pure test.
bool LocalMousePolicy::valid_time(uint64_t t, uint64_t now) {
    if (t > now || now - t > k_window_ns || t < accept_from_) return false;
    if (has_last_event_ && t < last_event_) return false;
    last_event_ = t;
    has_last_event_ = true;
    return true;
}

// Ends the capture and sends kind 0 even if none was running. Events stamped before the last
// update are refused from then on.
void LocalMousePolicy::release() {
    if (captured_ && cb_.capture) cb_.capture(user_, false);
    suspended_ = false;
    accept_from_ = last_update_;
    has_last_event_ = false;
    captured_ = false;
    // A hold control still down at this point has to be let go before it can count again.
    latched_ = hold_pressed_;
    holding_ = false;
    send(0, 0);
}

// Pauses without giving the mouse back: captured_ stays set. Repeated calls move accept_from_
// forward but send kind 0 only once.
void LocalMousePolicy::suspend(uint64_t at) {
    accept_from_ = at;
    has_last_event_ = false;
    latched_ = hold_pressed_;
    holding_ = false;
    if (!suspended_) send(0, 0);
    suspended_ = true;
}

void LocalMousePolicy::update(uint64_t now, const LocalMouseHost& host) {
    // A long gap or a clock that ran backwards both count as stale.
    const bool stale = has_last_update_ && (now > last_update_ + k_window_ns || now < last_update_);
    // Stored before any release(), which takes accept_from_ from it.
    last_update_ = now;
    has_last_update_ = true;
    host_ = host;
    if (!installed_) return;
    const bool centred = !host_.sticks_off_centre;
    // Only a persistent capture with the across mode on can be paused here, by Start, a stale gap
    // or a policy that doesn't want the mouse. Losing focus, the pad or stick centre still ends it
    // in the branch below.
    if (persistent_ && across_ && captured_ && policy_.on_event && four_flags() && centred) {
        if (stale || host_.start_held || !wanted()) {
            suspend(now);
        } else if (suspended_) {
            // On resuming, motion made during the pause stays excluded.
            accept_from_ = now;
            has_last_event_ = false;
            suspended_ = false;
        }
    } else if (stale || !eligible() || !wanted()) {
        // Runs on each update while the conditions fail, so the mod can see kind 0 many times in a
        // row.
        release();
    }
    if (host_.hold_bound_p1) {
        // Shown once per conflict; the flag clears when the bind is gone.
        if (!bound_notice_ && cb_.notice) cb_.notice(user_, "Mouse hold disabled: control is bound to P1");
        bound_notice_ = true;
        if (captured_) {
            latched_ = true;
            if (holding_) {
                holding_ = false;
                send(4, 0);
                // Moves the last event time up to now, so input stamped before the hold ended no
                // longer passes valid_time().
                if (!has_last_event_ || last_event_ < now) last_event_ = now;
                has_last_event_ = true;
            }
        }
    } else {
        bound_notice_ = false;
    }
}

void LocalMousePolicy::off_eligible(uint64_t) {
    if (persistent_ && across_ && four_flags() && !host_.sticks_off_centre)
        suspend(last_update_);
    else
        release();
}

// Returns whether the event is used up. That holds for a left click that tries to start a capture,
// its button up after a successful start, and Escape during a capture; the hold control is always
// passed on.
bool LocalMousePolicy::control(uint64_t t, uint64_t now, MouseControl c, bool down, bool repeat) {
    if (c == MouseControl::Left) {
        const bool was_down = left_down_;
        left_down_ = down;
        if (down) {
            if (repeat || was_down || captured_ || !eligible() || !wanted()) return false;
            if (!valid_time(t, now)) {
                release();
                return false;
            }
            // Nothing from before the click belongs to this capture.
            accept_from_ = t;
            // Done before the capture attempt, so player 1's binds don't see this click even if
            // the attempt fails.
            if (cb_.suppress) cb_.suppress(user_, MouseControl::Left);
            just_started_ = true;
            if (cb_.capture && cb_.capture(user_, true)) {
                captured_ = true;
                latched_ = hold_pressed_;
                send(1, t);
                return true;
            }
            // captured_ is still false here, so release() would not undo the request itself.
            if (cb_.capture) cb_.capture(user_, false);
            release();
            // Makes eligible() fail until the next pad call reports the pad again, which keeps
            // further clicks from retrying at once.
            host_.pad_present = host_.pad_not_digital = false;
            just_started_ = false;
            if (!failed_notice_ && cb_.notice) cb_.notice(user_, "Mouse capture failed; native controls remain active");
            failed_notice_ = true;
            return true;
        }
        // Left button up.
        if (persistent_ && captured_ &&
            (allowed() || (across_ && four_flags() && !host_.sticks_off_centre))) {
            const bool started = just_started_;
            just_started_ = false;
            // A persistent capture outlives the button up. Time 0 marks an up made by the begin
            // call and skips the time check; with the across mode on, an up from before
            // accept_from_ is ignored instead of ending the capture.
            if (t != 0 && !(across_ && t < accept_from_)) {
                if (!valid_time(t, now)) release();
            }
            return started;
        }
        const bool started = just_started_;
        just_started_ = false;
        if (captured_ || started) {
            const bool fresh = has_last_update_ && now >= last_update_ && now - last_update_ <= k_window_ns;
            // valid_time() stands last because it records t.
            const bool still = allowed() && fresh && valid_time(t, now);
            release();
            // Replaces the later limit set by release(). With an up at 990 ms and a new click at
            // 995 ms, both handled at 1000 ms, a limit of 1000 would refuse the click; 990 lets it
            // in.
            if (still) accept_from_ = t;
        }
        return started;
    }
    if (c != MouseControl::None && c == hold_control()) {
        const bool was_down = hold_pressed_;
        hold_pressed_ = down;
        if (down) {
            if (repeat || latched_ || was_down || host_.hold_bound_p1) return false;
            if (!captured_ || !allowed()) return false;
            if (valid_time(t, now)) {
                holding_ = true;
                send(3, t);
            } else {
                release();
            }
            return false;
        }
        // Letting go clears the latch even without a capture, so the next press can count.
        latched_ = false;
        if (captured_ && holding_) {
            holding_ = false;
            send(4, 0);
            // Falls back to the last update when the up has no usable time, and the check below
            // never moves last_event_ backwards.
            uint64_t moved = last_update_;
            if (t != 0 && t <= now && now - t <= k_window_ns) moved = t;
            if (!has_last_event_ || moved > last_event_) last_event_ = moved;
            has_last_event_ = true;
        }
        return false;
    }
    if (c == MouseControl::Escape && down && captured_) {
        if (cb_.suppress) cb_.suppress(user_, MouseControl::Escape);
        release();
        return true;
    }
    return false;
}

void LocalMousePolicy::motion(uint64_t t, uint64_t now, double dx, double dy) {
    if (!captured_) return;
    if (!allowed()) {
        off_eligible(now);
        return;
    }
    // Drops motion from before the click or the resume quietly; valid_time() would fail on it and
    // end the capture.
    if (across_ && t < accept_from_) return;
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > 1e9 || std::fabs(dy) > 1e9) {
        release();
        return;
    }
    if (!valid_time(t, now)) {
        release();
        return;
    }
    // Motion of zero length is not sent, though its time has been recorded.
    if (dx != 0 || dy != 0) send(2, t, dx, dy);
}

void LocalMousePolicy::sample(uint64_t now, uint8_t* x, uint8_t* y) {
    if (!captured_) return;
    if (!allowed()) {
        off_eligible(now);
        return;
    }
    // Starts as not valid and centred, so a mod that writes nothing leaves the sticks as they are.
    PSXModMouseSample s{16, 0, 128, 128};
    policy_.sample(now, &s);
    // Checked before the values are narrowed to bytes: 256 would otherwise wrap to 0. A bad answer
    // ends the capture.
    if (s.struct_size != 16 || s.valid > 1 || s.x > 255 || s.y > 255) {
        release();
        return;
    }
    if (s.valid) {
        *x = uint8_t(s.x);
        *y = uint8_t(s.y);
    }
}

}  // namespace psx

extern "C" int psx_mod_set_local_mouse_policy(const PSXModMousePolicy* p) {
    if (policy().install(p)) return 1;
    std::fprintf(stderr,
                 "kelvane: local mouse policy rejected (null/invalid, struct_size %u expected %u, or one is already "
                 "registered)\n",
                 p ? p->struct_size : 0u, 32u);
    return 0;
}

// Accepts 0 or 1 and needs an installed policy; a successful call ends any running capture.
extern "C" int psx_mod_set_local_mouse_persistent_capture(uint32_t on) {
    if (on > 1) return 0;
    return policy().set_persistent(on == 1) ? 1 : 0;
}

extern "C" int psx_mod_set_local_mouse_capture_across_transitions(uint32_t on) {
    if (on > 1) return 0;
    return policy().set_across_transitions(on == 1) ? 1 : 0;
}

extern "C" bool psx_local_mouse_installed(void) { return policy().installed(); }

extern "C" void psx_local_mouse_begin(void* window, bool active) {
    psx::LocalMousePolicy& p = policy();
    if (!p.installed()) return;
    SDL_Window* w = static_cast<SDL_Window*>(window);
    // The reset runs before s_window changes, so a capture ends against the window it was made
    // for.
    if (w != s_window) psx_local_mouse_reset();
    s_window = w;
    p.host().window_active = active;
    refresh_and_update();
    const uint64_t now = s_clock();
    // Makes up for a button up that never arrived as an event, by comparing the tracked state with
    // SDL's; the hold control gets the same check below.
    if (p.left_down() && !(SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK))
        p.control(0, now, psx::MouseControl::Left, false, false);
    const psx::MouseControl hold = p.hold_control();
    if (hold != psx::MouseControl::None && p.hold_pressed()) {
        bool down;
        if (hold == psx::MouseControl::LeftAlt)
            down = SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_LALT] != 0;
        else
            down = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_RMASK) != 0;
        if (!down) p.control(0, now, hold, false, false);
    }
}

extern "C" bool psx_local_mouse_event(const void* raw) {
    const SDL_Event* e = static_cast<const SDL_Event*>(raw);
    if (!e) return false;
    psx::LocalMousePolicy& p = policy();
    // Key and button events first settle what the keyboard binds may see.
    int32_t code = 0;
    bool down = false, is_control_event = false;
    if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) {
        code = int32_t(e->key.keysym.scancode);
        down = e->type == SDL_KEYDOWN;
        is_control_event = true;
    } else if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
        if (e->button.button >= 1 && e->button.button <= 5) code = 512 + e->button.button;
        down = e->type == SDL_MOUSEBUTTONDOWN;
        is_control_event = true;
    }
    // Read before control() can add a suppression, so it tells whether the code was already hidden
    // when the event came in.
    const bool was_suppressed = code > 0 && psx_keybinds_control_suppressed(1, code);
    if (!p.installed()) {
        // A suppression can outlast its policy, so it is still finished on the up event after a
        // clear.
        if (was_suppressed && !down) psx_keybinds_release_control(1, code);
        return was_suppressed;
    }
    refresh_and_update();
    const uint64_t now = s_clock();
    const uint64_t t = uint64_t(e->common.timestamp) * 1000000ull;
    const Uint32 wid = s_window ? SDL_GetWindowID(s_window) : 0;
    bool consumed = false;
    switch (e->type) {
    case SDL_WINDOWEVENT:
        if (e->window.windowID == wid &&
            (e->window.event == SDL_WINDOWEVENT_HIDDEN || e->window.event == SDL_WINDOWEVENT_MINIMIZED ||
             e->window.event == SDL_WINDOWEVENT_FOCUS_LOST))
            psx_local_mouse_reset();
        break;
    case SDL_MOUSEMOTION:
        if (e->motion.windowID == wid && e->motion.which != SDL_TOUCH_MOUSEID)
            p.motion(t, now, double(e->motion.xrel), double(e->motion.yrel));
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e->key.windowID == wid) {
            psx::MouseControl c = psx::MouseControl::None;
            if (e->key.keysym.scancode == SDL_SCANCODE_ESCAPE) c = psx::MouseControl::Escape;
            if (e->key.keysym.scancode == SDL_SCANCODE_LALT) c = psx::MouseControl::LeftAlt;
            if (c != psx::MouseControl::None) consumed = p.control(t, now, c, down, e->key.repeat != 0);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // A button up counts from any window, since the pointer may have left this one; a button
        // down must belong to it.
        if (e->button.which != SDL_TOUCH_MOUSEID && (e->button.windowID == wid || !down)) {
            const psx::MouseControl c = control_of_button(e->button.button);
            if (c != psx::MouseControl::None) consumed = p.control(t, now, c, down, false);
        }
        break;
    default: break;
    }
    if (is_control_event && code > 0) {
        consumed = consumed || was_suppressed;
        // Lifted only after the up has been handled and marked as used, so the up itself stays
        // hidden too.
        if (!down && psx_keybinds_control_suppressed(1, code)) psx_keybinds_release_control(1, code);
    }
    return consumed;
}

// The stick bytes must hold the pad's own values on entry. Passing back an earlier sample, say
// 200, would read as off centre and end the capture.
extern "C" void psx_local_mouse_pad(bool present, bool not_digital, uint16_t buttons, uint8_t* x, uint8_t* y) {
    psx::LocalMousePolicy& p = policy();
    if (!p.installed()) return;
    psx::LocalMouseHost& h = p.host();
    h.pad_present = present;
    h.pad_not_digital = not_digital;
    h.sticks_off_centre = (x && *x != 128) || (y && *y != 128);
    // The button word is active low: 0xFFFF means nothing pressed, 0xFFF7 means Start is held.
    h.start_held = (buttons & 0x0008) == 0;
    h.pad_buttons = buttons;
    // Has to run between storing the pad state and sampling, so the sample is judged by this
    // call's state.
    refresh_and_update();
    if (x && y) p.sample(s_clock(), x, y);
}

// Ends a capture but keeps the policy and window; a new one has to wait for the next pad call.
extern "C" void psx_local_mouse_reset(void) {
    psx::LocalMousePolicy& p = policy();
    p.release();
    p.host().pad_present = false;
    p.host().pad_not_digital = false;
}

extern "C" void psx_local_mouse_clear(void) {
    // Comes before the window is forgotten: with s_window null, host_capture() reports success
    // without turning relative mode off.
    policy().clear();
    s_window = nullptr;
}

extern "C" bool local_mouse_live(int) {
    PadLiveBlockers b;
    pad_live_blockers_now(&b);
    return pad_ext_live(&b);
}

// Null puts SDL's clock back.
extern "C" void psx_local_mouse_set_clock_for_test(uint64_t (*now_ns)(void)) { s_clock = now_ns ? now_ns : sdl_now_ns; }

extern "C" psx::LocalMousePolicy* psx_local_mouse_policy(void) { return &policy(); }
