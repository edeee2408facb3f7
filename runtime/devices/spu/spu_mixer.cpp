// SPU mixer: lazy catch-up to guest time and the per-frame mix.
#include <cstdlib>
#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu_internal.h"
#include "runtime/devices/spu/spu_shadow.h"

namespace Kelvane {

// Block buffers are static so mixing never allocates.
static int16_t s_block[k_spu_block_frames * 2];
// Clamped sum of the voices before CD audio, reverb and main volume are applied; it feeds the
// voice mix trace.
static int16_t s_voice_only[k_spu_block_frames * 2];

// Values latched for one chunk; a register write always catches up first,
// so they cannot change inside a chunk.
struct SpuChunkLatch {
    uint16_t spucnt;
    int32_t cd_vol_l, cd_vol_r;
    uint32_t eon;
    uint32_t non;
    int voice_count;
    bool shadow_tap;  // the float shadow mixer records every frame
};

// Stores one 16-bit sample, low byte first, in one of four 1 KiB capture areas at the start of SPU
// RAM. The IRQ check comes first because a capture write can hit the IRQ address too.
static void capture_write(uint32_t offset, int32_t value) {
    const uint32_t address = offset + g_spu.capture_pos;
    spu_irq_check(address, 2);
    g_spu_ram[address] = uint8_t(value);
    g_spu_ram[address + 1] = uint8_t(uint32_t(value) >> 8);
}

static void noise_step(int32_t step, int32_t period) {
    g_spu.noise_timer -= step;
    if (g_spu.noise_timer >= 0) return;
    const uint32_t l = g_spu.noise_lfsr;
    // The leading 1 inverts the parity of bits 15, 12, 11 and 10, so a register of zero shifts in
    // a 1 and the generator cannot stick there.
    const uint32_t bit = 1u ^ ((l >> 15) & 1) ^ ((l >> 12) & 1) ^ ((l >> 11) & 1) ^ ((l >> 10) & 1);
    g_spu.noise_lfsr = uint16_t((l << 1) | bit);
    g_spu.noise_timer += period;
    // One reload may not be enough: with period 4 and step 7, a timer of 0 goes to -7, then -3,
    // and the second reload brings it to 1.
    if (g_spu.noise_timer < 0) g_spu.noise_timer += period;
}

// Takes 32-bit values so that negating -32768 gives 32768 instead of overflowing.
static inline uint32_t frame_peak(int32_t l, int32_t r) {
    const uint32_t a = uint32_t(l < 0 ? -l : l), b = uint32_t(r < 0 ? -r : r);
    return a > b ? a : b;
}

// Renders `frames` frames into block; returns the chunk's largest frame peak.
static uint32_t render_frames_into(int16_t* block, int frames, const SpuChunkLatch& c, bool voices_on) {
    // The step runs from 4 to 7 and the period from 0x20000 down to 4, so a larger shift makes the
    // noise change faster.
    const int32_t noise_step_size = int32_t((c.spucnt >> 8) & 3) + 4;
    const int32_t noise_period = int32_t(0x20000u >> ((c.spucnt >> 10) & 0xF));
    const bool cd_on = (c.spucnt & 1) != 0;
    const bool cd_reverb = cd_on && (c.spucnt & 4);
    const bool reverb_write = (c.spucnt & 0x80) != 0;
    uint32_t chunk_peak = 0;

    for (int f = 0; f < frames; ++f) {
        const uint16_t mreg_l = g_spu.regs[SPU_R_MAIN_VOL_L], mreg_r = g_spu.regs[SPU_R_MAIN_VOL_R];
        // The main volume is read before its sweep steps, so a frame uses the level the previous
        // one left. Voice sweeps below step first and are read afterwards.
        const int32_t main_l = spu_volume_current(mreg_l, g_spu.sweep_main_env[0]);
        const int32_t main_r = spu_volume_current(mreg_r, g_spu.sweep_main_env[1]);
        spu_sweep_env_step(mreg_l, g_spu.sweep_main_env[0]);
        spu_sweep_env_step(mreg_r, g_spu.sweep_main_env[1]);

        int32_t dry_l = 0, dry_r = 0, rev_l = 0, rev_r = 0;
        int32_t voice1 = 0, voice3 = 0;
        if (voices_on) {
            for (int k = 0; k < c.voice_count; ++k) {
                spu_sweep_env_step(spu_voice_reg(k, 0), g_spu.sweep_voice_env[k][0]);
                spu_sweep_env_step(spu_voice_reg(k, 1), g_spu.sweep_voice_env[k][1]);
            }
            for (int k = 0; k < c.voice_count; ++k) {
                const int32_t s = spu_voice_process(k, c.non);
                // Voices 1 and 3 are kept for the capture buffers before their volume is applied,
                // and before the zero test skips the rest.
                if (k == 1) voice1 = s;
                if (k == 3) voice3 = s;
                if (s == 0) continue;
                const int32_t vl = spu_volume_current(spu_voice_reg(k, 0), g_spu.sweep_voice_env[k][0]);
                const int32_t vr = spu_volume_current(spu_voice_reg(k, 1), g_spu.sweep_voice_env[k][1]);
                // Volumes are register x 2, so the shift by 15 makes 0x7FFE almost full scale.
                const int32_t out_l = (s * vl) >> 15, out_r = (s * vr) >> 15;
                dry_l += out_l;
                dry_r += out_r;
                // Guest voices feed the reverb through their bit in eon; private voices have no
                // bit there and use bit 1 of their mode.
                const bool feeds = k < k_spu_guest_voices ? ((c.eon >> k) & 1) != 0
                                                      : (g_spu.private_modes[k - k_spu_guest_voices] & 2) != 0;
                if (feeds) {
                    rev_l += out_l;
                    rev_r += out_r;
                }
            }
            if (c.shadow_tap) spu_shadow_tap_frame(main_l, main_r, true, c.voice_count);
            s_voice_only[f * 2] = spu_clamp16(dry_l);
            s_voice_only[f * 2 + 1] = spu_clamp16(dry_r);
        }

        int16_t cd_l = 0, cd_r = 0;
        // A frame is taken even while CD audio is switched off, so the queue keeps pace with
        // rendering instead of playing stale sound later.
        const bool have_cd = spu_cd_take_frame(&cd_l, &cd_r);
        if (cd_on) {
            if (have_cd) {
                const int32_t l = (int32_t(cd_l) * c.cd_vol_l) >> 15;
                const int32_t r = (int32_t(cd_r) * c.cd_vol_r) >> 15;
                dry_l += l;
                dry_r += r;
                if (cd_reverb) {
                    rev_l += l;
                    rev_r += r;
                }
            } else if (g_spu_stats.cd_push_frames != 0) {
                // An empty ring counts as an underflow only after something has been pushed, so
                // programs that play no CD audio leave the counter at 0.
                g_spu_stats.cd_underflow_frames++;
            }
        }

        // CD samples are captured as they came from the ring, before the CD volume and whatever
        // the CD enable bit says.
        capture_write(0x000, cd_l);
        capture_write(0x400, cd_r);
        capture_write(0x800, voice1);
        capture_write(0xC00, voice3);
        // Moves on by one 16-bit sample and wraps inside 1 KiB: 0x3FE is followed by 0.
        g_spu.capture_pos = (g_spu.capture_pos + 2) & 0x3FF;

        noise_step(noise_step_size, noise_period);

        int32_t reverb_l, reverb_r;
        // The reverb runs on every second frame. Phase 0 holds the input and plays the last
        // result; phase 1 steps it with the mean of both inputs and plays the midpoint. A result
        // going from 100 to 200 is heard as 150, then 200.
        if (g_spu.rev_phase == 0) {
            g_spu.rev_in_hold_l = rev_l;
            g_spu.rev_in_hold_r = rev_r;
            reverb_l = g_spu.rev_out_l;
            reverb_r = g_spu.rev_out_r;
            g_spu.rev_phase = 1;
        } else {
            const int32_t in_l = spu_clamp16((int64_t(rev_l) + g_spu.rev_in_hold_l) >> 1);
            const int32_t in_r = spu_clamp16((int64_t(rev_r) + g_spu.rev_in_hold_r) >> 1);
            // The old outputs must be saved before the step replaces them, or there would be
            // nothing to interpolate from.
            const int32_t prev_l = g_spu.rev_out_l, prev_r = g_spu.rev_out_r;
            spu_reverb_step(in_l, in_r, reverb_write);
            reverb_l = (prev_l + g_spu.rev_out_l) >> 1;
            reverb_r = (prev_r + g_spu.rev_out_r) >> 1;
            g_spu.rev_phase = 0;
        }

        int32_t out_l = (int32_t(spu_clamp16(int64_t(dry_l) + reverb_l)) * main_l) >> 15;
        int32_t out_r = (int32_t(spu_clamp16(int64_t(dry_r) + reverb_r)) * main_r) >> 15;
        // Only the upper limit can be passed: -32768 times -32768, shifted by 15, is 32768, while
        // the most negative product still fits.
        if (out_l > 32767) out_l = 32767;
        if (out_r > 32767) out_r = 32767;
        block[f * 2] = int16_t(out_l);
        block[f * 2 + 1] = int16_t(out_r);

        const uint32_t p = frame_peak(out_l, out_r);
        if (p) g_spu_stats.nonzero_frames++;
        if (p > chunk_peak) chunk_peak = p;
    }
    return chunk_peak;
}

// Decides whether voice work can be skipped. A guest voice that is off still counts while its
// pitch is nonzero or a new block is due; a private voice counts only while its state is nonzero.
static bool voice_active(int k) {
    const SpuVoice& v = g_spu.voices[k];
    if (v.state) return true;
    if (k >= k_spu_guest_voices) return false;
    return (g_spu.regs[k * 8 + 2] & 0x3FFF) != 0 || v.block_pos >= 28;
}

// Mixes one chunk of at most k_block_frames frames.
static void spu_render_block(int16_t* block, int frames) {
    SpuChunkLatch c;
    c.spucnt = g_spu.regs[SPU_R_SPUCNT];
    c.cd_vol_l = int16_t(g_spu.regs[SPU_R_CD_VOL_L]);
    c.cd_vol_r = int16_t(g_spu.regs[SPU_R_CD_VOL_R]);
    c.eon = spu_reg_pair(SPU_R_EON_LO);
    c.non = spu_reg_pair(SPU_R_NON_LO);
    // Private voices cost time only once one has been played; until then the loops stop at voice
    // 24.
    c.voice_count = g_spu.private_enabled ? k_spu_all_voices : k_spu_guest_voices;
    c.shadow_tap = spu_shadow_tap_active();
    if (c.shadow_tap) spu_shadow_tap_begin();

    uint32_t chunk_peak = 0;
    const bool enabled = (c.spucnt & 0x8000) != 0;
    // With the enable bit clear the block is silence and render_frames_into does not run, so the
    // CD queue, capture position, noise and reverb all stand still.
    if (!enabled) {
        std::memset(block, 0, size_t(frames) * 4);
        if (c.shadow_tap)
            for (int f = 0; f < frames; ++f) spu_shadow_tap_frame(0, 0, false, 0);
    } else {
        // The shadow needs every frame's voices, so it never takes the quiet path.
        bool any_active = c.shadow_tap;
        for (int k = 0; k < c.voice_count && !any_active; ++k) any_active = voice_active(k);
        // Quiet path: with no active voice there is no voice work at all.
        if (!any_active) std::memset(s_voice_only, 0, size_t(frames) * 4);
        // When voices are skipped, CD audio, capture, noise and reverb are still rendered, so an
        // existing reverb tail goes on.
        chunk_peak = render_frames_into(block, frames, c, any_active);
    }
    g_spu_stats.render_frames += uint64_t(frames);
    g_spu_stats.last_peak = chunk_peak;
    if (g_spu_stats.last_peak > g_spu_stats.peak) g_spu_stats.peak = g_spu_stats.last_peak;
    // A disabled chunk leaves s_voice_only with older samples, so it is not traced.
    if (enabled) audio_trace_pcm(AUDIO_TAP_VOICE_MIX, s_voice_only, frames);
}

}  // namespace Kelvane

using namespace Kelvane;

// Renders the whole frames that have come due since the last call. Code that reads or changes SPU
// state calls this first, so earlier frames are mixed with the earlier state.
extern "C" void spu_catch_up(void) {
    const uint64_t now = psx_get_cycle_count();
    if (!g_spu.clock_valid) {
        g_spu.clock = now;
        g_spu.clock_valid = true;
    }
    // If the cycle count went backwards, the unsigned subtraction below would give a huge span, so
    // the clock is just set to the new time.
    if (now < g_spu.clock) {
        g_spu.clock = now;
        return;
    }
    const uint64_t elapsed = now - g_spu.clock;
    // The flag stops a call made from within rendering, such as by a hook, from starting a second
    // render over the same buffers.
    if (elapsed < uint64_t(k_spu_cycles_per_frame) || g_spu.catching_up) return;
    uint64_t n = elapsed / k_spu_cycles_per_frame;
    g_spu.catching_up = true;
    // Advances by whole frames and keeps the remainder: 2000 elapsed cycles give 2 frames, move
    // the clock by 1536 and leave 464 for later.
    g_spu.clock += n * k_spu_cycles_per_frame;
    // The gate is asked once, so one answer holds for all chunks of this catch-up.
    const bool gated = spu_output_gate_closed();
    while (n) {
        // A long gap is split to fit the static buffers: 5000 frames become 2048, 2048 and 904.
        const int chunk = int(n < uint64_t(k_spu_block_frames) ? n : uint64_t(k_spu_block_frames));
        spu_render_block(s_block, chunk);
        spu_shadow_process(s_block, chunk);
        spu_run_output_hooks(s_block, chunk, gated);
        n -= uint64_t(chunk);
    }
    g_spu.catching_up = false;
}
