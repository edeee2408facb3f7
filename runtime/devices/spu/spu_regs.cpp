// SPU register file, transfers into SPU RAM, IRQ 9, key on/off and reset.
#include <cstring>

#include "runtime/core/timing/irq.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu_internal.h"

namespace spu_detail {

uint8_t spu_ram[SPU_RAM_BYTES];
uint16_t spu_regs[256];
SpuVoice voices[k_all_voices];
SweepEnv sweep_voice_env[k_all_voices][2];
SweepEnv sweep_main_env[2];
uint32_t transfer_addr = 0;
uint32_t endx_latch = 0, kon_latch = 0, koff_latch = 0;
uint8_t irq_flag = 0;
uint16_t noise_lfsr = 0;
int32_t noise_timer = 0;
uint32_t capture_pos = 0;
uint32_t key_on_count = 0;
uint64_t render_frames = 0, nonzero_frames = 0;
uint32_t last_peak = 0, peak = 0;
uint64_t s_clock = 0;
bool s_clock_valid = false;
bool s_catching_up = false;

void irq_check(uint32_t address, uint32_t length) {
    if (!(spu_regs[R_SPUCNT] & 0x40) || irq_flag) return;
    const uint32_t target = spu_regs[R_IRQ_ADDR];
    const uint32_t first = address >> 3;
    const uint32_t last = (address + length - 1) >> 3;
    for (uint32_t unit = first; unit <= last; ++unit) {
        if (unit != target) continue;
        irq_flag = 1;
        psx_irq_raise(9, target * 8);
        record_event(5, -1, target * 8);
        return;
    }
}

void key_on(int k) {
    SpuVoice& v = voices[k];
    v.bank = v.next_bank;
    std::memset(&v.decoded, 0, sizeof(SpuVoice) - offsetof(SpuVoice, decoded));
    v.adsr_phase = ADSR_ATTACK;
    v.state = 1;
    v.cur_addr = uint32_t(voice_reg(k, 3) & 0xFFFE) * 8;
    v.repeat_addr = uint32_t(voice_reg(k, 7) & 0xFFFE) * 8;
    v.block_pos = 28;
    key_on_count++;
    if (k < k_guest_voices) endx_latch &= ~(1u << k);
    record_event(1, k, v.cur_addr);
}

void key_off(int k) {
    SpuVoice& v = voices[k];
    record_event(2, k, v.cur_addr);
    v.adsr_phase = ADSR_RELEASE;
    v.env_counter = 0;
}

}  // namespace spu_detail

using namespace spu_detail;

extern "C" void spu_init(void) {
    banks_free();
    std::memset(spu_ram, 0, sizeof spu_ram);
    std::memset(spu_regs, 0, sizeof spu_regs);
    std::memset(voices, 0, sizeof voices);
    std::memset(sweep_voice_env, 0, sizeof sweep_voice_env);
    std::memset(sweep_main_env, 0, sizeof sweep_main_env);
    private_clear();
    private_enabled = 0;
    events_clear();
    transfer_addr = 0;
    endx_latch = kon_latch = koff_latch = 0;
    irq_flag = 0;
    noise_lfsr = 0;
    noise_timer = 0;
    capture_pos = 0;
    key_on_count = 0;
    render_frames = nonzero_frames = 0;
    last_peak = peak = 0;
    rev_cur = 0;
    rev_phase = 0;
    rev_in_hold_l = rev_in_hold_r = 0;
    rev_out_l = rev_out_r = 0;
    spu_cd_audio_reset();
    spu_shadow_reset();
    s_clock = 0;
    s_clock_valid = false;
    s_catching_up = false;
    output_clear();
}

extern "C" uint32_t spu_ctrl_read(void) { return spu_regs[R_SPUCNT]; }

static uint16_t voice_volume_read(int k, int side) {
    return uint16_t(volume_current(voice_reg(k, side), sweep_voice_env[k][side]));
}

extern "C" uint16_t spu_read(uint32_t address) {
    spu_catch_up();
    if (address >= 0x1F801E00u && address < 0x1F801E60u) {
        const uint32_t off = address - 0x1F801E00u;
        return voice_volume_read(int(off >> 2), (off & 2) ? 1 : 0);
    }
    if (address < k_base || address >= 0x1F801E00u) return 0;
    const uint32_t i = reg_index(address);
    const uint16_t stored = spu_regs[i];
    if (i < k_guest_voices * 8) {
        const int k = int(i >> 3);
        switch (i & 7) {
        case 0:
        case 1:
            return (stored & 0x8000) ? uint16_t(sweep_voice_env[k][i & 1].level) : stored;
        case 6:
            return voices[k].env_level;
        default:
            return stored;
        }
    }
    switch (i) {
    case R_MAIN_VOL_L:
    case R_MAIN_VOL_R:
        return (stored & 0x8000) ? uint16_t(sweep_main_env[i - R_MAIN_VOL_L].level) : stored;
    case R_CUR_MAIN_L:
    case R_CUR_MAIN_R: {
        const uint32_t side = i - R_CUR_MAIN_L;
        return uint16_t(volume_current(spu_regs[R_MAIN_VOL_L + side], sweep_main_env[side]));
    }
    case R_ENDX_LO:
        return uint16_t(endx_latch & 0xFFFF);
    case R_ENDX_HI:
        return uint16_t(endx_latch >> 16);
    case R_SPUSTAT: {
        const uint16_t cnt = spu_regs[R_SPUCNT];
        uint16_t s = cnt & 0x3F;
        if (irq_flag) s |= 0x40;
        if (cnt & 0x20) s |= 0x80;
        if (capture_pos & 0x200) s |= 0x800;
        return s;
    }
    default:
        return stored;
    }
}

static void store_ram_halfword(uint32_t address, uint16_t value) {
    if (address + 1 >= SPU_RAM_BYTES) return;
    spu_ram[address] = uint8_t(value);
    spu_ram[address + 1] = uint8_t(value >> 8);
}

extern "C" void spu_write(uint32_t address, uint16_t value) {
    spu_catch_up();
    if (address < k_base || address >= 0x1F801E00u) return;
    audio_trace_event(1, address, value);
    const uint32_t i = reg_index(address);
    spu_regs[i] = value;
    if (i < k_guest_voices * 8) {
        const int k = int(i >> 3);
        switch (i & 7) {
        case 0:
        case 1:
            volume_written(value, sweep_voice_env[k][i & 1]);
            break;
        case 7:
            voices[k].repeat_addr = (uint32_t(value) * 8) & 0x7FFF0;
            break;
        default:
            break;
        }
        return;
    }
    switch (i) {
    case R_MAIN_VOL_L:
    case R_MAIN_VOL_R:
        volume_written(value, sweep_main_env[i - R_MAIN_VOL_L]);
        break;
    case R_KON_LO:
    case R_KON_HI: {
        const bool hi = i == R_KON_HI;
        const uint32_t bits = hi ? (uint32_t(value) & 0xFF) << 16 : value;
        kon_latch = hi ? (kon_latch & 0xFFFF) | bits : (kon_latch & 0xFF0000) | bits;
        for (int k = 0; k < k_guest_voices; ++k)
            if (bits & (1u << k)) key_on(k);
        break;
    }
    case R_KOFF_LO:
    case R_KOFF_HI: {
        const bool hi = i == R_KOFF_HI;
        const uint32_t bits = hi ? (uint32_t(value) & 0xFF) << 16 : value;
        koff_latch = hi ? (koff_latch & 0xFFFF) | bits : (koff_latch & 0xFF0000) | bits;
        for (int k = 0; k < k_guest_voices; ++k)
            if ((bits & (1u << k)) && voices[k].state) key_off(k);
        break;
    }
    case R_REV_BASE:
        rev_cur = uint32_t(value) * 8;
        break;
    case R_IRQ_ADDR:
        if ((spu_regs[R_SPUCNT] & 0x40) && !irq_flag &&
            ((transfer_addr >> 3) == value || (((transfer_addr + 1) & k_ram_mask) >> 3) == value))
            irq_check(uint32_t(value) * 8, 1);
        break;
    case R_XFER_ADDR:
        transfer_addr = uint32_t(value) * 8;
        if (spu_regs[R_IRQ_ADDR] == value) irq_check(transfer_addr, 1);
        break;
    case R_XFER_FIFO:
        irq_check(transfer_addr, 2);
        store_ram_halfword(transfer_addr, value);
        transfer_addr = (transfer_addr + 2) & k_ram_mask;
        break;
    case R_SPUCNT:
        if (!(value & 0x40))
            irq_flag = 0;
        else
            irq_check(transfer_addr, 2);
        break;
    default:
        break;
    }
}

extern "C" void spu_dma_write(uint32_t word) {
    spu_catch_up();
    irq_check(transfer_addr, 4);
    if (transfer_addr + 3 < SPU_RAM_BYTES) {
        for (int b = 0; b < 4; ++b) spu_ram[transfer_addr + b] = uint8_t(word >> (8 * b));
    }
    transfer_addr = (transfer_addr + 4) & k_ram_mask;
}

extern "C" uint32_t spu_dma_read(void) {
    spu_catch_up();
    irq_check(transfer_addr, 4);
    uint32_t word = 0;
    if (transfer_addr + 3 < SPU_RAM_BYTES) {
        for (int b = 0; b < 4; ++b) word |= uint32_t(spu_ram[transfer_addr + b]) << (8 * b);
    }
    transfer_addr = (transfer_addr + 4) & k_ram_mask;
    return word;
}

extern "C" int spu_dma_ready(void) { return 1; }
