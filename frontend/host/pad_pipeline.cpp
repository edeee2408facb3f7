/*
 * Builds player 0's pad state and hands it to the emulated serial port. sample_pad_into_sio fills
 * a table with the op_ functions and runs pad_ext_resolve, which takes a mod source's state merged
 * with the local capture, or the local capture alone, and passes it through the transform and then
 * the mouse fold. The source and transform sit in two file statics; removing either through its
 * setter or reset function owes one neutral frame. A source sample is cached until
 * mod_controller_source_begin_frame or a change of callback drops it, so that call belongs before
 * each frame's first sample. Button words are active low: 0xFFFF is nothing pressed, ANDing two
 * words merges their presses, and 128 is a centred axis.
 */
#include "frontend/host/pad_pipeline.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/command_line.h"
#include "frontend/host/host_hooks.h"
#include "frontend/host/host_input.h"
#include "frontend/host/host_osd_blit.h"
#include "frontend/host/host_input_services.h"
#include "frontend/host/keybinds.h"
#include "frontend/host/local_mouse.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/sio/pad.h"

namespace {

// The leading 28 is the struct_size the sampler checks for. The final 1 marks the state analog, so
// delivering neutral does not by itself push the pad into digital mode.
constexpr PSXModControllerState k_neutral_state = {28, 0xFFFF, 128, 128, 128, 128, 1};

struct SourceState {
    PSXModControllerSourceFn callback = nullptr;
    bool connected = false;
    // Set when a callback is removed and consumed by the next uncached sample, which reports
    // `released` instead of calling anything.
    bool release_pending = false;
    bool cache_valid = false;
    PSXModControllerState cache = k_neutral_state;
    // Kept beside the cached state so that repeat samples within a frame report the same release.
    bool cache_released = false;
    // Counts rejected states; it drives the log throttle and restarts when the callback changes.
    uint32_t invalid = 0;
};

struct TransformState {
    PSXModPadTransform record{};
    bool installed = false;
    // One neutral output is still owed after a transform was removed, so buttons it was holding do
    // not stay down.
    bool neutral_pending = false;
    uint32_t invalid = 0;
};

SourceState s_source;
TransformState s_transform;
const uint8_t* s_test_keyboard = nullptr;

const uint8_t* keyboard_state() { return s_test_keyboard ? s_test_keyboard : host_keyboard_state(); }

bool dev_applies(int player) { return player == 0 && dev_any_input_enabled(); }

PsxNetPad neutral_pad() {
    PsxNetPad p{};
    p.buttons = 0xFFFF;
    p.sticks[0] = p.sticks[1] = p.sticks[2] = p.sticks[3] = 128;
    return p;
}

// The type is carried over from the caller, so letting go of the controls does not also switch the
// pad type.
PSXModPadOutput neutral_output(uint32_t type) {
    return PSXModPadOutput{40, 0xFFFF, type, {128, 128, 128, 128}, {0, 0, 0}};
}

// Every connected gamepad's word through its own GUID map, for developer input.
uint16_t dev_all_gamepads_word(bool analog) {
    uint16_t word = 0xFFFF;
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i)) continue;
        // `i` is a device index, while open controllers are looked up by instance ID. Null here
        // means this controller has not been opened yet.
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (!pad) pad = SDL_GameControllerOpen(i);  // kept open, as the developer sticks do
        if (!pad) continue;
        char guid[64] = {0};
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
        // controller_map_for takes a PlayerInput, so an otherwise blank one carries this device's
        // GUID to it.
        PlayerInput probe{};
        std::snprintf(probe.preferred_guid, sizeof probe.preferred_guid, "%s", guid);
        word &= controller_pad_buttons(controller_map_for(&probe), pad, analog, controller_deadzone, 0);
    }
    return word;
}

// Looks at controllers that are already open and opens none itself. The deadzone is radial: x = y
// = 6000 has length about 8485 and passes a deadzone of 8000, though neither axis would alone.
bool any_gamepad_left_stick_active() {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (!pad) continue;
        const double x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        const double y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        if (std::sqrt(x * x + y * y) > double(controller_deadzone)) return true;
    }
    return false;
}

// True guarantees a non-null handle, which is what lets callers cast p->gamepad without a further
// check.
bool player_gamepad_open(const PlayerInput* p) { return p && p->source == 2 && p->gamepad; }

void present_port(int connected, int capable) {
    sio_set_pad_connected(0, connected);
    sio_set_pad_config_capable(0, capable);
}

// ---- the default operations ----
bool op_guard(void*) { return psx_savestate_input_guard_active(); }
// Passes force_sticks as false, so a digital pad keeps centred sticks here; op_host_pad is the
// variant that forces them.
bool op_capture(void*, int player, PsxNetPad* pad, bool neutral) {
    return capture_pad_slot_view(player, pad, neutral, false);
}
bool op_source_sample(void*, int player, PSXModControllerState* state, bool* released) {
    return mod_controller_source_sample(player, state, released);
}

// Puts the port back to what the player's own settings call for once the mod source has gone. An
// installed policy's config_capable and initial_mode take precedence over the player's mode and
// wheel settings.
void op_source_release(void*, int player, PsxNetPad* pad) {
    const PlayerInput* p = &g_players[0];
    const bool connected = p->source != 0 || dev_applies(player);
    const int mode = effective_player_mode_for_sio(p, player);
    const bool policy = g_mod_controller_policy.callback != nullptr;
    const bool capable = policy ? g_mod_controller_policy.config_capable != 0 : (mode != 2 || p->wheel);
    present_port(connected ? 1 : 0, capable ? 1 : 0);
    *pad = neutral_pad();
    const int initial = policy ? g_mod_controller_policy.initial_mode : p->mode;
    pad->type = initial == 1 ? 1 : 0;
    pad->present = 1;
}

// Turns the merged source state into the pad and updates the port. On entry pad->buttons already
// holds source and local presses combined, and that word is what the policy sees.
void op_source_resolve(void*, int player, const PSXModControllerState* st, bool guard, PsxNetPad* pad) {
    const PlayerInput* p = &g_players[0];
    // Reached when the mod keeps its callback but has marked itself unplugged: the state is copied
    // across as it is, with present 0 and the port disconnected.
    if (!mod_controller_source_connected(player)) {
        pad->buttons = uint16_t(st->buttons);
        pad->sticks[0] = uint8_t(st->lx);
        pad->sticks[1] = uint8_t(st->ly);
        pad->sticks[2] = uint8_t(st->rx);
        pad->sticks[3] = uint8_t(st->ry);
        pad->type = uint8_t(st->analog);
        pad->present = 0;
        present_port(0, 0);
        return;
    }
    pad->sticks[0] = uint8_t(st->lx);
    pad->sticks[1] = uint8_t(st->ly);
    pad->sticks[2] = uint8_t(st->rx);
    pad->sticks[3] = uint8_t(st->ry);
    pad->present = 1;
    int mode = effective_player_mode_for_sio(p, player);
    // Override values other than 1 and 2 leave the player's mode in force.
    if (g_mod_controller_mode_override == 1 || g_mod_controller_mode_override == 2) mode = g_mod_controller_mode_override;
    const PadSources sources{p->source != 0, true, dev_applies(player)};
    // A digital source state asks for mode 2. The policy may still answer 1, but the test below
    // also needs st->analog, so a digital state cannot end up as type 1.
    const int m = controller_policy_resolve_mode(player, player, st->analog ? mode : 2, &sources, p, pad->buttons,
                                                 pad->sticks);
    if (st->analog && m == 1) {
        pad->type = 1;
    } else {
        pad->type = 0;
        pad->sticks[0] = pad->sticks[1] = pad->sticks[2] = pad->sticks[3] = 128;
    }
    // Done after the type is settled, so the guard blanks the input without the game seeing the
    // pad change type or disconnect.
    if (guard) {
        pad->buttons = 0xFFFF;
        pad->sticks[0] = pad->sticks[1] = pad->sticks[2] = pad->sticks[3] = 128;
    }
    const bool policy = g_mod_controller_policy.callback != nullptr;
    const bool capable = policy ? g_mod_controller_policy.config_capable != 0 : (st->analog && mode != 2);
    present_port(1, capable ? 1 : 0);
}

void op_mouse_reset(void*) { psx_local_mouse_reset(); }
void op_mouse_fold(void*, int present, int type, uint16_t buttons, uint8_t* rx, uint8_t* ry) {
    psx_local_mouse_pad(present != 0, type != 0, buttons, rx, ry);
}

void op_host_extras(void*, int player, uint32_t* flags, uint32_t* lt, uint32_t* rt) {
    *flags = 0;
    *lt = *rt = 0;
    const PlayerInput* p = &g_players[0];
    if (player != 0 || !player_gamepad_open(p)) return;
    SDL_GameController* pad = static_cast<SDL_GameController*>(p->gamepad);
    *flags |= 1;
    // Scales 0..32767 to 0..255, rounding to nearest by adding half the divisor: 16383 gives 127
    // and 16384 gives 128.
    auto conv = [](int v) -> uint32_t {
        if (v <= 0) return 0;
        if (v >= 32767) return 255;
        return uint32_t((v * 255 + 16383) / 32767);
    };
    // The flag lets a mod tell a trigger at rest from a gamepad without one, since both report 0.
    if (SDL_GameControllerHasAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) {
        *flags |= 2;
        *lt = conv(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    }
    if (SDL_GameControllerHasAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) {
        *flags |= 4;
        *rt = conv(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    }
}

bool op_pad_transform(void*, int player, const PSXModPadFrame* frame, const PSXModPadOutput* proposal,
                      PSXModPadOutput* output) {
    return mod_pad_transform_run(player, frame, proposal, output);
}

// Forces the sticks so a transform can read their real position even while the pad is presented as
// digital.
bool op_host_pad(void*, int player, uint16_t* buttons, uint8_t sticks[4]) {
    PsxNetPad pad;
    if (!capture_pad_slot_view(player, &pad, false, true)) return false;
    *buttons = pad.buttons;
    std::memcpy(sticks, pad.sticks, 4);
    return true;
}

}  // namespace

extern "C" int psx_mod_set_controller_source(int player, PSXModControllerSourceFn callback) {
    if (player != 0) return 0;
    // A release stays pending even if a new callback is installed before the next sample, so the
    // new source's first frame is the neutral release.
    if (!callback && s_source.callback) s_source.release_pending = true;
    s_source.callback = callback;
    s_source.connected = callback != nullptr;
    // Dropping the cache lets the change take effect at the next sample, even within the current
    // frame.
    s_source.cache_valid = false;
    s_source.invalid = 0;
    return 1;
}

// Accepts exactly 0 or 1 and needs an installed callback. The cached sample is kept, because the
// connected flag is read separately when the pad is resolved.
extern "C" int psx_mod_set_controller_source_connected(int player, int connected) {
    if (player != 0 || (connected != 0 && connected != 1) || !s_source.callback) return 0;
    s_source.connected = connected == 1;
    return 1;
}

extern "C" int psx_mod_set_pad_transform(int player, const PSXModPadTransform* t) {
    if (player != 0) return 0;
    if (!t) {
        // Owed only if something was installed; clearing twice neither adds a frame nor cancels
        // one already pending.
        if (s_transform.installed) s_transform.neutral_pending = true;
        s_transform.installed = false;
        s_transform.record = PSXModPadTransform{};
        return 1;
    }
    // allowed_types is a mask over types 0 to 3, and the initial type must be in it: mask 6 allows
    // types 1 and 2, so initial_type 0 fails because 6 & 1 is 0. Testing initial_type <= 3 first
    // keeps the shift in range. A rejected record leaves the earlier transform in place.
    const bool ok = t->struct_size == 24 && t->callback && t->allowed_types >= 1 && t->allowed_types <= 15 &&
                    t->initial_type <= 3 && (t->allowed_types & (1u << t->initial_type));
    if (!ok) {
        std::fprintf(stderr,
                     "kelvane: mod pad transform (player %u) rejected: struct_size %u (expected %u), callback %s, "
                     "allowed_types 0x%x, initial_type %u\n",
                     0u, t->struct_size, 24u, t->callback ? "set" : "NULL", t->allowed_types, t->initial_type);
        return 0;
    }
    // The record is copied, so the caller's struct need not outlive the call. A fresh install also
    // cancels an owed neutral frame, as the new transform now decides the output.
    s_transform.record = *t;
    s_transform.installed = true;
    s_transform.neutral_pending = false;
    s_transform.invalid = 0;
    return 1;
}

extern "C" bool mod_controller_source_connected(int player) {
    return player == 0 && s_source.callback && s_source.connected;
}

// Stays true while the mod reports itself unplugged, unlike mod_controller_source_connected.
extern "C" bool mod_controller_source_present(int player) { return player == 0 && s_source.callback; }

extern "C" void mod_controller_source_reset(void) {
    if (s_source.callback) s_source.release_pending = true;
    s_source.callback = nullptr;
    s_source.connected = false;
    s_source.cache_valid = false;
    s_source.invalid = 0;
}

extern "C" void mod_controller_source_begin_frame(void) { s_source.cache_valid = false; }

// Returns false when there is nothing to deliver, so the caller falls back to local input alone.
// The first call in a frame does the work and later ones replay its result, so the mod's callback
// runs at most once per cached frame.
extern "C" bool mod_controller_source_sample(int player, PSXModControllerState* state, bool* released) {
    if (released) *released = false;
    if (player != 0 || !state) return false;
    // Past this test and the cache test below, either a release is pending or the callback is
    // non-null, which is what makes the call further down valid.
    if (!s_source.callback && !s_source.cache_valid && !s_source.release_pending) return false;
    if (s_source.cache_valid) {
        *state = s_source.cache;
        if (released) *released = s_source.cache_released;
        return true;
    }
    // The callback gets this same object as input and output, so fields it leaves alone keep their
    // neutral values. If it returns 0, anything it wrote is discarded.
    PSXModControllerState st = k_neutral_state;
    bool rel = false;
    if (s_source.release_pending) {
        s_source.release_pending = false;
        rel = true;
    } else if (s_source.callback(&st, &st, nullptr) == 0) {
        st = k_neutral_state;
    } else if (st.struct_size != 28 || st.buttons > 0xFFFF || st.lx > 255 || st.ly > 255 || st.rx > 255 ||
               st.ry > 255 || st.analog > 1) {
        ++s_source.invalid;
        // Logs the 1st, 601st, 1201st and so on, so a source that fails on each frame does not
        // flood stderr.
        if (s_source.invalid % 600 == 1)
            std::fprintf(stderr,
                         "kelvane: mod controller source (player %u) returned an invalid state (struct_size %u, "
                         "expected %u; buttons 0x%x lx %u ly %u rx %u ry %u analog %u); delivering neutral (%u so "
                         "far)\n",
                         0u, st.struct_size, 28u, st.buttons, st.lx, st.ly, st.rx, st.ry, st.analog, s_source.invalid);
        st = k_neutral_state;
    } else if (st.analog == 0) {
        // A digital state carries no stick position, so whatever the mod left in these fields is
        // dropped.
        st.lx = st.ly = st.rx = st.ry = 128;
    }
    // Stored after validation, so replays within the frame return the corrected state and not the
    // mod's raw one.
    s_source.cache = st;
    s_source.cache_released = rel;
    s_source.cache_valid = true;
    *state = st;
    if (released) *released = rel;
    return true;
}

extern "C" void mod_pad_transform_reset(void) {
    if (s_transform.installed) s_transform.neutral_pending = true;
    s_transform.installed = false;
    s_transform.record = PSXModPadTransform{};
    // Uninstalling through the setter keeps this count; here it restarts, so the next invalid
    // frame is logged at once.
    s_transform.invalid = 0;
}

extern "C" int mod_pad_transform_initial_type(int player) {
    return s_transform.installed && player == 0 ? int(s_transform.record.initial_type) : -1;
}

// Returns true when `output` has been filled and should replace the pad, and false when the pad
// should stay as it is.
extern "C" bool mod_pad_transform_run(int player, const PSXModPadFrame* frame, const PSXModPadOutput* previous,
                                      PSXModPadOutput* output) {
    if (player != 0 || !frame || !output) return false;
    if (!s_transform.installed) {
        // The flag is consumed here, so removal yields one neutral frame and later calls return
        // false.
        if (!s_transform.neutral_pending) return false;
        s_transform.neutral_pending = false;
        *output = neutral_output(frame->type);
        return true;
    }
    // The callback edits this copy in place. Without a previous stage it starts from the raw
    // frame.
    PSXModPadOutput proposal = previous ? *previous
                                        : PSXModPadOutput{40, frame->buttons, frame->type,
                                                          {frame->lx, frame->ly, frame->rx, frame->ry}, {0, 0, 0}};
    // Kept so that a callback which edits the proposal and then returns 0 has no effect on the
    // result.
    const PSXModPadOutput before = proposal;
    // The result is read from `proposal`; each path below overwrites whatever the callback wrote
    // to `output`.
    if (s_transform.record.callback(frame, &proposal, previous, output) == 0) {
        *output = before;
        return true;
    }
    // The type is bounded before it is used as a shift count, then checked against the mask given
    // at install. One bad value, even in an `extra` slot the type does not use, turns the whole
    // frame neutral.
    bool ok = proposal.struct_size == 40 && proposal.buttons <= 0xFFFF && proposal.type <= 3 &&
              (s_transform.record.allowed_types & (1u << proposal.type));
    for (uint32_t v : proposal.sticks) ok = ok && v <= 255;
    for (uint32_t v : proposal.extra) ok = ok && v <= 255;
    if (ok) {
        *output = proposal;
        return true;
    }
    ++s_transform.invalid;
    if (s_transform.invalid % 600 == 1)
        std::fprintf(stderr,
                     "kelvane: mod pad transform (player %u) returned an invalid frame (struct_size %u, type %u, "
                     "buttons 0x%x); delivering neutral (%u so far)\n",
                     0u, proposal.struct_size, proposal.type, proposal.buttons, s_transform.invalid);
    *output = neutral_output(frame->type);
    return true;
}

// Asks the mod policy which mode to present, telling it whether a stick or the d-pad is in use.
// Without a policy the mode comes back untouched.
extern "C" int controller_policy_resolve_mode(int player, int port, int mode, const PadSources* sources,
                                              const PlayerInput* p, uint16_t buttons, const uint8_t sticks[4]) {
    if (!g_mod_controller_policy.callback) return mode;
    bool stick = false, dpad = false;
    const bool device = sources && sources->device && p && player_gamepad_open(p);
    if (device) {
        SDL_GameController* pad = static_cast<SDL_GameController*>(p->gamepad);
        const double x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        const double y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        // A player deadzone of zero or less falls back to the global one.
        const int32_t dz = p->deadzone > 0 ? p->deadzone : controller_deadzone;
        stick = std::sqrt(x * x + y * y) > double(dz);
        // The d-pad is the 0x00F0 group. With up held the word is 0xFFEF, whose masked value 0xE0
        // differs from 0xF0, so dpad becomes true.
        dpad = (controller_pad_buttons(controller_map_for(p), p->gamepad, true, p->deadzone, 0) & 0x00F0) != 0x00F0;
    }
    if (sources && sources->any_gamepad) {
        stick = stick || any_gamepad_left_stick_active();
        dpad = dpad || (dev_all_gamepads_word(true) & 0x00F0) != 0x00F0;
    }
    if (sources && sources->keyboard) dpad = dpad || psx_keybinds_dpad_active(keyboard_state(), 1);
    // The request knows two modes, so anything but 2 is sent as 1. An invalid answer returns the
    // caller's original `mode`, not this folded value.
    const uint32_t m = mode == 2 ? 2u : 1u;
    // The port is sent counting from 1, while the player stays counted from 0.
    ControllerPolicyRequest req{48, uint32_t(port + 1), uint32_t(player), m, m, stick ? 1u : 0u, dpad ? 1u : 0u,
                                buttons, {sticks[0], sticks[1], sticks[2], sticks[3]}};
    const uint32_t r = g_mod_controller_policy.callback(&req);
    if (r != 1 && r != 2) {
        std::fprintf(stderr, "kelvane: mod controller policy returned invalid mode %u (player %u)\n", r,
                     uint32_t(port + 1));
        return mode;
    }
    return int(r);
}

// Captures the player's own devices. Returns false, leaving a neutral pad with present 0, for
// other players or when no source is selected and developer input is off.
extern "C" bool capture_pad_slot_view(int player, PsxNetPad* pad, bool neutral, bool force_sticks) {
    if (!pad) return false;
    *pad = neutral_pad();
    const PlayerInput* p = &g_players[0];
    const bool dev = dev_applies(player);
    if (player != 0 || (p->source == 0 && !dev)) return false;
    const int mode = effective_player_mode_for_sio(p, player);
    const bool policy = g_mod_controller_policy.callback != nullptr;
    uint8_t sticks[4] = {128, 128, 128, 128};
    // A policy needs the stick values in its request, so they are read even when the mode is
    // digital.
    if (mode == 1 || p->wheel || force_sticks || policy) pad_sticks_for(p, 1, sticks);

    const uint8_t* keys = keyboard_state();
    // This word is for the policy alone and is read before `neutral` or UI capture applies, so the
    // mode can still follow the player's device while the game sees nothing pressed.
    uint16_t first = 0xFFFF;
    if (player_gamepad_open(p))
        first = controller_pad_buttons(controller_map_for(p), p->gamepad, true, p->deadzone, g_p1_claimed_buttons);
    else if (p->source == 1)
        first = uint16_t(psx_keybinds_pad_word(keys, 1));
    const PadSources sources{p->source != 0, true, dev};
    const int m = controller_policy_resolve_mode(player, player, mode, &sources, p, first, sticks);
    pad->type = p->wheel ? 2 : (m == 1 ? 1 : 0);

    // When this is skipped the pad still gets its resolved type, with buttons released and sticks
    // centred.
    if (!neutral && !psx_host_ui_capture_active()) {
        const bool analog = p->wheel || force_sticks || m == 1;
        uint16_t word = player_gamepad_open(p)
                            ? controller_pad_buttons(controller_map_for(p), p->gamepad, analog, p->deadzone,
                                                     g_p1_claimed_buttons)
                            : 0xFFFF;
        // The keyboard is merged in even when a gamepad is the player's source, so both work
        // together.
        word &= uint16_t(psx_keybinds_pad_word(keys, 1));
        if (dev) word &= dev_all_gamepads_word(analog);
        pad->buttons = word;
        // Keyboard and developer sticks are left out for a wheel in digital mode, though its own
        // axes are still copied below.
        if (force_sticks || m == 1) {
            psx_keybinds_sticks(keys, 1, sticks);
            if (dev) dev_any_controller_sticks(sticks);
        }
        if (force_sticks || m == 1 || p->wheel) std::memcpy(pad->sticks, sticks, 4);
        // Tested again after the reads: if UI capture has begun in the meantime this frame's input
        // is dropped, but the type is kept.
        if (psx_host_ui_capture_active()) {
            const uint8_t type = pad->type;
            *pad = neutral_pad();
            pad->type = type;
        }
    }
    pad->present = 1;
    return true;
}

// Runs the stages in order: source or local capture, transform, mouse. Optional operations may be
// null, but a table with source_sample must also supply source_release and source_resolve. False
// means there is no pad this frame.
extern "C" bool pad_ext_resolve(const PadExtOps* ops, int player, PsxNetPad* pad) {
    if (!ops || !pad) return false;
    void* u = ops->user;
    const bool guard = ops->guard_active && ops->guard_active(u);
    PSXModControllerState st = k_neutral_state;
    bool released = false;
    bool from_source = false;
    if (ops->source_sample && ops->source_sample(u, player, &st, &released)) {
        // A release frame bypasses the transform and the mouse, so neither can add input to it.
        if (released) {
            ops->source_release(u, player, pad);
            return true;
        }
        PsxNetPad local;
        const bool have_local = ops->capture_local && ops->capture_local(u, player, &local, guard);
        *pad = neutral_pad();
        pad->buttons = uint16_t(st.buttons);
        // Buttons merge but sticks come from the source alone: source 0xBFFF and local 0xFFEF give
        // 0xBFEF, both presses held.
        if (have_local) pad->buttons &= local.buttons;
        PSXModControllerState merged = st;
        merged.buttons = pad->buttons;
        ops->source_resolve(u, player, &merged, guard, pad);
        from_source = true;
    } else if (!ops->capture_local || !ops->capture_local(u, player, pad, guard)) {
        if (player == 0 && ops->mouse_reset) ops->mouse_reset(u);
        return false;
    }

    if (ops->pad_transform) {
        PSXModPadFrame frame{44, uint32_t(player), pad->buttons, pad->sticks[0], pad->sticks[1], pad->sticks[2],
                             pad->sticks[3], pad->type, 0, 0, 0};
        // A digital pad has centred sticks, so the frame is refilled with the forced-stick view.
        // The proposal below is still built from `pad`, so the real stick position reaches the
        // game only if the transform uses it.
        if (!from_source && pad->type == 0 && !guard && ops->host_pad) {
            uint16_t b;
            uint8_t s[4];
            if (ops->host_pad(u, player, &b, s)) {
                frame.buttons = b;
                frame.lx = s[0];
                frame.ly = s[1];
                frame.rx = s[2];
                frame.ry = s[3];
            }
        }
        if (ops->host_extras) ops->host_extras(u, player, &frame.host_flags, &frame.left_trigger, &frame.right_trigger);
        if (from_source) frame.host_flags |= 8;
        // host_extras reads the device directly, so the guard has to be applied to the triggers
        // separately.
        if (guard) frame.left_trigger = frame.right_trigger = 0;
        const PSXModPadOutput proposal{40, pad->buttons, pad->type,
                                       {pad->sticks[0], pad->sticks[1], pad->sticks[2], pad->sticks[3]}, {0, 0, 0}};
        PSXModPadOutput out{};
        if (ops->pad_transform(u, player, &frame, &proposal, &out)) {
            // The guard overrides the transform's buttons and sticks, but its type is still taken,
            // so the pad type stays steady while input is blocked.
            pad->buttons = guard ? 0xFFFF : uint16_t(out.buttons);
            pad->type = uint8_t(out.type);
            if (guard || out.type == 0) {
                pad->sticks[0] = pad->sticks[1] = pad->sticks[2] = pad->sticks[3] = 128;
            } else if (out.type == 3) {
                // Type 3 reorders its values: sticks[0] = 10 with extra = {20, 30, 40} becomes 10,
                // 40, 20, 30.
                pad->sticks[0] = uint8_t(out.sticks[0]);
                pad->sticks[1] = uint8_t(out.extra[2]);
                pad->sticks[2] = uint8_t(out.extra[0]);
                pad->sticks[3] = uint8_t(out.extra[1]);
            } else {
                for (int i = 0; i < 4; ++i) pad->sticks[i] = uint8_t(out.sticks[i] & 0xFF);
            }
        }
    }
    if (player != 0) return true;
    // The mouse writes to bytes 2 and 3 as a right stick. For type 3 those bytes hold `extra`
    // values, so the mouse is reset instead.
    if (!guard && pad->type != 3) {
        if (ops->mouse_fold) ops->mouse_fold(u, pad->present, pad->type, pad->buttons, &pad->sticks[2], &pad->sticks[3]);
        return true;
    }
    if (ops->mouse_reset) ops->mouse_reset(u);
    return true;
}

// The initialiser is positional, so its order must follow the fields of PadExtOps.
extern "C" void pad_ext_default_ops(PadExtOps* ops) {
    *ops = PadExtOps{op_guard,        op_capture,     op_source_sample, op_source_release, op_source_resolve,
                     op_mouse_reset,  op_mouse_fold,  op_host_extras,   op_pad_transform,  op_host_pad,
                     nullptr};
}

extern "C" void sample_pad_into_sio(int player) {
    uint16_t mash = 0xFFFF;
    // An override replaces the whole pipeline for this frame; the mouse is reset because its fold
    // will not run.
    if (psx_selfcheck_mash_override(&mash)) {
        psx_local_mouse_reset();
        apply_input_override_to_sio(mash);
        return;
    }
    PadExtOps ops;
    pad_ext_default_ops(&ops);
    PsxNetPad pad;
    // On failure nothing is written, so the port keeps its earlier state.
    if (!pad_ext_resolve(&ops, player, &pad)) return;
    psx_pad_apply_to_sio(0, &pad);
    psx_selfcheck_note_pad(0, pad.buttons, pad.sticks[0], pad.sticks[1], pad.sticks[2], pad.sticks[3], pad.type);
}

extern "C" void apply_input_override_to_sio(uint16_t buttons) {
    const PlayerInput* p = &g_players[0];
    sio_set_pad_state_slot(0, buttons);
    // With no player source but developer input on, the override is presented as analog.
    int mode = (p->source == 0 && dev_any_input_enabled()) ? 1 : effective_player_mode_for_sio(p, 0);
    if (g_mod_controller_policy.callback) {
        const uint8_t centre[4] = {128, 128, 128, 128};
        const uint32_t m = mode == 2 ? 2u : 1u;
        ControllerPolicyRequest req{48, 1, 0, m, m, 0, (buttons & 0x00F0) != 0x00F0 ? 1u : 0u, buttons,
                                    {centre[0], centre[1], centre[2], centre[3]}};
        const uint32_t r = g_mod_controller_policy.callback(&req);
        if (r == 1 || r == 2)
            mode = int(r);
        else
            std::fprintf(stderr, "kelvane: mod controller policy returned invalid mode %u (player %u)\n", r, 1u);
    }
    uint8_t lx = 128, ly = 128;
    // The d-pad also drives the left stick to its limits. Right wins over left and down over up:
    // 0xFFDF gives lx 255, and 0xFF5F, with both right and left held, gives 255 too.
    if (mode == 1) {
        // Active low: a clear bit is a held direction.
        if (!(buttons & 0x0020)) lx = 255;
        else if (!(buttons & 0x0080)) lx = 0;
        if (!(buttons & 0x0040)) ly = 255;
        else if (!(buttons & 0x0010)) ly = 0;
    }
    sio_set_pad_sticks(0, lx, ly, 128, 128);
    const int type = p->wheel ? 2 : (mode == 1 ? 1 : 0);
    sio_request_pad_type(0, type);
    psx_selfcheck_note_pad(0, buttons, lx, ly, 128, 128, uint8_t(type));
}

// True when no blocker is set; null counts as blocked.
extern "C" bool pad_ext_live(const PadLiveBlockers* b) {
    if (!b) return false;
    // Walks the struct as an array of 11 int32_t starting at its first field. A new blocker must
    // have the same type, and the count below must grow with it.
    const int32_t* f = &b->reserved;
    for (int i = 0; i < 11; ++i)
        if (f[i]) return false;
    return true;
}

extern "C" void pad_live_blockers_now(PadLiveBlockers* out) {
    *out = PadLiveBlockers{0,
                           g_headless ? 1 : 0,
                           psx_netplay_active() ? 1 : 0,
                           psx_netplay_is_resimulating() ? 1 : 0,
                           psx_selfcheck_input_locked() ? 1 : 0,
                           psx_selfcheck_resim_active() ? 1 : 0,
                           g_psx_render_pass_active ? 1 : 0,
                           psx_savestate_menu_needs_present() ? 1 : 0,
                           psx_rewind_is_open() ? 1 : 0,
                           psx_savestate_input_guard_active() ? 1 : 0,
                           psx_host_ui_capture_active() ? 1 : 0};
}

// The pointer is kept, not the contents, so the array must stay alive while installed. Null
// returns to the host keyboard.
extern "C" void pad_pipeline_set_keyboard_state_for_test(const uint8_t* state) { s_test_keyboard = state; }

// Unlike the two reset functions this leaves no neutral frame pending. An installed test keyboard
// is not touched.
extern "C" void pad_pipeline_power_on_reset(void) {
    s_source = SourceState{};
    s_transform = TransformState{};
}
