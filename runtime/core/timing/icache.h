// Instruction cache model: 4 KiB direct-mapped, 16-byte lines.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// One tag-valid word per cached instruction word, index (address & 0xFFC) / 4.
// Valid: the instruction's address; tagged but invalid: address | 2; reset: 1.
extern uint32_t g_psx_icache_tv[1024];
extern int g_psx_icache_active;
// Moves on whenever any tag may have changed: a tag check made at one value
// still holds while it stays the same.
extern uint32_t g_psx_icache_gen;

void psx_icache_reset(void);
// Tags reset, the PSX_ICACHE switch applied and any shadow recording or replay dropped.
void psx_icache_power_on_reset(void);
int psx_icache_enabled(void);
// Contract entry: a hit is one compare; a miss goes to psx_icache_fetch_miss.
void psx_icache_fetch(CPUState* cpu, uint32_t address);
void psx_icache_fetch_fn(CPUState* cpu, uint32_t address);
void psx_icache_fetch_miss(CPUState* cpu, uint32_t address);
// The tags a missed fetch at address leaves (none in the uncached segment),
// its cycles and credits left to the caller; 1 when it replaced a valid word.
int psx_icache_refill(uint32_t address);
// The cycles a fetch at address pays where it misses: every fetch from the
// uncached segment 4, else the line's refill from the address's word on.
inline uint32_t psx_icache_miss_cycles(uint32_t address) {
    return address > 0x9FFFFFFFu ? 4u : 7u - ((address >> 2) & 3u);
}
// A guest store while SR's isolate-cache bit is set.
void psx_icache_isc_store(uint32_t cache_ctrl, uint32_t address, uint32_t value);

// Shadow copies so an interpreter replay starts from the tags a native run saw.
int psx_icache_shadow_record_begin(void);
int psx_icache_shadow_replay_begin(void);
void psx_icache_shadow_replay_end(void);
void psx_icache_shadow_abort(void);
int psx_icache_shadow_state(void);  // 0 idle, 1 recording, 2 replaying

// Machine-state section 16: the 1,024 tag words little-endian.
enum : uint32_t { PSX_ICACHE_STATE_BYTES = 4096 };
int psx_icache_state_write(uint8_t* out, size_t size);
// 1 when applied; 0 (tags unchanged) when size is not 4,096.
int psx_icache_state_read(const uint8_t* in, size_t size);
}
