// A fake host for the host frame's input, rumble and fast-forward steps: pad
// masks, shortcut states, the Turbo key, a clock, CD-ROM, MDEC and SPU
// answers, and records of what the steps asked for.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/host/host_input.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_input.h"

namespace fake_host {

// The arguments of one `gamepad_rumble` call, kept in call order so that a test can check the
// sequence as well as the values.
struct RumbleCall {
    uint16_t low, high;
    uint32_t ms;
};

// Two kinds of members: answers that a test sets before running a step, and counters or lists that
// the operations fill. No operation changes an answer, so it holds until the test changes it.
struct State {
    uint32_t buttons = 0;
    int gamepad_state = 0;
    int focused = 1;
    int turbo = 0;
    bool shortcut[4] = {false, false, false, false};
    // Nothing here advances the clock; a test moves it by hand to let time pass.
    uint64_t ticks = 0;
    std::vector<std::string> osd;
    std::vector<int> osd_ms;  // each toast's duration
    int refreshes = 0, mouse_resets = 0, rewind_toggles = 0, menu_opens = 0, samples = 0;
    int rewind_open = 0;
    uint8_t small = 0, large = 0;
    int pad_mode = 0;
    uint8_t jog_cmd = 0, jog_strength = 0;
    std::vector<RumbleCall> rumbles;
    int rumble_rc = 0;
    int haptic_opened = 0;
    std::vector<PsxJogconFfb> plays;
    int stops = 0;
    int game_started = 1, cd_loading = 0, cd_read = 0, boot_turbo = 0, xa = 0;
    uint32_t mdec = 0;
    int16_t spu_level = 10000;
    // The most stereo frames one `spu_pop` call hands out, two samples to a frame.
    int32_t spu_frames = 1764;
    std::vector<int16_t> out;
    std::vector<int> pumps;  // 1 = sink
    std::vector<double> waits;
};

// A static inside an inline function is a single object for the whole program, so every source
// file that includes this header shares the same state.
inline State& st() {
    static State s;
    return s;
}

// The effect is copied, so the record stays as it was even if the caller reuses its structure.
inline void haptic_play(void*, const PsxJogconFfb* f, uint32_t) { st().plays.push_back(*f); }
inline void haptic_stop(void*) { st().stops++; }

// Starts from a copy of the default operations and replaces those listed. An operation added to
// `PresentHostOps` keeps its real behaviour in tests until it is replaced here too.
inline PresentHostOps ops() {
    PresentHostOps o = *present_host_default_ops();
    o.gamepad_buttons = [] { return st().buttons; };
    o.gamepad_state = [] { return st().gamepad_state; };
    o.window_focused = [] { return st().focused; };
    o.turbo_key_down = [] { return st().turbo; };
    // A code of 0 means no binding and is never down, whatever the state says. The hotkey number
    // indexes the four entries of `shortcut`.
    o.shortcut_down = [](int hotkey, int32_t code) { return code != 0 && st().shortcut[hotkey]; };
    o.ticks_ms = [] { return st().ticks; };
    o.osd = [](const char* text, int ms) {
        st().osd.push_back(text);
        st().osd_ms.push_back(ms);
    };
    o.refresh_devices = [] { st().refreshes++; };
    o.mouse_reset = [] { st().mouse_resets++; };
    o.rewind_toggle = [] {
        st().rewind_toggles++;
        return 1;
    };
    o.rewind_is_open = [] { return st().rewind_open; };
    o.runtime_menu_open = [] {
        st().menu_opens++;
        return 1;
    };
    o.sample_pads = [] { st().samples++; };
    o.pad_rumble = [](uint8_t* s, uint8_t* l) {
        *s = st().small;
        *l = st().large;
    };
    o.pad_mode = [] { return st().pad_mode; };
    o.pad_jogcon_motor = [](uint8_t* c, uint8_t* s) {
        *c = st().jog_cmd;
        *s = st().jog_strength;
    };
    // The call is recorded before the result is returned, so refused attempts show up in `rumbles`
    // as well.
    o.gamepad_rumble = [](void*, uint16_t low, uint16_t high, uint32_t ms) {
        st().rumbles.push_back({low, high, ms});
        return st().rumble_rc;
    };
    o.last_error = [] { return "fake refusal"; };
    // The pad handle doubles as the joystick handle, so a fake pad that is not null also has a
    // joystick.
    o.gamepad_joystick = [](void* pad) { return pad; };
    o.haptic_open = [](PsxJogconHaptic* rec, void*) {
        st().haptic_opened++;
        *rec = PsxJogconHaptic{nullptr, 0, 1};
        return 1;
    };
    o.haptic_backend = [](PsxHapticBackend* b, PsxJogconHaptic*) {
        b->context = nullptr;
        b->play = haptic_play;
        b->stop = haptic_stop;
    };
    o.game_started = [] { return st().game_started; };
    o.cd_loading = [] { return st().cd_loading; };
    o.cd_data_read = [] { return st().cd_read; };
    o.boot_turbo = [] { return st().boot_turbo; };
    o.mdec_decodes = [] { return st().mdec; };
    o.xa_active = [] { return st().xa; };
    // Fills at most `spu_frames` frames: a request for 2000 yields 1764 frames, or 3528 samples,
    // and leaves the rest of the buffer untouched. The supply never runs dry.
    o.spu_pop = [](int16_t* f, int32_t n) {
        const int32_t k = n < st().spu_frames ? n : st().spu_frames;
        for (int32_t i = 0; i < k * 2; ++i) f[i] = st().spu_level;
        return k;
    };
    // Keeps the latest block only, while `pumps` and `waits` below grow with each call.
    o.audio_out = [](const int16_t* f, int32_t n) { st().out.assign(f, f + n * 2); };
    o.audio_pump = [](bool sink) { st().pumps.push_back(sink ? 1 : 0); };
    // Records the requested wait and returns at once, so tests do not sleep.
    o.pacer_wait = [](double ms) { st().waits.push_back(ms); };
    return o;
}

class Test : public ::testing::Test {
protected:
    void SetUp() override {
        st() = State{};
        const PresentHostOps o = ops();
        present_host_set_ops_for_test(&o);
        pause_loops_hold_off_for_test(1);
    }
    // The players and the menu flag are globals outside `State`, so they are restored one by one;
    // otherwise the next test in the same process would start with this one's pad or an open menu.
    void TearDown() override {
        present_host_set_ops_for_test(nullptr);
        pause_loops_hold_off_for_test(0);
        g_players[0].gamepad = nullptr;  // fake handle: never closed through SDL
        g_players[0].jogcon = PsxJogconHaptic{nullptr, -1, -1};
        g_players[0].ffb_playing = 0;
        savestate_menu_open = 0;
        st() = State{};
    }
};

}  // namespace fake_host
