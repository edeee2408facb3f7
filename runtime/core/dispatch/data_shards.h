// Data shards: recorded reads and writes of pure guest functions.
#pragma once
#include <cstddef>
#include <cstdint>

struct CPUState;

// One recorded call. Ranges are in the shard index space: RAM bytes by
// physical address below 0x800000, the scratchpad at 0x800000-0x8003FF.
struct DsShard {
    uint32_t key;
    uint32_t args[4];  // r4-r7 at entry
    uint32_t read_crc;
    uint32_t nread, nwrite;
    uint32_t* read_ranges;   // start, length pairs
    uint8_t* read_bytes;
    uint32_t read_len;
    uint32_t* write_ranges;
    uint8_t* write_bytes;
    uint32_t write_len;
    uint32_t regs[19];  // r1-r15, r24, r25, hi, lo
    uint64_t cycles;
    uint64_t replays;
    DsShard* next;
};

extern "C" {
extern int g_ds_recording;  // non-zero while a call is being recorded
void ds_note_read(uint32_t address, uint32_t length);
void ds_note_write(uint32_t address, uint32_t length);
void ds_note_mmio(void);
void ds_note_dma_write(void);
void ds_note_thread_switch(void);

void ds_init(const char* base_dir, const char* game);
void ds_set_enabled(int flag);
uint32_t ds_stats_json(char* buf, uint32_t size);
int psx_datashard_enter(CPUState* cpu, uint32_t key);
void psx_datashard_ret(CPUState* cpu);
void ds_apply(CPUState* cpu, const DsShard* shard);

// Parses a shard file image. Every count, length and range is checked against
// RAM and the scratchpad; a bad image gives null and a reason in *why.
DsShard* ds_parse_file(const uint8_t* data, size_t size, uint32_t key, const char** why);
void ds_free_shard(DsShard* shard);
// Serialises a shard; returns the byte count (0 when out is too small).
size_t ds_serialise(const DsShard* shard, uint8_t* out, size_t capacity);
size_t ds_file_bytes(const DsShard* shard);
// Shards in memory, files and statistics dropped; maps and directory stay.
void ds_power_on_reset(void);
}
