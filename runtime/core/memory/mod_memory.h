// Mod memory arenas: guest-visible memory for mods, their machine-state
// payload, and the journal that lets a render pass undo its arena stores.
#pragma once
#include <cstdint>

extern "C" {
enum : uint32_t {
    PSX_MOD_MEMORY_CAPACITY = 0x100000,
    PSX_MOD_GPU_DMA_MEMORY_CAPACITY = 0x800000,
    PSX_MOD_MEMORY_SNAPSHOT_VERSION = 1,
    PSX_MOD_ARENA_PAGE_BYTES = 4096,
    // Journal page ids: mod memory first, then the GPU-packet arena.
    PSX_MOD_ARENA_PAGES = (PSX_MOD_MEMORY_CAPACITY + PSX_MOD_GPU_DMA_MEMORY_CAPACITY) / 4096,
    // Result codes of render_pass_store_to counted per code.
    PSX_RENDER_PASS_DROP_CODES = 16,
};

extern uint8_t mod_memory[PSX_MOD_MEMORY_CAPACITY];                 // physical 0x1F000000
extern uint8_t mod_gpu_dma_memory[PSX_MOD_GPU_DMA_MEMORY_CAPACITY];  // physical 0x00800000
// Only bytes below the used sizes are mapped on the bus.
extern uint32_t mod_memory_used;
extern uint32_t mod_gpu_dma_memory_used;

// Bump allocation: the guest address (0x9F000000 / 0x80800000 + offset), or 0.
// Alignment 0 counts as 1; above 4096 or not a power of two answers 0.
uint32_t psx_mod_memory_alloc(uint32_t length, uint32_t alignment);
uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t length, uint32_t alignment);
// Key of the GPU packet at a guest address: its arena or RAM word address.
uint32_t psx_gpu_packet_key(uint32_t address);
// Word-aligned physical address of a GPU linked-list word: inside the GPU-packet
// arena (24 bits kept) or masked into RAM.
uint32_t psx_mod_gpu_dma_resolve_address(uint32_t address);
// 1 when [address, address + length) lies in the used GPU-packet arena.
int psx_mod_gpu_dma_memory_contains(uint32_t address, uint32_t length);

// Machine-state payload of both arenas: 0 bytes when both are empty.
uint32_t psx_mod_memory_snapshot_bytes(void);
uint32_t psx_mod_memory_layout_cookie(void);
void psx_mod_memory_snapshot_write(uint8_t* out);
// 1 when the payload fits the arenas as they are now.
int psx_mod_memory_snapshot_validate(const uint8_t* in, uint32_t size);
// 1 when restored; 0 (nothing changed) when refused.
int psx_mod_memory_snapshot_read(const uint8_t* in, uint32_t size);

// Every guest store while a render pass is active: 0 when it went into an
// arena (journaled first), -1 when it was refused or the routing applied it,
// else the class the routing dropped it under.
int32_t render_pass_store(uint32_t address, uint32_t value, uint32_t size);
void render_pass_mmio_write(uint32_t address, uint32_t value, uint32_t size);
uint64_t render_pass_mod_arenas_hash(void);
// Puts back every arena page the pass stored into.
void render_pass_mod_arenas_rollback(void);
extern uint64_t g_render_pass_mod_pages;
extern uint64_t g_render_pass_dropped_writes[PSX_RENDER_PASS_DROP_CODES];
// Arena stores refused because the journal could not grow.
extern uint64_t g_render_pass_journal_failures;

// Test seam: at most this many journal records (0: no limit).
void render_pass_mod_journal_limit_for_test(uint32_t max_records);
// Arenas emptied, journal dropped, counters cleared.
void mod_memory_power_on_reset(void);
}
