#include "frontend/present/present_fastforward.h"

#include <cmath>
#include <cstdio>

#include "runtime/config/run_settings.h"
#include "runtime/diag/hooks.h"
#include "debug/rings/latency_ring.h"
#include "frontend/host/host_audio.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_input.h"
#include "frontend/present/present_vblank.h"
#include "frontend/present/present_vblank_services.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/host/host_osd.h"
#include "runtime/state/netplay.h"
#include "runtime/state/selfcheck.h"

PresentFastForward g_present_fastforward;

namespace {

enum : int32_t {
    k_block_frames = 1764,  // one NTSC frame at 44.1 kHz
    k_load_run_cap = 1 << 20,
    k_xa_hold = 4,
    k_mute_hangover = 8,
    k_decimate = 30,
    k_max_ff_present_every = 4,
};

struct LoadState {
    int32_t load_run, release_run;
    int32_t turbo_present_skip;  // s_turbo_present_skip
    bool accel;                  // this frame
    uint8_t prev_read, prev_load, prev_turbo;
};
struct FmvState {
    uint32_t last_mdec;  // s_fmv_skip_last_mdec
    int32_t hold;        // s_fmv_skip_hold
    int32_t present_skip;
    bool acting;  // this frame
};
struct AudioState {
    bool muted;
    int32_t hangover;
    bool sink_was_active;
};

LoadState s_load = {};
FmvState s_fmv = {};
AudioState s_audio = {};
LoadTransition s_load_transitions[LOAD_TRANSITION_RING];
uint64_t s_load_transition_total = 0;
int16_t s_fade_buf[k_block_frames * 2];

bool resimulating(void) { return psx_netplay_active() || psx_selfcheck_resim_active(); }

void note_transition(const PresentHostOps* ops, bool loading) {
    const uint8_t read = ops->cd_data_read() ? 1 : 0, load = loading ? 1 : 0, turbo = s_load.accel ? 1 : 0;
    if (s_load.prev_read == read && s_load.prev_load == load && s_load.prev_turbo == turbo) return;
    s_load.prev_read = read;
    s_load.prev_load = load;
    s_load.prev_turbo = turbo;
    LoadTransition& t = s_load_transitions[s_load_transition_total % LOAD_TRANSITION_RING];
    t = LoadTransition{};
    t.frame = uint32_t(g_frame_count);
    t.host_ms = uint32_t(ops->ticks_ms());
    t.load_run = uint16_t(s_load.load_run > 65535 ? 65535 : s_load.load_run);
    t.read = read;
    t.load = load;
    t.turbo = turbo;
    s_load_transition_total++;
}

void load_state_tick(const PresentHostOps* ops) {
    const bool loading = ops->game_started() && ops->cd_loading();
    bool on = false;
    if (run_settings().loads.turbo_loads && !psx_netplay_active() && !psx_selfcheck_resim_active()) {
        if (loading) {
            if (s_load.load_run >= k_load_run_cap) {
                on = true;
            } else {
                const int32_t previous = s_load.load_run++;
                on = previous > 2 || s_load.release_run > 0;
            }
            if (on) s_load.release_run = g_present_fastforward.load_release_frames;
        } else {
            s_load.load_run = 0;
            if (s_load.release_run > 0) {
                s_load.release_run--;
                on = true;
            }
        }
    } else {
        s_load.load_run = s_load.release_run = 0;
    }
    // The BIOS boot skip runs accelerated even with load acceleration off.
    if (ops->boot_turbo()) on = true;
    s_load.accel = on;
    note_transition(ops, loading);
}

void fmv_skip_tick(const PresentHostOps* ops) {
    s_fmv.acting = false;
    if (!run_settings().movies.auto_skip || resimulating()) return;
    const uint32_t count = ops->mdec_decodes();
    const bool changed = count != s_fmv.last_mdec;
    s_fmv.last_mdec = count;
    const bool xa = ops->xa_active() != 0;
    if (changed && (xa || run_settings().movies.skip_no_xa))
        s_fmv.hold = xa ? k_xa_hold : run_settings().movies.skip_no_xa_hold;
    else if (s_fmv.hold > 0) s_fmv.hold--;
    if (s_fmv.hold <= 0 || !(xa || run_settings().movies.skip_no_xa)) return;
    if (run_settings().movies.skip_total_table) {
        const uint32_t id = uint32_t(psx_read_byte(run_settings().movies.skip_movie_id)) & 0xFFu;
        psx_host_write_half(run_settings().movies.skip_total_table + 2u * id, run_settings().movies.skip_end_total);
    } else {
        sio_set_pad_state_slot(0, 0xFFF7);  // Start, active-low
    }
    s_fmv.acting = true;
}

// The first skipped frame fades what the SPU produced down to silence within
// one block, then the output stays muted.
void fade_out_block(const PresentHostOps* ops) {
    const double left = double(sdl_audio_fadein_left) / double(k_block_frames);
    const double g0 = double(host_volume_get()) / 100.0 * (1.0 - left);
    sdl_audio_fadein_left = 0;
    const int32_t n = ops->spu_pop(s_fade_buf, k_block_frames);
    for (int32_t i = 0; i < n; ++i) {
        const double g = g0 * (1.0 - double(i) / double(n));
        s_fade_buf[i * 2] = int16_t(double(s_fade_buf[i * 2]) * g);
        s_fade_buf[i * 2 + 1] = int16_t(double(s_fade_buf[i * 2 + 1]) * g);
    }
    audio_trace_event(AUDIO_EV_MUTE, uint32_t(n > 0 ? n : 0), 0);
    if (n > 0) ops->audio_out(s_fade_buf, n);
}

void start_fade_in(uint32_t extra) {
    sdl_audio_fadein_left = k_block_frames;
    audio_trace_event(AUDIO_EV_UNMUTE, k_block_frames, extra);
    g_audio_unmute_resync = 1;
}

void sdl_audio_update(const PresentHostOps* ops) {
    audio_trace_note_frame(uint32_t(g_frame_count));
    if (s_fmv.acting) {
        if (!s_audio.muted) {
            fade_out_block(ops);
            s_audio.muted = true;
        }
        g_audio_gate = 1;
        s_audio.hangover = k_mute_hangover;
        return;
    }
    if (s_audio.muted) {
        if (s_audio.hangover > 0) {
            s_audio.hangover--;
            return;
        }
        s_audio.muted = false;
        start_fade_in(0);
    }
    const bool sink = run_settings().audio.turbo_sink && s_load.accel;
    if (sink) {
        if (!g_present_fastforward.audio_sink_active) audio_trace_event(AUDIO_EV_MUTE, 0, 2);
        g_present_fastforward.audio_sink_active = 1;
        g_audio_gate = 2;
    } else {
        if (g_present_fastforward.audio_sink_active) start_fade_in(2);
        g_present_fastforward.audio_sink_active = 0;
        g_audio_gate = 0;
    }
    s_audio.sink_was_active = sink;
    ops->audio_pump(sink);
}

void paced_wait(const PresentHostOps* ops, double period_ms, int* paced) {
    ops->pacer_wait(period_ms);
    latency_ring_mark(1);
    *paced = 1;
}

}  // namespace

extern "C" {

void load_accel_fmv_audio_tick(void) {
    const PresentHostOps* ops = present_host_ops();
    load_state_tick(ops);
    fmv_skip_tick(ops);
    if (!resimulating()) sdl_audio_update(ops);
    g_present_cadence.fast_forward_active = (s_load.accel || s_fmv.acting) ? 1 : 0;
}

int load_acceleration_active(void) { return s_load.accel ? 1 : 0; }
int fmv_skip_acting(void) { return s_fmv.acting ? 1 : 0; }

int fast_forward_frame_step(int* paced) {
    const PresentHostOps* ops = present_host_ops();
    int dummy = 0;
    if (!paced) paced = &dummy;
    *paced = 0;
    const bool held = ops->window_focused() && ops->turbo_key_down();
    const bool active = g_present_fastforward.manual_latched ||
                        (!run_settings().present.fast_forward_toggles &&
                         (held || ops->shortcut_down(2, run_settings().hotkeys.pad_fast_forward)));
    if (active) {
        const double m = manual_fast_forward_multiplier();
        g_present_cadence.fast_forward_active = 1;
        const int every = m < 0.0 ? k_max_ff_present_every : int(std::ceil(m));
        if (!g_present_fastforward.was_down && !g_present_fastforward.manual_latched) {
            char text[48];
            if (m < 0.0) std::snprintf(text, sizeof text, "Fast forward: max");
            else std::snprintf(text, sizeof text, "Fast forward: %.1fx", m);
            ops->osd(text, 900);
        }
        g_present_fastforward.was_down = 1;
        if (m >= 1.0 && g_present_cadence.pacer_period_ms > 0.0)
            paced_wait(ops, g_present_cadence.pacer_period_ms / m, paced);
        *paced = 1;  // "max" presents unpaced
        g_present_fastforward.skip = (g_present_fastforward.skip + 1) % (every > 0 ? every : 1);
        if (g_present_fastforward.skip != 0) return 1;
    } else {
        g_present_fastforward.skip = 0;
        g_present_fastforward.was_down = 0;
    }
    if (s_load.accel) {
        g_present_fastforward.loads_frames += 1;
        if (g_present_fastforward.load_wall_multiplier >= 2 && g_present_cadence.pacer_period_ms > 0.0)
            paced_wait(ops, g_present_cadence.pacer_period_ms / g_present_fastforward.load_wall_multiplier, paced);
        s_load.turbo_present_skip = (s_load.turbo_present_skip + 1) % k_decimate;
        if (s_load.turbo_present_skip != 0) return 1;
    }
    return 0;
}

int fmv_skip_decimate(void) {
    if (!s_fmv.acting) return 0;
    s_fmv.present_skip = (s_fmv.present_skip + 1) % k_decimate;
    return s_fmv.present_skip != 0 ? 1 : 0;
}

uint32_t load_transitions_get(LoadTransition* out, uint32_t n) {
    if (!out) return 0;
    const uint64_t ring = LOAD_TRANSITION_RING;
    const uint64_t have = s_load_transition_total < ring ? s_load_transition_total : ring;
    const uint32_t take = uint32_t(have < n ? have : n);
    const uint64_t first = s_load_transition_total - have;
    for (uint32_t i = 0; i < take; ++i) out[i] = s_load_transitions[(first + i) % LOAD_TRANSITION_RING];
    return take;
}

uint64_t load_transition_total(void) { return s_load_transition_total; }

int load_transitions_json(char* out, int size) {
    if (!out || size <= 0) return 0;
    static LoadTransition rows[LOAD_TRANSITION_RING];
    const uint32_t n = load_transitions_get(rows, LOAD_TRANSITION_RING);
    int used = std::snprintf(out, size_t(size), "[");
    for (uint32_t i = 0; i < n && used < size; ++i) {
        const LoadTransition& t = rows[i];
        used += std::snprintf(out + used, size_t(size - used),
                              "%s{\"frame\":%u,\"host_ms\":%u,\"read\":%u,\"load\":%u,\"turbo\":%u,\"load_run\":%u}",
                              i ? "," : "", t.frame, t.host_ms, unsigned(t.read), unsigned(t.load),
                              unsigned(t.turbo), unsigned(t.load_run));
    }
    if (used < size) used += std::snprintf(out + used, size_t(size - used), "]");
    return used < size ? 1 : 0;
}

int32_t present_spu_pop_default(int16_t* frames, int32_t n) {
    spu_catch_up();
    return spu_output_pop(frames, n);
}

void present_audio_out_default(const int16_t* frames, int32_t n) {
    if (!sdl_audio_device || n <= 0) return;
    if (audio_legacy_mode()) {
        audio_trace_pcm(AUDIO_TAP_HOST_OUT, frames, n);
        psx_sdl_audio_queue(sdl_audio_device, frames, uint32_t(n) * 4u);
    } else if (psx_host_audio_ring_ready()) {
        psx_sdl_audio_lock(sdl_audio_device);
        rab_push(psx_host_audio_ring(), frames, n);
        psx_sdl_audio_unlock(sdl_audio_device);
    }
}

void present_pacer_wait_default(double period_ms) {
    const uint64_t t0 = frame_pacer_counter();
    frame_pacer_wait(&g_present_vblank.pacer, period_ms);
    host_frame_note_pacer_wait(frame_pacer_counter() - t0);
}

void present_fastforward_power_on_reset(void) {
    g_present_fastforward.manual_latched = 0;
    g_present_fastforward.skip = g_present_fastforward.was_down = 0;
    g_present_fastforward.loads_frames = 0;
    g_present_fastforward.audio_sink_active = 0;
    s_load = LoadState{};
    s_fmv = FmvState{};
    s_audio = AudioState{};
    s_load_transition_total = 0;
}
}
