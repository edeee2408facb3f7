// SPU state shared between the spu_*.cpp files (not an interface).
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/devices/spu/spu.h"

namespace Kelvane {

constexpr uint32_t k_spu_base = 0x1F801C00u;
constexpr uint32_t k_spu_ram_mask = 0x7FFFFu;
constexpr int k_spu_guest_voices = 24;
constexpr int k_spu_all_voices = 48;
constexpr int k_spu_cycles_per_frame = 768;
constexpr int k_spu_block_frames = 2048;
constexpr uint32_t k_spu_cd_ring_frames = 352800;
constexpr uint32_t k_spu_out_ring_frames = 0x4000;
constexpr int k_spu_bank_count = 32;

// Register indexes into spu_regs (halfwords from 0x1F801C00).
constexpr uint32_t spu_reg_index(uint32_t address) { return (address - k_spu_base) >> 1; }
enum : uint32_t {
    SPU_R_MAIN_VOL_L = 0x180 >> 1,
    SPU_R_MAIN_VOL_R = 0x182 >> 1,
    SPU_R_REV_OUT_L = 0x184 >> 1,
    SPU_R_REV_OUT_R = 0x186 >> 1,
    SPU_R_KON_LO = 0x188 >> 1,
    SPU_R_KON_HI = 0x18A >> 1,
    SPU_R_KOFF_LO = 0x18C >> 1,
    SPU_R_KOFF_HI = 0x18E >> 1,
    SPU_R_PMON_LO = 0x190 >> 1,
    SPU_R_NON_LO = 0x194 >> 1,
    SPU_R_EON_LO = 0x198 >> 1,
    SPU_R_ENDX_LO = 0x19C >> 1,
    SPU_R_ENDX_HI = 0x19E >> 1,
    SPU_R_REV_BASE = 0x1A2 >> 1,
    SPU_R_IRQ_ADDR = 0x1A4 >> 1,
    SPU_R_XFER_ADDR = 0x1A6 >> 1,
    SPU_R_XFER_FIFO = 0x1A8 >> 1,
    SPU_R_SPUCNT = 0x1AA >> 1,
    SPU_R_XFER_CTRL = 0x1AC >> 1,
    SPU_R_SPUSTAT = 0x1AE >> 1,
    SPU_R_CD_VOL_L = 0x1B0 >> 1,
    SPU_R_CD_VOL_R = 0x1B2 >> 1,
    SPU_R_CUR_MAIN_L = 0x1B8 >> 1,
    SPU_R_CUR_MAIN_R = 0x1BA >> 1,
    SPU_R_REVERB_FIRST = 0x1C0 >> 1,
};

struct SpuVoice {
    uint32_t state;  // 0 off, nonzero keyed on
    uint32_t cur_addr;
    uint32_t repeat_addr;
    uint32_t bank;       // 0 SPU RAM, 1-31 sample bank
    uint32_t next_bank;  // taken over at the next key-on
    int16_t decoded[28];
    int16_t tail[3];
    int32_t block_pos;  // 0-27; 28 = a new block is due
    uint32_t pitch_counter;
    int16_t hist_new, hist_old;
    uint8_t block_flags;
    uint16_t env_level;
    uint32_t env_counter;
    uint8_t adsr_phase;  // 0 attack, 1 decay, 2 sustain, 3 release
};

struct SpuSweepEnv {
    int16_t level;  // negated while the register's phase bit is set
    uint32_t counter;
};

struct SpuSampleBank {
    uint8_t* data;
    uint32_t length;
};

enum { SPU_ADSR_ATTACK = 0, SPU_ADSR_DECAY = 1, SPU_ADSR_SUSTAIN = 2, SPU_ADSR_RELEASE = 3 };

// Everything the SPU is, apart from its RAM and the two sample rings.
struct SpuState {
    uint16_t regs[256];  // last value written to each register
    SpuVoice voices[k_spu_all_voices];
    SpuSweepEnv sweep_voice_env[k_spu_all_voices][2];
    SpuSweepEnv sweep_main_env[2];
    uint32_t transfer_addr;
    uint32_t endx_latch, kon_latch, koff_latch;
    uint8_t irq_flag;
    uint16_t noise_lfsr;
    int32_t noise_timer;
    uint32_t capture_pos;
    uint32_t key_on_count;
    // Reverb and its half-rate scheme.
    uint32_t rev_cur;
    uint8_t rev_phase;
    int32_t rev_in_hold_l, rev_in_hold_r;
    int32_t rev_out_l, rev_out_r;
    // Private voices (voices 24-47).
    uint16_t private_regs[k_spu_guest_voices][8];
    uint8_t private_modes[k_spu_guest_voices];
    uint32_t private_enabled;
    // Guest cycle up to which frames are rendered.
    uint64_t clock;
    bool clock_valid;
    bool catching_up;
    // CD audio ring positions.
    uint32_t cd_read_pos, cd_write_pos, cd_frame_count;
    // Output ring positions.
    uint32_t out_head;   // oldest frame
    uint32_t out_count;  // frames queued
};

struct SpuStats {
    uint64_t render_frames, nonzero_frames;
    uint32_t last_peak, peak;
    uint64_t cd_push_frames, cd_overflow_frames, cd_underflow_frames;
    uint64_t out_drops;  // survives spu_init
    uint32_t event_idx;
    uint64_t event_seq;
};

extern SpuState g_spu;
extern SpuStats g_spu_stats;
extern uint8_t g_spu_ram[SPU_RAM_BYTES];
extern SpuSampleBank g_spu_sample_banks[k_spu_bank_count];

// ---- helpers shared between files ----
inline uint16_t spu_reg(uint32_t index) { return g_spu.regs[index & 0xFF]; }
inline uint32_t spu_reg_pair(uint32_t lo_index) { return uint32_t(g_spu.regs[lo_index]) | (uint32_t(g_spu.regs[lo_index + 1]) << 16); }
// Register halfword `offset` (0-7) of voice k: guest voices from spu_regs, private ones from private_regs.
inline uint16_t spu_voice_reg(int k, int offset) {
    return k < k_spu_guest_voices ? g_spu.regs[k * 8 + offset] : g_spu.private_regs[k - k_spu_guest_voices][offset];
}
inline int16_t spu_clamp16(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// IRQ 9 check over `length` bytes at SPU RAM byte `address`.
void spu_irq_check(uint32_t address, uint32_t length);
// Current volume of a register: the sweep level when it sweeps, else register x 2.
int16_t spu_volume_current(uint16_t reg_value, const SpuSweepEnv& env);
// A volume register write: stores register x 2 as the level unless it sweeps; clears the counter.
void spu_volume_written(uint16_t value, SpuSweepEnv& env);
void spu_sweep_env_step(uint16_t reg_value, SpuSweepEnv& env);
void spu_adsr_step(SpuVoice& v, uint16_t adsr1, uint16_t adsr2);
// One frame of voice k: fetches blocks, steps the envelope and pitch; returns the enveloped sample.
int32_t spu_voice_process(int k, uint32_t non_bits);
void spu_key_on(int k);
void spu_key_off(int k);
void spu_reverb_step(int32_t input_left, int32_t input_right, bool write_enable);
// Takes the oldest CD frame; false when the ring is empty.
bool spu_cd_take_frame(int16_t* left, int16_t* right);
void spu_output_append(const int16_t* block, int frames);
void spu_output_clear(void);
void spu_run_output_hooks(int16_t* block, int frames, bool gated);
bool spu_output_gate_closed(void);
void spu_record_event(uint8_t kind, int voice, uint32_t address);
void spu_events_clear(void);
void spu_banks_free(void);
void spu_cd_ring_clear(void);

}  // namespace Kelvane
