// Storage shared by the files of the bus; not part of its interface.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/core/memory/memory.h"

// Guest memory contents. RAM and scratchpad are cleared at power-on; the BIOS
// image stays as loaded.
struct MemoryStorage {
    uint8_t ram[PSX_RAM_MAX_BYTES];
    uint8_t scratchpad[PSX_SCRATCHPAD_BYTES];
    uint8_t bios_rom[PSX_BIOS_BYTES];
    uint32_t bios_checksum;
};
extern MemoryStorage g_mem;

// The registers that live in the bus and its flags; power-on is {}.
struct MemoryBusState {
    uint32_t mem_ctrl[16];
    uint32_t ram_size_reg;
    uint32_t cache_ctrl;
    uint32_t* sr_ptr;       // wiring: SR of the CPU record
    int ram_8mb_requested;  // the mod runtime's request, applied by memory_init
    int ls_op_active;       // a recorded lockstep access runs; its device accesses are not recorded again
};
extern MemoryBusState g_mem_bus;

// The interrupt-mask trace back to empty.
void memory_imask_trace_reset(void);

inline uint32_t memory_load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint32_t memory_load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void memory_store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void memory_store16(uint8_t* p, uint32_t v) {
    uint16_t h = static_cast<uint16_t>(v);
    std::memcpy(p, &h, 2);
}

// Physical address with the RAM mirror applied below 0x800000.
inline uint32_t memory_phys(uint32_t address) {
    uint32_t p = address & 0x1FFFFFFFu;
    return p < PSX_RAM_MAX_BYTES ? (p & g_psx_ram_mask) : p;
}

// Host pointer into a mod arena when [p, p + size) lies in its used part, else null.
uint8_t* memory_arena_ptr(uint32_t p, uint32_t size);
// Isolated-cache path of a CPU store: true when SR bit 16 absorbs the store.
bool memory_isolated(void);
void memory_isolated_store(uint32_t address, uint32_t value, uint32_t size);
