/*
 * Drives player 1's motors and force feedback from what the emulated pad asks for. One call to
 * update_controller_rumble() advances the VBlank counter, handles the JogCon force, then merges
 * the pad's motor bytes with a mod's request and sends the result to the gamepad. Effects are sent
 * with short durations and renewed while wanted, so they lapse if the calls stop. The last values
 * sent are kept in the player record, which lets a release go out once.
 */
#include "frontend/present/present_rumble.h"

#include <cstdio>
#include <cstdlib>

#include "frontend/host/host_input.h"
#include "frontend/present/present_input.h"
#include "runtime/host/env.h"
#include "runtime/state/netplay.h"

uint32_t g_rumble_vblank = 0;

namespace {

// Durations outlast a frame: at 50 Hz a frame is 20 ms, so 100 ms of rumble spans five.
enum : uint32_t { k_mod_rumble_vblanks = 8, k_rumble_ms = 100, k_ffb_ms = 120 };

const EnvFlag s_trace{"PSX_RUMBLE_TRACE", ENV_NONZERO, 0};

bool rumble_trace(void) { return s_trace.get() == 1; }

// The force the JogCon's motor bytes ask for; both zero is a release.
PsxJogconFfb jogcon_force(uint8_t command, uint8_t strength) {
    PsxJogconFfb f = {0, 0};
    const int c = command & 0xF, s = strength & 0xF;
    if (c == 0 || s == 0) return f;
    // Maps 1..15 onto the signed 16-bit range: 15 gives 32767, 8 gives 17475, 1 gives 2184. The
    // negated value also fits.
    const int magnitude = s * 32767 / 15;
    if (c == 1 || c == 2) {
        int v = c == 1 ? magnitude : -magnitude;
        // Inversion concerns only the directional force; the spring has no sign to flip.
        if (g_jogcon_ffb_invert) v = -v;
        f.constant = int16_t(v);
    } else {
        f.spring = int16_t(magnitude);
    }
    return f;
}

// When the JogCon mode is left, want stays zero, so the release branch below stops a force that is
// still playing.
void jogcon_feedback(PlayerInput* p, const PresentHostOps* ops, bool trace) {
    const bool jogcon = g_jogcon_ffb && ops->pad_mode() == 2;
    uint8_t command = 0, strength = 0;
    PsxJogconFfb want = {0, 0};
    if (jogcon) {
        ops->pad_jogcon_motor(&command, &strength);
        if (!p->ffb_open_attempted && p->gamepad) {
            // Set before the attempt, so a failed open is not retried every frame.
            p->ffb_open_attempted = true;
            if (ops->haptic_open(&p->jogcon, ops->gamepad_joystick(p->gamepad)))
                std::printf("kelvane runtime: EXPERIMENTAL JogCon force feedback on slot %d (constant %s, spring %s)\n",
                            1, p->jogcon.constant_id >= 0 ? "yes" : "no", p->jogcon.spring_id >= 0 ? "yes" : "no");
        }
        want = jogcon_force(command, strength);
    }
    PsxHapticBackend backend = {nullptr, nullptr, nullptr};
    ops->haptic_backend(&backend, &p->jogcon);
    const PsxJogconFfb before = p->ffb_last;
    if (want.constant != 0 || want.spring != 0) {
        p->ffb_playing = 1;
        if (backend.play) backend.play(backend.context, &want, k_ffb_ms);
        p->ffb_last = want;
    } else {
        // ffb_playing limits the stop to the first frame after a force; later idle frames send
        // nothing.
        if (p->ffb_playing && backend.stop) backend.stop(backend.context);
        p->ffb_last = PsxJogconFfb{0, 0};
        p->ffb_playing = 0;
    }
    if (trace && (before.constant != p->ffb_last.constant || before.spring != p->ffb_last.spring))
        std::printf("kelvane ffb: slot=%d jogcon cmd=%u strength=%u constant=%d spring=%u host=%s\n", 1,
                    unsigned(command), unsigned(strength), int(p->ffb_last.constant),
                    unsigned(uint16_t(p->ffb_last.spring)), p->jogcon.haptic ? "wheel" : "none");
}

}  // namespace

extern "C" {


void update_controller_rumble(void) {
    const PresentHostOps* ops = present_host_ops();
    const bool trace = rumble_trace();
    PlayerInput* p = &g_players[0];
    // The age test below subtracts unsigned values, so it survives the counter wrapping.
    g_rumble_vblank += 1;
    jogcon_feedback(p, ops, trace);

    uint8_t small = 0, large = 0;
    ops->pad_rumble(&small, &large);
    // A mod's request: the small motor on while enabled, the large at its strength.
    if (Kelvane::g_mod_rumble.pending && g_rumble_vblank - uint32_t(Kelvane::g_mod_rumble.vblank) < k_mod_rumble_vblanks) {
        // A mod can only add: it never weakens what the game asked for.
        if (Kelvane::g_mod_rumble.enabled && !small) small = 0xFF;
        if (Kelvane::g_mod_rumble.strength > large) large = Kelvane::g_mod_rumble.strength;
    }
    const bool changed = !p->rumble_sent || small != p->rumble_small || large != p->rumble_large;
    const bool on = small != 0 || large != 0;
    if (p->gamepad) {
        // Refreshed every frame with a short duration so a missed frame never
        // leaves a motor running; the stop goes out once.
        if ((p->rumble_sent && changed) || on) {
            // Multiplying by 257 spreads a byte over 16 bits exactly: 255 becomes 65535 and 128
            // becomes 32896. The small motor is just on or off.
            const int rc = ops->gamepad_rumble(p->gamepad, uint16_t(large * 257u), small ? 0xFFFF : 0,
                                               on ? uint32_t(k_rumble_ms) : 0u);
            if (rc != 0 && !p->rumble_reject_reported) {
                p->rumble_reject_reported = true;
                const char* why = ops->last_error();
                std::fprintf(stderr, "kelvane runtime: controller for slot %d rejected rumble: %s\n", 1,
                             why ? why : "");
            }
        }
        if (trace && changed) std::printf("kelvane rumble: slot=%d small=%u large=%u\n", 1, unsigned(small), unsigned(large));
    } else if (trace && changed) {
        std::printf("kelvane rumble: slot=%d small=%u large=%u host=none\n", 1, unsigned(small), unsigned(large));
    }
    // Recorded even without a gamepad, so the trace reports changes only.
    p->rumble_small = small;
    p->rumble_large = large;
    p->rumble_sent = true;
}

void present_rumble_power_on_reset(void) {
    g_rumble_vblank = 0;
}
}
