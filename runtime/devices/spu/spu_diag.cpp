// SPU diagnostics: the voice event ring and the debug-server accessors.
#include <cstdlib>
#include <cstring>

#include "debug/debug_server.h"
#include "runtime/devices/spu/spu_internal.h"

using namespace spu_detail;

// 32 MiB: allocated by the first event, not at start-up.
static SpuEvent* s_events = nullptr;
static uint32_t s_event_idx = 0;
static uint64_t s_event_seq = 0;

namespace spu_detail {

void record_event(uint8_t kind, int voice, uint32_t address) {
    if (!s_events) {
        s_events = static_cast<SpuEvent*>(std::calloc(SPU_EVENT_RING, sizeof(SpuEvent)));
        if (!s_events) return;
    }
    SpuEvent& e = s_events[s_event_idx % SPU_EVENT_RING];
    std::memset(&e, 0, sizeof e);
    e.seq = s_event_seq;
    e.frame = uint32_t(s_frame_count);
    e.kind = kind;
    e.voice = voice < 0 ? 0xFF : uint8_t(voice);
    e.address = address;
    if (voice >= 0) {
        e.pitch = voice_reg(voice, 2);
        e.adsr1 = voice_reg(voice, 4);
        e.adsr2 = voice_reg(voice, 5);
        e.vol_left = voice_reg(voice, 0);
        e.vol_right = voice_reg(voice, 1);
    }
    s_event_idx = (s_event_idx + 1) % SPU_EVENT_RING;
    s_event_seq++;
}

void events_clear(void) {
    std::free(s_events);
    s_events = nullptr;
    s_event_idx = 0;
    s_event_seq = 0;
}

}  // namespace spu_detail

extern "C" uint64_t spu_event_total(void) { return s_event_seq; }

extern "C" uint32_t spu_event_get(SpuEvent* dest, uint32_t n) {
    if (!dest || n == 0 || !s_events) return 0;
    uint64_t count = n;
    if (count > s_event_seq) count = s_event_seq;
    if (count > SPU_EVENT_RING) count = SPU_EVENT_RING;
    const uint64_t first = s_event_seq - count;
    for (uint64_t i = 0; i < count; ++i) dest[i] = s_events[(first + i) % SPU_EVENT_RING];
    return uint32_t(count);
}

extern "C" void spu_event_reset(void) { events_clear(); }

extern "C" void spu_get_voice_state(uint32_t voice, SpuVoiceState* out) {
    if (!out) return;
    spu_catch_up();
    std::memset(out, 0, sizeof *out);
    if (voice >= uint32_t(k_guest_voices)) return;
    const int k = int(voice);
    const SpuVoice& v = voices[k];
    out->state = v.state;
    out->vol_left = voice_reg(k, 0);
    out->vol_right = voice_reg(k, 1);
    out->pitch = voice_reg(k, 2);
    out->start = voice_reg(k, 3);
    out->adsr1 = voice_reg(k, 4);
    out->adsr2 = voice_reg(k, 5);
    out->repeat = voice_reg(k, 7);
    out->cur_addr = v.cur_addr;
    out->repeat_addr = v.repeat_addr;
    out->block_flags = v.block_flags;
    out->block_pos = uint8_t(v.block_pos);
    out->pitch_counter_lo = uint16_t(v.pitch_counter);
    out->env_level = v.env_level;
    out->adsr_phase = v.adsr_phase;
    out->cur_vol_left = volume_current(voice_reg(k, 0), sweep_voice_env[k][0]);
    out->cur_vol_right = volume_current(voice_reg(k, 1), sweep_voice_env[k][1]);
}

static uint32_t guest_active_mask(void) {
    uint32_t mask = 0;
    for (int k = 0; k < k_guest_voices; ++k)
        if (voices[k].state) mask |= 1u << k;
    return mask;
}

extern "C" void spu_get_global_state(SpuGlobalState* out) {
    if (!out) return;
    spu_catch_up();
    std::memset(out, 0, sizeof *out);
    out->spucnt = spu_regs[R_SPUCNT];
    out->main_vol_left = spu_regs[R_MAIN_VOL_L];
    out->main_vol_right = spu_regs[R_MAIN_VOL_R];
    out->kon_latch = kon_latch;
    out->koff_latch = koff_latch;
    out->pmon = reg_pair(R_PMON_LO);
    out->non = reg_pair(R_NON_LO);
    out->eon = reg_pair(R_EON_LO);
    out->endx = endx_latch;
    out->active_mask = guest_active_mask();
    out->irq_flag = irq_flag;
    out->reverb_enable = (spu_regs[R_SPUCNT] >> 7) & 1;
    out->irq_addr = uint32_t(spu_regs[R_IRQ_ADDR]) * 8;
    out->reverb_base = uint32_t(spu_regs[R_REV_BASE]) * 8;
    out->reverb_cur = rev_cur;
    out->capture_pos = capture_pos;
    out->noise_lfsr = noise_lfsr;
    for (int k = 0; k < k_guest_voices; ++k) {
        if (spu_regs[k * 8] & 0x8000) out->sweep_left_mask |= 1u << k;
        if (spu_regs[k * 8 + 1] & 0x8000) out->sweep_right_mask |= 1u << k;
    }
    out->main_sweep_bits = ((spu_regs[R_MAIN_VOL_L] >> 15) & 1) | (((spu_regs[R_MAIN_VOL_R] >> 15) & 1) << 1);
}

extern "C" void spu_debug_info(SpuDebugInfo* out) {
    if (!out) return;
    spu_catch_up();
    std::memset(out, 0, sizeof *out);
    out->spucnt = spu_regs[R_SPUCNT];
    out->active_mask = guest_active_mask();
    out->main_vol_left_half = int16_t(volume_current(spu_regs[R_MAIN_VOL_L], sweep_main_env[0]) / 2);
    out->main_vol_right_half = int16_t(volume_current(spu_regs[R_MAIN_VOL_R], sweep_main_env[1]) / 2);
    out->cd_vol_left = int16_t(spu_regs[R_CD_VOL_L]);
    out->cd_vol_right = int16_t(spu_regs[R_CD_VOL_R]);
    out->key_on_count = key_on_count;
    out->render_frames = render_frames;
    out->nonzero_frames = nonzero_frames;
    out->last_peak = last_peak;
    out->peak = peak;
    out->cd_frames_queued = cd_frame_count;
    out->cd_frames_pushed = cd_push_frames;
    out->cd_frames_dropped = cd_overflow_frames;
    out->cd_underflow_frames = cd_underflow_frames;
}

extern "C" uint32_t spu_ram_peek(uint32_t offset, void* dest, uint32_t length) {
    if (!dest || offset >= SPU_RAM_BYTES) return 0;
    const uint32_t n = length < SPU_RAM_BYTES - offset ? length : SPU_RAM_BYTES - offset;
    spu_catch_up();
    std::memcpy(dest, spu_ram + offset, n);
    return n;
}

extern "C" uint8_t* spu_get_ram(void) { return spu_ram; }
extern "C" uint8_t* spu_get_ram_ptr(void) { return spu_ram; }
extern "C" uint32_t spu_get_ram_bytes(void) { return SPU_RAM_BYTES; }
