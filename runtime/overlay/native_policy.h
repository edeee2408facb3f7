// What native dispatch decides with, as start-up sets it: the native
// execution switch and blocklist, the interrupt policy's settings, the shadow
// comparison's settings, the range lookup cache, the branch and delay-slot
// check of a function's code ranges, and the loader's last CRC. Emulation
// thread only.
#pragma once
#include <cstdint>

inline constexpr int kNativeBlockCap = 64;
inline constexpr int kRangePcCacheEntries = 16384;

struct OverlayIrqPolicy {
    int suppress = 0;
    uint32_t ratelimit = 0;
    uint64_t callcount = 0;
    uint64_t suppressed = 0;
    uint32_t budget_cycles = 0;
    int64_t last_check_cycle = -1;  // -1: never
    int suppress_cdrom_only = 0;
    int defer_cdrom = 0;
    int post_dispatch_pump = 0;
};

struct OverlayShadowSettings {
    int diff_mode = 0;
    uint32_t diff_addr = 0;  // 0: every function
};

struct RangePcCacheEntry {
    uint32_t key;  // segment bits | physical address
    uint32_t generation;
    int32_t candidate;  // -1: none
};

extern "C" {
// 1 when every range is word-aligned, at least one word long, inside the RAM
// window and free of branch-likely and coprocessor branches, and every branch
// or jump has its delay slot inside the ranges and not itself a branch.
int ranges_delay_slots_hashed(const uint32_t* starts, const uint32_t* lengths, int count);

void overlay_loader_set_native_exec(int on);
int overlay_loader_get_native_exec(void);
// New count; the count when already listed; -1 when 64 entries exist.
int overlay_loader_native_block_add(uint32_t address);
void overlay_loader_native_block_clear(void);
int overlay_loader_native_block_list(uint32_t* out, int max);
uint64_t overlay_loader_native_block_hits(void);
// 1 when the address's physical part is listed; counts a hit.
int overlay_native_blocked(uint32_t address);

OverlayIrqPolicy* overlay_irq_policy(void);
// Sets both and zeroes the call and suppressed counts; returns the flag.
int overlay_loader_set_irq_suppress(int on, uint32_t rate_limit);
void overlay_loader_get_irq_suppress(int* on, uint32_t* rate_limit, uint64_t* suppressed);
OverlayShadowSettings* overlay_shadow_settings(void);

RangePcCacheEntry* overlay_range_pc_cache(void);
void overlay_range_pc_cache_clear(void);

// CRC-32 of the last comparison of code ranges with RAM (0 when a range did
// not lie in RAM).
uint32_t overlay_loader_last_crc(void);
void overlay_loader_set_last_crc(uint32_t crc);

// The CRC-32 of the ranges' live RAM bytes in range order; 0 (and *fits 0)
// when a range does not lie in the RAM window. Starts are physical or full.
uint32_t overlay_ranges_crc(const uint32_t* starts, const uint32_t* lengths, int count, int* fits);
// 1 when a range of that physical start and length lies in the RAM window.
int overlay_range_in_ram(uint32_t phys, uint32_t length);

// Start-up's switches: PSX_NATIVE_BLOCK, PSX_OVERLAY_NATIVE_OFF, the
// interrupt policy's and the shadow comparison's, each noted in the loader's
// last message.
void overlay_native_policy_read_switches(void);
void overlay_native_policy_reset(void);
}
