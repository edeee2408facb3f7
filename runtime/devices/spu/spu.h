// Sound processing unit: registers, voices, mixer, reverb, CD audio input,
// output ring, private voices and sample banks, machine-state sections.
//
// The mixer is lazy: every entry point that reads or changes SPU state first
// renders the frames due up to the current guest cycle (one per 768 cycles).
#pragma once
#include <cstdint>

extern "C" {

// ---- registers and transfers (the bus and DMA channel 4) ----
uint32_t spu_ctrl_read(void);  // SPUCNT as stored
// 16 bits at a time.
uint16_t spu_read(uint32_t address);
// The register as a read would answer it, without catching the SPU up (the
// value as of its last step); the data port reads as 0.
uint16_t spu_peek(uint32_t address);
void spu_write(uint32_t address, uint16_t value);
void spu_dma_write(uint32_t word);
uint32_t spu_dma_read(void);
int spu_dma_ready(void);  // always 1

// ---- lifecycle and mixing ----
void spu_init(void);
// Every register, voice, ring, bank and counter back to power-on (the output
// gate and PCM overlay hooks stay installed).
void spu_power_on_reset(void);
void spu_catch_up(void);

// ---- CD audio input (the CD-ROM drive pushes interleaved L,R frames) ----
void spu_cd_audio_push(const int16_t* frames, int n);
void spu_cd_audio_reset(void);

// ---- output ring (the host audio output drains it) ----
typedef int (*SpuOutputGate)(void);                         // nonzero: keep frames out of the ring
typedef void (*SpuPcmOverlay)(int16_t* frames, int count);  // may change a mixed block in place
int32_t spu_output_available(void);
int32_t spu_output_pop(int16_t* dest, int32_t n);
void spu_output_drop(int32_t n);
void spu_output_flush(void);
uint64_t spu_output_overflow_drops(void);
void spu_set_output_gate(SpuOutputGate gate);
void spu_set_pcm_overlay(SpuPcmOverlay overlay);

// ---- sample banks and private voices (mods) ----
// Each returns 1 on success, 0 for bad arguments (nothing changed).
int spu_register_sample_bank(uint32_t index, const void* data, uint32_t length);
int spu_bind_next_voice_bank(uint32_t voice, uint32_t bank);
// registers: 8 halfwords laid out like a guest voice's (+0 ... +0xE).
int spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t* registers, uint32_t mode);
void spu_private_voice_stop(uint32_t mask);
int spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right);
uint32_t spu_private_voice_active(void);

// ---- machine-state sections ----
uint32_t spu_snapshot_bytes(void);
int spu_snapshot_len_ok(uint32_t length);
// The largest section any accepted form has (private voices and the frame clock).
uint32_t spu_snapshot_max_bytes(void);
void spu_snapshot_write(uint8_t* buffer);
// A section of a wrong length or with out-of-range values is refused whole
// (result 0) and leaves the SPU as it was.
int spu_snapshot_read(const uint8_t* buffer, uint32_t length);
uint32_t spu_cd_snapshot_bytes(void);
// The section of a full CD-audio ring.
uint32_t spu_cd_snapshot_max_bytes(void);
void spu_cd_snapshot_write(uint8_t* buffer);
int spu_cd_snapshot_read(const uint8_t* buffer, uint32_t length);
// CRC-32 of the registers, the 24 guest voices and the rest of the section.
void spu_snapshot_part_digests(uint32_t out[3]);
extern uint32_t g_spu_cd_restored;

// ---- debug accessors ----
#pragma pack(push, 1)
struct SpuVoiceState {
    uint32_t state;
    uint16_t vol_left, vol_right, pitch, start, adsr1, adsr2, repeat;
    uint16_t zero0;
    uint32_t cur_addr;
    uint32_t repeat_addr;
    uint8_t block_flags;
    uint8_t block_pos;
    uint16_t pitch_counter_lo;
    uint16_t env_level;
    uint8_t adsr_phase;
    uint8_t zero1;
    int16_t cur_vol_left, cur_vol_right;
};
struct SpuGlobalState {
    uint16_t spucnt;
    uint16_t main_vol_left, main_vol_right;
    uint16_t zero0;
    uint32_t kon_latch, koff_latch;
    uint32_t pmon, non, eon;
    uint32_t endx;
    uint32_t active_mask;
    uint16_t irq_flag;
    uint16_t reverb_enable;
    uint32_t irq_addr;
    uint32_t reverb_base;
    uint32_t reverb_cur;
    uint32_t capture_pos;
    uint16_t noise_lfsr;
    uint16_t zero1;
    uint32_t sweep_left_mask, sweep_right_mask;
    uint32_t main_sweep_bits;
};
struct SpuDebugInfo {
    uint32_t spucnt;
    uint32_t active_mask;
    int16_t main_vol_left_half, main_vol_right_half;
    int16_t cd_vol_left, cd_vol_right;
    uint32_t key_on_count;
    uint32_t zero0;
    uint64_t render_frames;
    uint64_t nonzero_frames;
    uint32_t last_peak;
    uint32_t peak;
    uint32_t cd_frames_queued;
    uint32_t zero1;
    uint64_t cd_frames_pushed;
    uint64_t cd_frames_dropped;
    uint64_t cd_underflow_frames;
};
struct SpuEvent {
    uint64_t seq;
    uint32_t frame;
    uint8_t kind;   // a SpuEventKind
    uint8_t voice;  // 0xFF for none
    uint16_t pitch;
    uint32_t address;
    uint16_t adsr1, adsr2;
    uint16_t vol_left, vol_right;
    uint32_t zero;
};
#pragma pack(pop)
static_assert(sizeof(SpuVoiceState) == 40);
static_assert(sizeof(SpuGlobalState) == 72);
static_assert(sizeof(SpuDebugInfo) == 80);
static_assert(sizeof(SpuEvent) == 32);

// Kinds of the SPU event ring; the debugger prints them by the names after SPU_EV_.
enum SpuEventKind : uint8_t {
    SPU_EV_KEYON = 1,
    SPU_EV_KEYOFF = 2,
    SPU_EV_END_STOP = 3,  // a voice reaches an end without repeat
    SPU_EV_END_LOOP = 4,  // a voice reaches an end with repeat
    SPU_EV_IRQ = 5,       // the SPU raises IRQ 9
};

enum { SPU_EVENT_RING = 1048576, SPU_RAM_BYTES = 0x80000 };

void spu_get_voice_state(uint32_t voice, SpuVoiceState* out);
void spu_get_global_state(SpuGlobalState* out);
void spu_debug_info(SpuDebugInfo* out);
uint32_t spu_ram_peek(uint32_t offset, void* dest, uint32_t length);
uint64_t spu_event_total(void);
uint32_t spu_event_get(SpuEvent* dest, uint32_t n);
void spu_event_reset(void);
uint8_t* spu_get_ram(void);
uint8_t* spu_get_ram_ptr(void);
uint32_t spu_get_ram_bytes(void);

// The 4-point interpolation table measured from the hardware.
extern const int16_t spu_gauss_table[512];

// ---- float shadow mixer (optional enhancement fed by the console mix) ----
void spu_shadow_set_enabled(int flag);
int spu_shadow_enabled(void);
void spu_shadow_reset(void);
void spu_shadow_process(int16_t* block, int frames);
}
