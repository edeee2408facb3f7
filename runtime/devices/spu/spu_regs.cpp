// SPU register file, transfers into SPU RAM, IRQ 9, key on/off and reset.
#include <cstring>

#include "runtime/core/timing/irq.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu_internal.h"
#include "runtime/machine/power_on.h"

namespace Kelvane {

// Serves guest register accesses and RAM transfers for the sound unit, and defines the global
// state that the mixing, reverb, shadow and snapshot code share. A write first catches the unit
// up, then stores the raw value in g_spu.regs and only then acts on it, so spu_irq_check and
// spu_key_on already see the new value. Reads rebuild levels, latches and status from live state
// instead of the stored halfword. FIFO and DMA transfers share transfer_addr, which is checked
// against the IRQ address before it advances.
SpuState g_spu;
SpuStats g_spu_stats;
uint8_t g_spu_ram[SPU_RAM_BYTES];

// Compares in 8-byte units, the scale of the IRQ address register: with target 0x200, a 4-byte
// access at 0xFFE spans units 0x1FF and 0x200 and hits. While irq_flag is set nothing more is
// raised. The length must be at least 1.
void spu_irq_check(uint32_t address, uint32_t length) {
    if (!(g_spu.regs[SPU_R_SPUCNT] & 0x40) || g_spu.irq_flag) return;
    const uint32_t target = g_spu.regs[SPU_R_IRQ_ADDR];
    const uint32_t first = address >> 3;
    const uint32_t last = (address + length - 1) >> 3;
    for (uint32_t unit = first; unit <= last; ++unit) {
        if (unit != target) continue;
        g_spu.irq_flag = 1;
        psx_irq_raise(9, target * 8);
        spu_record_event(SPU_EV_IRQ, -1, target * 8);
        return;
    }
}

void spu_key_on(int k) {
    SpuVoice& v = g_spu.voices[k];
    v.bank = v.next_bank;
    // Zeroes SpuVoice from decoded to its end, so a field's place in the struct decides whether a
    // key-on keeps it. The start values have to be set after this.
    std::memset(&v.decoded, 0, sizeof(SpuVoice) - offsetof(SpuVoice, decoded));
    v.adsr_phase = SPU_ADSR_ATTACK;
    v.state = 1;
    // Clearing the low bit before scaling gives a 16-byte boundary: 0x1235 becomes 0x1234 * 8 =
    // 0x91A0.
    v.cur_addr = uint32_t(spu_voice_reg(k, 3) & 0xFFFE) * 8;
    v.repeat_addr = uint32_t(spu_voice_reg(k, 7) & 0xFFFE) * 8;
    // One past the last sample index, 27, so the voice starts with no current sample in its block.
    v.block_pos = 28;
    g_spu.key_on_count++;
    if (k < k_spu_guest_voices) g_spu.endx_latch &= ~(1u << k);
    spu_record_event(SPU_EV_KEYON, k, v.cur_addr);
}

void spu_key_off(int k) {
    SpuVoice& v = g_spu.voices[k];
    spu_record_event(SPU_EV_KEYOFF, k, v.cur_addr);
    // env_level is left alone, so the release starts from wherever the envelope stands.
    v.adsr_phase = SPU_ADSR_RELEASE;
    v.env_counter = 0;
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" void spu_power_on_reset(void) {
    spu_banks_free();
    spu_events_clear();
    power_on_note_clear(POWER_ON_TABLE_SPU_RAM);
    std::memset(g_spu_ram, 0, sizeof g_spu_ram);
    spu_cd_ring_clear();
    g_spu = {};
    g_spu_stats = {};
    g_spu_cd_restored = 0;
    spu_shadow_reset();
}

extern "C" void spu_init(void) {
    // Frames dropped by the output ring are counted across restarts.
    const uint64_t out_drops = g_spu_stats.out_drops;
    spu_power_on_reset();
    g_spu_stats.out_drops = out_drops;
}

extern "C" uint32_t spu_ctrl_read(void) { return g_spu.regs[SPU_R_SPUCNT]; }

static uint16_t voice_volume_read(int k, int side) {
    return uint16_t(spu_volume_current(spu_voice_reg(k, side), g_spu.sweep_voice_env[k][side]));
}

extern "C" uint16_t spu_read(uint32_t address) {
    spu_catch_up();
    return spu_peek(address);
}

// Looks up without catching up, so it shows the state as of the last catch-up; spu_read does the
// same lookup after one.
extern "C" uint16_t spu_peek(uint32_t address) {
    if (address == 0x1F801DA8u) return 0;  // the transfer FIFO: nothing to read back
    if (address >= 0x1F801E00u && address < 0x1F801E60u) {
        // Four bytes per voice, left then right: 0x1F801E0E gives offset 14, which is voice 3,
        // right side.
        const uint32_t off = address - 0x1F801E00u;
        return voice_volume_read(int(off >> 2), (off & 2) ? 1 : 0);
    }
    if (address < k_spu_base || address >= 0x1F801E00u) return 0;
    const uint32_t i = spu_reg_index(address);
    const uint16_t stored = g_spu.regs[i];
    if (i < k_spu_guest_voices * 8) {
        const int k = int(i >> 3);
        switch (i & 7) {
        case 0:
        case 1:
            return (stored & 0x8000) ? uint16_t(g_spu.sweep_voice_env[k][i & 1].level) : stored;
        case 6:
            return g_spu.voices[k].env_level;
        default:
            return stored;
        }
    }
    switch (i) {
    case SPU_R_MAIN_VOL_L:
    case SPU_R_MAIN_VOL_R:
        return (stored & 0x8000) ? uint16_t(g_spu.sweep_main_env[i - SPU_R_MAIN_VOL_L].level) : stored;
    case SPU_R_CUR_MAIN_L:
    case SPU_R_CUR_MAIN_R: {
        const uint32_t side = i - SPU_R_CUR_MAIN_L;
        return uint16_t(spu_volume_current(g_spu.regs[SPU_R_MAIN_VOL_L + side], g_spu.sweep_main_env[side]));
    }
    case SPU_R_ENDX_LO:
        return uint16_t(g_spu.endx_latch & 0xFFFF);
    case SPU_R_ENDX_HI:
        return uint16_t(g_spu.endx_latch >> 16);
    case SPU_R_SPUSTAT: {
        const uint16_t cnt = g_spu.regs[SPU_R_SPUCNT];
        // With control 0x0061, the IRQ flag set and capture_pos at 0x200, the result is 0x21 |
        // 0x40 | 0x80 | 0x800 = 0x8E1.
        uint16_t s = cnt & 0x3F;
        if (g_spu.irq_flag) s |= 0x40;
        if (cnt & 0x20) s |= 0x80;
        if (g_spu.capture_pos & 0x200) s |= 0x800;
        return s;
    }
    default:
        return stored;
    }
}

static void store_ram_halfword(uint32_t address, uint16_t value) {
    if (address + 1 >= SPU_RAM_BYTES) return;
    g_spu_ram[address] = uint8_t(value);
    g_spu_ram[address + 1] = uint8_t(value >> 8);
}

extern "C" void spu_write(uint32_t address, uint16_t value) {
    spu_catch_up();
    if (address < k_spu_base || address >= 0x1F801E00u) return;
    audio_trace_event(AUDIO_EV_REG, address, value);
    const uint32_t i = spu_reg_index(address);
    g_spu.regs[i] = value;
    if (i < k_spu_guest_voices * 8) {
        const int k = int(i >> 3);
        switch (i & 7) {
        case 0:
        case 1:
            spu_volume_written(value, g_spu.sweep_voice_env[k][i & 1]);
            break;
        case 7:
            // Changes the voice's repeat address at once; a later key-on loads it from register 7
            // again.
            g_spu.voices[k].repeat_addr = (uint32_t(value) * 8) & 0x7FFF0;
            break;
        default:
            break;
        }
        return;
    }
    switch (i) {
    case SPU_R_MAIN_VOL_L:
    case SPU_R_MAIN_VOL_R:
        spu_volume_written(value, g_spu.sweep_main_env[i - SPU_R_MAIN_VOL_L]);
        break;
    case SPU_R_KON_LO:
    case SPU_R_KON_HI: {
        const bool hi = i == SPU_R_KON_HI;
        const uint32_t bits = hi ? (uint32_t(value) & 0xFF) << 16 : value;
        // The latch merges both halves, but the loop below tests only bits: writing 3 to the high
        // half keys voices 16 and 17 without restarting any low voice.
        g_spu.kon_latch = hi ? (g_spu.kon_latch & 0xFFFF) | bits : (g_spu.kon_latch & 0xFF0000) | bits;
        for (int k = 0; k < k_spu_guest_voices; ++k)
            if (bits & (1u << k)) spu_key_on(k);
        break;
    }
    case SPU_R_KOFF_LO:
    case SPU_R_KOFF_HI: {
        const bool hi = i == SPU_R_KOFF_HI;
        const uint32_t bits = hi ? (uint32_t(value) & 0xFF) << 16 : value;
        g_spu.koff_latch = hi ? (g_spu.koff_latch & 0xFFFF) | bits : (g_spu.koff_latch & 0xFF0000) | bits;
        for (int k = 0; k < k_spu_guest_voices; ++k)
            if ((bits & (1u << k)) && g_spu.voices[k].state) spu_key_off(k);
        break;
    }
    case SPU_R_REV_BASE:
        g_spu.rev_cur = uint32_t(value) * 8;
        break;
    case SPU_R_IRQ_ADDR:
        // The new address may match where the transfer pointer already stands, so it is tested
        // here and not only when the pointer moves.
        if ((g_spu.regs[SPU_R_SPUCNT] & 0x40) && !g_spu.irq_flag &&
            ((g_spu.transfer_addr >> 3) == value || (((g_spu.transfer_addr + 1) & k_spu_ram_mask) >> 3) == value))
            spu_irq_check(uint32_t(value) * 8, 1);
        break;
    case SPU_R_XFER_ADDR:
        g_spu.transfer_addr = uint32_t(value) * 8;
        if (g_spu.regs[SPU_R_IRQ_ADDR] == value) spu_irq_check(g_spu.transfer_addr, 1);
        break;
    case SPU_R_XFER_FIFO:
        spu_irq_check(g_spu.transfer_addr, 2);
        store_ram_halfword(g_spu.transfer_addr, value);
        g_spu.transfer_addr = (g_spu.transfer_addr + 2) & k_spu_ram_mask;
        break;
    case SPU_R_SPUCNT:
        // Clearing bit 6 acknowledges the interrupt. Otherwise the transfer address is tested
        // again, since the enable may just have come on.
        if (!(value & 0x40))
            g_spu.irq_flag = 0;
        else
            spu_irq_check(g_spu.transfer_addr, 2);
        break;
    default:
        break;
    }
}

extern "C" void spu_dma_write(uint32_t word) {
    spu_catch_up();
    spu_irq_check(g_spu.transfer_addr, 4);
    if (g_spu.transfer_addr + 3 < SPU_RAM_BYTES) {
        for (int b = 0; b < 4; ++b) g_spu_ram[g_spu.transfer_addr + b] = uint8_t(word >> (8 * b));
    }
    g_spu.transfer_addr = (g_spu.transfer_addr + 4) & k_spu_ram_mask;
}

// Joins the bytes low first, as spu_dma_write splits them. A word that would run past the end of
// RAM reads as 0, and the address still advances.
extern "C" uint32_t spu_dma_read(void) {
    spu_catch_up();
    spu_irq_check(g_spu.transfer_addr, 4);
    uint32_t word = 0;
    if (g_spu.transfer_addr + 3 < SPU_RAM_BYTES) {
        for (int b = 0; b < 4; ++b) word |= uint32_t(g_spu_ram[g_spu.transfer_addr + b]) << (8 * b);
    }
    g_spu.transfer_addr = (g_spu.transfer_addr + 4) & k_spu_ram_mask;
    return word;
}

extern "C" int spu_dma_ready(void) { return 1; }
