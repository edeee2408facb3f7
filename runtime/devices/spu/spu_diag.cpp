// SPU diagnostics: the voice event ring and the debug-server accessors.
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/devices/spu/spu_internal.h"

using namespace Kelvane;

// 32 MiB: allocated by the first event, not at start-up.
static SpuEvent* s_events = nullptr;

namespace Kelvane {

// Fills the slot at event_idx, which overwrites the oldest event once the ring has wrapped. The
// voice's registers are copied at the time of the call, so later writes do not alter the entry.
void spu_record_event(uint8_t kind, int voice, uint32_t address) {
    if (!s_events) {
        s_events = static_cast<SpuEvent*>(std::calloc(SPU_EVENT_RING, sizeof(SpuEvent)));
        // Without memory the event is dropped and the counters stay put; the next event tries the
        // allocation again.
        if (!s_events) return;
    }
    SpuEvent& e = s_events[g_spu_stats.event_idx % SPU_EVENT_RING];
    std::memset(&e, 0, sizeof e);
    e.seq = g_spu_stats.event_seq;
    e.frame = uint32_t(g_frame_count);
    e.kind = kind;
    // A negative voice marks an event that belongs to no voice: it is stored as 0xFF and its
    // register fields stay zero from the memset.
    e.voice = voice < 0 ? 0xFF : uint8_t(voice);
    e.address = address;
    if (voice >= 0) {
        e.pitch = spu_voice_reg(voice, 2);
        e.adsr1 = spu_voice_reg(voice, 4);
        e.adsr2 = spu_voice_reg(voice, 5);
        e.vol_left = spu_voice_reg(voice, 0);
        e.vol_right = spu_voice_reg(voice, 1);
    }
    // The index wraps while the sequence number keeps growing. Both step together, so a sequence
    // number modulo the ring size gives its slot, which spu_event_get depends on.
    g_spu_stats.event_idx = (g_spu_stats.event_idx + 1) % SPU_EVENT_RING;
    g_spu_stats.event_seq++;
}

// Frees the ring as well as emptying it; the next recorded event allocates a zeroed one. Both
// counters must restart together to keep slots and sequence numbers matched.
void spu_events_clear(void) {
    std::free(s_events);
    s_events = nullptr;
    g_spu_stats.event_idx = 0;
    g_spu_stats.event_seq = 0;
}

}  // namespace Kelvane

extern "C" uint64_t spu_event_total(void) { return g_spu_stats.event_seq; }

// Copies the newest events, oldest of them first, and returns how many were written. The request
// is cut to what has been recorded and to what the ring still holds.
extern "C" uint32_t spu_event_get(SpuEvent* dest, uint32_t n) {
    if (!dest || n == 0 || !s_events) return 0;
    uint64_t count = n;
    if (count > g_spu_stats.event_seq) count = g_spu_stats.event_seq;
    if (count > SPU_EVENT_RING) count = SPU_EVENT_RING;
    // With 5 events recorded and 3 requested, first is 2 and entries 2, 3 and 4 are copied.
    const uint64_t first = g_spu_stats.event_seq - count;
    for (uint64_t i = 0; i < count; ++i) dest[i] = s_events[(first + i) % SPU_EVENT_RING];
    return uint32_t(count);
}

extern "C" void spu_event_reset(void) { spu_events_clear(); }

extern "C" void spu_get_voice_state(uint32_t voice, SpuVoiceState* out) {
    if (!out) return;
    // Rendering up to the current guest cycle first makes the snapshot match the moment of the
    // call.
    spu_catch_up();
    std::memset(out, 0, sizeof *out);
    // The struct is already cleared here, so an index of 24 or more yields all zeros. Private
    // voices cannot be read this way.
    if (voice >= uint32_t(k_spu_guest_voices)) return;
    const int k = int(voice);
    const SpuVoice& v = g_spu.voices[k];
    out->state = v.state;
    out->vol_left = spu_voice_reg(k, 0);
    out->vol_right = spu_voice_reg(k, 1);
    out->pitch = spu_voice_reg(k, 2);
    out->start = spu_voice_reg(k, 3);
    out->adsr1 = spu_voice_reg(k, 4);
    out->adsr2 = spu_voice_reg(k, 5);
    out->repeat = spu_voice_reg(k, 7);
    out->cur_addr = v.cur_addr;
    out->repeat_addr = v.repeat_addr;
    out->block_flags = v.block_flags;
    out->block_pos = uint8_t(v.block_pos);
    out->pitch_counter_lo = uint16_t(v.pitch_counter);
    out->env_level = v.env_level;
    out->adsr_phase = v.adsr_phase;
    // Reports the volume in effect now, which differs from the raw register while a sweep is
    // running.
    out->cur_vol_left = spu_volume_current(spu_voice_reg(k, 0), g_spu.sweep_voice_env[k][0]);
    out->cur_vol_right = spu_volume_current(spu_voice_reg(k, 1), g_spu.sweep_voice_env[k][1]);
}

// Bit k stands for guest voice k, so bits 24-31 stay clear and private voices do not show up.
static uint32_t guest_active_mask(void) {
    uint32_t mask = 0;
    for (int k = 0; k < k_spu_guest_voices; ++k)
        if (g_spu.voices[k].state) mask |= 1u << k;
    return mask;
}

extern "C" void spu_get_global_state(SpuGlobalState* out) {
    if (!out) return;
    spu_catch_up();
    std::memset(out, 0, sizeof *out);
    out->spucnt = g_spu.regs[SPU_R_SPUCNT];
    out->main_vol_left = g_spu.regs[SPU_R_MAIN_VOL_L];
    out->main_vol_right = g_spu.regs[SPU_R_MAIN_VOL_R];
    out->kon_latch = g_spu.kon_latch;
    out->koff_latch = g_spu.koff_latch;
    out->pmon = spu_reg_pair(SPU_R_PMON_LO);
    out->non = spu_reg_pair(SPU_R_NON_LO);
    out->eon = spu_reg_pair(SPU_R_EON_LO);
    // The live flags come from the latch, not from the value last written to the register.
    out->endx = g_spu.endx_latch;
    out->active_mask = guest_active_mask();
    out->irq_flag = g_spu.irq_flag;
    out->reverb_enable = (g_spu.regs[SPU_R_SPUCNT] >> 7) & 1;
    // Address registers count in units of 8 bytes: a value of 0x0200 means byte 0x1000.
    out->irq_addr = uint32_t(g_spu.regs[SPU_R_IRQ_ADDR]) * 8;
    out->reverb_base = uint32_t(g_spu.regs[SPU_R_REV_BASE]) * 8;
    out->reverb_cur = g_spu.rev_cur;
    out->capture_pos = g_spu.capture_pos;
    out->noise_lfsr = g_spu.noise_lfsr;
    for (int k = 0; k < k_spu_guest_voices; ++k) {
        // Bit 15 of a volume register selects sweep mode. Halfwords 0 and 1 of a voice are its
        // left and right volume.
        if (g_spu.regs[k * 8] & 0x8000) out->sweep_left_mask |= 1u << k;
        if (g_spu.regs[k * 8 + 1] & 0x8000) out->sweep_right_mask |= 1u << k;
    }
    // Bit 0 is the left main volume's sweep flag and bit 1 the right one's.
    out->main_sweep_bits = ((g_spu.regs[SPU_R_MAIN_VOL_L] >> 15) & 1) | (((g_spu.regs[SPU_R_MAIN_VOL_R] >> 15) & 1) << 1);
}

extern "C" void spu_debug_info(SpuDebugInfo* out) {
    if (!out) return;
    spu_catch_up();
    std::memset(out, 0, sizeof *out);
    out->spucnt = g_spu.regs[SPU_R_SPUCNT];
    out->active_mask = guest_active_mask();
    // A fixed volume is held as register x 2, so halving returns to register scale: 0x3FFF becomes
    // 0x7FFE and then 0x3FFF again.
    out->main_vol_left_half = int16_t(spu_volume_current(g_spu.regs[SPU_R_MAIN_VOL_L], g_spu.sweep_main_env[0]) / 2);
    out->main_vol_right_half = int16_t(spu_volume_current(g_spu.regs[SPU_R_MAIN_VOL_R], g_spu.sweep_main_env[1]) / 2);
    out->cd_vol_left = int16_t(g_spu.regs[SPU_R_CD_VOL_L]);
    out->cd_vol_right = int16_t(g_spu.regs[SPU_R_CD_VOL_R]);
    out->key_on_count = g_spu.key_on_count;
    out->render_frames = g_spu_stats.render_frames;
    out->nonzero_frames = g_spu_stats.nonzero_frames;
    out->last_peak = g_spu_stats.last_peak;
    out->peak = g_spu_stats.peak;
    out->cd_frames_queued = g_spu.cd_frame_count;
    out->cd_frames_pushed = g_spu_stats.cd_push_frames;
    out->cd_frames_dropped = g_spu_stats.cd_overflow_frames;
    out->cd_underflow_frames = g_spu_stats.cd_underflow_frames;
}

extern "C" uint32_t spu_ram_peek(uint32_t offset, void* dest, uint32_t length) {
    if (!dest || offset >= SPU_RAM_BYTES) return 0;
    // Cuts the copy at the end of RAM: 16 bytes asked for 4 bytes before the end give 4.
    // Subtracting avoids the wrap that offset + length could have.
    const uint32_t n = length < SPU_RAM_BYTES - offset ? length : SPU_RAM_BYTES - offset;
    // Rendering writes the capture buffers into SPU RAM, so it has to catch up before the copy.
    spu_catch_up();
    std::memcpy(dest, g_spu_ram + offset, n);
    return n;
}

// Hands out the live array without catching up, so capture data may lag behind guest time, unlike
// with spu_ram_peek.
extern "C" uint8_t* spu_get_ram(void) { return g_spu_ram; }
extern "C" uint8_t* spu_get_ram_ptr(void) { return g_spu_ram; }
extern "C" uint32_t spu_get_ram_bytes(void) { return SPU_RAM_BYTES; }
