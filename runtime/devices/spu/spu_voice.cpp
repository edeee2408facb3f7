// SPU voices: ADPCM block decoding, envelopes, volume sweeps, interpolation.
#include "runtime/devices/spu/spu_internal.h"

namespace Kelvane {

// Produces a voice's output one sample per call of spu_voice_process. A call decodes the next
// 16-byte ADPCM block once the 28 samples at hand are used up, interpolates around the current
// position, scales by the envelope and only then advances envelope and position. The last samples
// and the predictor history carry over in the voice, so blocks must be decoded in playing order.
// Envelopes and volume sweeps share one rate calculation and one kind of counter.
static const int32_t k_filter_f0[5] = {0, 60, 115, 98, 122};
static const int32_t k_filter_f1[5] = {0, 0, -52, -55, -60};
// Flag byte 1 means end without loop: a voice given this block plays 28 zero samples and stops at
// its next fetch.
static const uint8_t k_silent_end_block[16] = {0x00, 0x01};

// Step and counter increment of a 7-bit rate at the given level.
struct RateStep {
    int32_t step;
    uint32_t increment;
};

// Rates below 44 enlarge the step, rates from 48 lengthen the wait. A linear rise at rate 0 adds 7
// * 2048 = 14336 on every call; at rate 48 it adds 7 with increment 0x4000, so on every second
// call.
static RateStep rate_step(uint32_t rate, bool decrease, bool exponential, int32_t level) {
    const int32_t s = int32_t(rate >> 2), t = int32_t(rate & 3);
    int32_t step = decrease ? -8 + t : 7 - t;
    if (rate < 44) step *= 1 << (11 - s);
    uint32_t inc = rate >= 48 ? 0x8000u >> (s - 11) : 0x8000u;
    // The shift rounds down, so even level 1 yields a step of -1 and the fall reaches zero.
    if (exponential && decrease) step = int32_t((int64_t(step) * level) >> 15);
    // Near the top an exponential rise slows to a quarter: through the step, through the
    // increment, or half through each at rates 40 to 43.
    if (exponential && !decrease && level >= 0x6000) {
        if (rate <= 39) {
            step >>= 2;
        } else if (rate <= 43) {
            step >>= 1;
            inc = 0x4000;
        } else {
            inc >>= 2;
        }
    }
    // High rates shift the increment down to 0, which would freeze the level.
    if (inc == 0) inc = 1;
    if (rate == 127) inc = 0;  // the slowest rate never advances
    return {step, inc};
}

// Advances a counter; true when the step is due this frame.
static bool counter_due(uint32_t& counter, uint32_t increment) {
    counter += increment;
    if (counter < 0x8000) return false;
    counter = 0;
    return true;
}

int16_t spu_volume_current(uint16_t reg_value, const SpuSweepEnv& env) {
    return (reg_value & 0x8000) ? env.level : int16_t(uint16_t(reg_value * 2));
}

void spu_volume_written(uint16_t value, SpuSweepEnv& env) {
    // A fixed volume also becomes the sweep's level, so a sweep written later starts from it.
    if (!(value & 0x8000)) env.level = int16_t(uint16_t(value * 2));
    env.counter = 0;
}

void spu_sweep_env_step(uint16_t r, SpuSweepEnv& env) {
    if (!(r & 0x8000)) return;
    const bool phase = (r & 0x1000) != 0;
    const bool decrease = (r & 0x2000) != 0;
    const bool exponential = (r & 0x4000) != 0;
    // With the phase bit the level runs from 0 down to -0x7FFF; negating it lets one positive
    // range serve both cases.
    int32_t level = phase ? -int32_t(env.level) : int32_t(env.level);
    level = level < 0 ? 0 : level > 0x7FFF ? 0x7FFF : level;
    const RateStep rs = rate_step(r & 0x7F, decrease, exponential, level);
    if (!counter_due(env.counter, rs.increment)) return;
    level += rs.step;
    level = level < 0 ? 0 : level > 0x7FFF ? 0x7FFF : level;
    env.level = int16_t(phase ? -level : level);
}

void spu_adsr_step(SpuVoice& v, uint16_t adsr1, uint16_t adsr2) {
    int32_t level = v.env_level;
    if (v.adsr_phase == SPU_ADSR_ATTACK && level == 0x7FFF) v.adsr_phase = SPU_ADSR_DECAY;
    switch (v.adsr_phase) {
    case SPU_ADSR_ATTACK: {
        const RateStep rs = rate_step((adsr1 >> 8) & 0x7F, false, (adsr1 & 0x8000) != 0, level);
        if (!counter_due(v.env_counter, rs.increment)) return;
        level += rs.step;
        if (level > 0x7FFF) level = 0x7FFF;
        if (level < 0) level = 0;
        break;
    }
    case SPU_ADSR_DECAY: {
        const RateStep rs = rate_step(((adsr1 >> 4) & 0xF) * 4, true, true, level);
        if (!counter_due(v.env_counter, rs.increment)) return;
        level += rs.step;
        if (level < 0) level = 0;
        // Sustain field 3 ends the decay below 0x2000. Field 15 gives 0x8000, above the whole
        // range, so the first due step ends it.
        if (level < ((adsr1 & 0xF) + 1) * 0x800) v.adsr_phase = SPU_ADSR_SUSTAIN;
        break;
    }
    case SPU_ADSR_SUSTAIN: {
        const bool decrease = (adsr2 & 0x4000) != 0;
        const RateStep rs = rate_step((adsr2 >> 6) & 0x7F, decrease, (adsr2 & 0x8000) != 0, level);
        if (!counter_due(v.env_counter, rs.increment)) return;
        level += rs.step;
        if (level < 0 || level > 0x7FFF) level = decrease ? 0 : 0x7FFF;
        break;
    }
    default: {
        const RateStep rs = rate_step((adsr2 & 0x1F) * 4, true, (adsr2 & 0x20) != 0, level);
        if (!counter_due(v.env_counter, rs.increment)) return;
        level += rs.step;
        if (level < 0) level = 0;
        break;
    }
    }
    v.env_level = uint16_t(level);
}

static void decode_block(SpuVoice& v, const uint8_t* block) {
    const uint8_t header = block[0];
    int shift = header & 0xF;
    if (shift > 12) shift = 12;
    const int filter = header >= 0x50 ? 0 : header >> 4;
    const int32_t f0 = k_filter_f0[filter], f1 = k_filter_f1[filter];
    // Saved before the loop overwrites them: the interpolation at positions 0 to 2 reaches back
    // into the previous block.
    v.tail[0] = v.decoded[25];
    v.tail[1] = v.decoded[26];
    v.tail[2] = v.decoded[27];
    for (int i = 0; i < 28; ++i) {
        const uint8_t byte = block[2 + (i >> 1)];
        const uint32_t nibble = (i & 1) ? byte >> 4 : byte & 0xF;
        const int32_t n = int16_t(uint16_t(nibble << 12));
        // Adding 32 rounds the division by 64: filter 1 with a last sample of 1000 and a zero
        // nibble gives 60032 >> 6 = 938.
        int32_t sample = (n >> shift) + ((f0 * v.hist_new + f1 * v.hist_old + 32) >> 6);
        const int16_t out = spu_clamp16(sample);
        v.decoded[i] = out;
        v.hist_old = v.hist_new;
        v.hist_new = out;
    }
}

static void fetch_block(int k) {
    SpuVoice& v = g_spu.voices[k];
    uint32_t addr;
    // These are still the flags of the block just played, so its end takes effect only after its
    // last sample. Without the loop bit the level drops to 0 here, and spu_voice_process then
    // clears the state in the same call.
    if (v.block_flags & 1) {
        addr = v.repeat_addr;
        if (!(v.block_flags & 2)) {
            if (v.state) spu_record_event(SPU_EV_END_STOP, k, v.repeat_addr);
            v.adsr_phase = SPU_ADSR_RELEASE;
            v.env_counter = 0;
            v.env_level = 0;
        } else if (v.state) {
            spu_record_event(SPU_EV_END_LOOP, k, v.repeat_addr);
        }
    } else {
        addr = v.cur_addr;
    }
    addr &= k_spu_ram_mask;
    // Sixteen bytes from 0x7FFF1 or later would run past 0x80000.
    if (addr >= 0x7FFF1) addr = 0;

    const uint8_t* src;
    if (v.bank) {
        const SpuSampleBank* b = v.bank < uint32_t(k_spu_bank_count) ? &g_spu_sample_banks[v.bank] : nullptr;
        src = (b && b->data && b->length >= 16 && addr <= b->length - 16) ? b->data + addr : k_silent_end_block;
    } else {
        spu_irq_check(addr, 16);
        src = g_spu_ram + addr;
    }
    decode_block(v, src);
    const uint8_t flags = src[1];
    if (flags & 4) {
        v.repeat_addr = addr;
        if (k < k_spu_guest_voices) g_spu.regs[k * 8 + 7] = uint16_t(addr >> 3);
    }
    v.block_flags = flags;
    v.block_pos = 0;
    v.cur_addr = (addr + 16) & k_spu_ram_mask;
    if (k < k_spu_guest_voices && (flags & 1)) g_spu.endx_latch |= 1u << k;
}

static inline int32_t sample_at(const SpuVoice& v, int index) {
    return index >= 0 ? v.decoded[index] : v.tail[index + 3];
}

int32_t spu_voice_process(int k, uint32_t non_bits) {
    SpuVoice& v = g_spu.voices[k];
    const bool guest = k < k_spu_guest_voices;
    const uint32_t pitch = spu_voice_reg(k, 2) & 0x3FFF;
    // An idle guest voice still walks through its blocks, which keeps the address interrupt check,
    // the repeat address and the end latch working. It is skipped only when pitch 0 with samples
    // left means nothing would move.
    if (v.state == 0 && (!guest || (pitch == 0 && v.block_pos < 28))) return 0;

    if (v.block_pos >= 28) fetch_block(k);

    int32_t raw = 0;
    if (v.state) {
        const bool noise = guest ? ((non_bits >> k) & 1) != 0 : (g_spu.private_modes[k - k_spu_guest_voices] & 1) != 0;
        if (noise) {
            raw = int16_t(g_spu.noise_lfsr);
        } else {
            const int i = int((v.pitch_counter >> 4) & 0xFF);
            const int p = v.block_pos;
            const int32_t sum = spu_gauss_table[0xFF - i] * sample_at(v, p - 3) +
                                spu_gauss_table[0x1FF - i] * sample_at(v, p - 2) +
                                spu_gauss_table[0x100 + i] * sample_at(v, p - 1) + spu_gauss_table[i] * sample_at(v, p);
            raw = int16_t(uint16_t(uint32_t(sum >> 15)));
        }
    }
    const int32_t enveloped = spu_clamp16((int64_t(raw) * v.env_level) >> 15);

    if (v.state) {
        spu_adsr_step(v, spu_voice_reg(k, 4), spu_voice_reg(k, 5));
        if (v.adsr_phase == SPU_ADSR_RELEASE && v.env_level == 0) v.state = 0;
    }

    v.pitch_counter += pitch;
    // Pitch 0x1800 from counter 0 moves one sample and leaves 0x800. At position 28 the loop
    // stops, and whole steps still owed stay in the counter until a later call has fetched the
    // next block.
    while (v.pitch_counter >= 0x1000 && v.block_pos < 28) {
        v.pitch_counter -= 0x1000;
        v.block_pos++;
    }
    return enveloped;
}

}  // namespace Kelvane
