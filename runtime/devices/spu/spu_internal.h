// SPU state shared between the spu_*.cpp files (not an interface).
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/devices/spu/spu.h"

namespace spu_detail {

constexpr uint32_t k_base = 0x1F801C00u;
constexpr uint32_t k_ram_mask = 0x7FFFFu;
constexpr int k_guest_voices = 24;
constexpr int k_all_voices = 48;
constexpr int k_cycles_per_frame = 768;
constexpr int k_block_frames = 2048;
constexpr uint32_t k_cd_ring_frames = 352800;
constexpr uint32_t k_out_ring_frames = 0x4000;
constexpr int k_bank_count = 32;

// Register indexes into spu_regs (halfwords from 0x1F801C00).
constexpr uint32_t reg_index(uint32_t address) { return (address - k_base) >> 1; }
enum : uint32_t {
    R_MAIN_VOL_L = 0x180 >> 1,
    R_MAIN_VOL_R = 0x182 >> 1,
    R_REV_OUT_L = 0x184 >> 1,
    R_REV_OUT_R = 0x186 >> 1,
    R_KON_LO = 0x188 >> 1,
    R_KON_HI = 0x18A >> 1,
    R_KOFF_LO = 0x18C >> 1,
    R_KOFF_HI = 0x18E >> 1,
    R_PMON_LO = 0x190 >> 1,
    R_NON_LO = 0x194 >> 1,
    R_EON_LO = 0x198 >> 1,
    R_ENDX_LO = 0x19C >> 1,
    R_ENDX_HI = 0x19E >> 1,
    R_REV_BASE = 0x1A2 >> 1,
    R_IRQ_ADDR = 0x1A4 >> 1,
    R_XFER_ADDR = 0x1A6 >> 1,
    R_XFER_FIFO = 0x1A8 >> 1,
    R_SPUCNT = 0x1AA >> 1,
    R_XFER_CTRL = 0x1AC >> 1,
    R_SPUSTAT = 0x1AE >> 1,
    R_CD_VOL_L = 0x1B0 >> 1,
    R_CD_VOL_R = 0x1B2 >> 1,
    R_CUR_MAIN_L = 0x1B8 >> 1,
    R_CUR_MAIN_R = 0x1BA >> 1,
    R_REVERB_FIRST = 0x1C0 >> 1,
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

struct SweepEnv {
    int16_t level;  // negated while the register's phase bit is set
    uint32_t counter;
};

struct SampleBank {
    uint8_t* data;
    uint32_t length;
};

enum { ADSR_ATTACK = 0, ADSR_DECAY = 1, ADSR_SUSTAIN = 2, ADSR_RELEASE = 3 };

// ---- module state ----
extern uint8_t spu_ram[SPU_RAM_BYTES];
extern uint16_t spu_regs[256];
extern SpuVoice voices[k_all_voices];
extern SweepEnv sweep_voice_env[k_all_voices][2];
extern SweepEnv sweep_main_env[2];
extern uint32_t transfer_addr;
extern uint32_t endx_latch, kon_latch, koff_latch;
extern uint8_t irq_flag;
extern uint16_t noise_lfsr;
extern int32_t noise_timer;
extern uint32_t capture_pos;
extern uint32_t key_on_count;
extern uint64_t render_frames, nonzero_frames;
extern uint32_t last_peak, peak;
extern uint64_t s_clock;
extern bool s_clock_valid;
extern bool s_catching_up;

// Reverb and its half-rate scheme.
extern uint32_t rev_cur;
extern uint8_t rev_phase;
extern int32_t rev_in_hold_l, rev_in_hold_r;
extern int32_t rev_out_l, rev_out_r;

// CD audio ring.
extern int16_t cd_ring[k_cd_ring_frames * 2];
extern uint32_t cd_read_pos, cd_write_pos, cd_frame_count;
extern uint64_t cd_push_frames, cd_overflow_frames, cd_underflow_frames;

// Private voices and banks.
extern SampleBank sample_banks[k_bank_count];
extern uint16_t private_regs[k_guest_voices][8];
extern uint8_t private_modes[k_guest_voices];
extern uint32_t private_enabled;

// ---- helpers shared between files ----
inline uint16_t reg(uint32_t index) { return spu_regs[index & 0xFF]; }
inline uint32_t reg_pair(uint32_t lo_index) { return uint32_t(spu_regs[lo_index]) | (uint32_t(spu_regs[lo_index + 1]) << 16); }
// Register halfword `offset` (0-7) of voice k: guest voices from spu_regs, private ones from private_regs.
inline uint16_t voice_reg(int k, int offset) {
    return k < k_guest_voices ? spu_regs[k * 8 + offset] : private_regs[k - k_guest_voices][offset];
}
inline int16_t clamp16(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// IRQ 9 check over `length` bytes at SPU RAM byte `address`.
void irq_check(uint32_t address, uint32_t length);
// Current volume of a register: the sweep level when it sweeps, else register x 2.
int16_t volume_current(uint16_t reg_value, const SweepEnv& env);
// A volume register write: stores register x 2 as the level unless it sweeps; clears the counter.
void volume_written(uint16_t value, SweepEnv& env);
void sweep_env_step(uint16_t reg_value, SweepEnv& env);
void adsr_step(SpuVoice& v, uint16_t adsr1, uint16_t adsr2);
// One frame of voice k: fetches blocks, steps the envelope and pitch; returns the enveloped sample.
int32_t voice_process(int k, uint32_t non_bits);
void key_on(int k);
void key_off(int k);
void reverb_step(int32_t input_left, int32_t input_right, bool write_enable);
// Takes the oldest CD frame; false when the ring is empty.
bool cd_take_frame(int16_t* left, int16_t* right);
void output_append(const int16_t* block, int frames);
void output_clear(void);
void run_output_hooks(int16_t* block, int frames, bool gated);
bool output_gate_closed(void);
void record_event(uint8_t kind, int voice, uint32_t address);
void events_clear(void);
void banks_free(void);
void private_clear(void);

}  // namespace spu_detail
