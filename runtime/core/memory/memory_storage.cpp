// Bus storage, RAM size mode, BIOS loading and side-effect-free peeks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory_internal.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/host/file_open.h"
#include "runtime/machine/power_on.h"

// Holds the guest's RAM, scratchpad, BIOS image and bus state, and brings them to a known start.
// memory_init saves the few bus settings that must outlive a reset, clears everything, puts them
// back, and then has memory_bring_up fix the RAM size and load the BIOS. A RAM size request is
// only a flag until it is applied.
MemoryStorage g_mem;
MemoryBusState g_mem_bus = {};

// Size and mask change together: the size is a power of two and the mask is the size minus one.
uint32_t g_psx_ram_size = 0x200000;
uint32_t g_psx_ram_mask = 0x1FFFFF;
uint32_t i_stat = 0;
uint32_t i_mask = 0;

namespace {
// RAM bytes that may hold anything but zero: none before the first power-on
// (the program starts with zero pages), then every size used since the last.
uint32_t s_ram_used = 0;
}  // namespace

extern "C" uint8_t* memory_get_ram_ptr(void) { return g_mem.ram; }
extern "C" uint8_t* memory_get_scratchpad_ptr(void) { return g_mem.scratchpad; }
extern "C" uint8_t* memory_get_bios_ptr(void) { return g_mem.bios_rom; }
extern "C" uint32_t memory_get_ram_bytes(void) { return g_psx_ram_size; }
extern "C" int psx_ram_8mb_active(void) { return g_psx_ram_size > 0x200000 ? 1 : 0; }

// Only notes the wish; the size in force stays until psx_ram_apply_size_request runs.
extern "C" int psx_mod_set_main_ram_8mb(int flag) {
    g_mem_bus.ram_8mb_requested = flag ? 1 : 0;
    return 1;
}

extern "C" void psx_ram_reset_size_request(void) { g_mem_bus.ram_8mb_requested = 0; }

extern "C" void psx_ram_apply_size_request(void) {
    if (g_mem_bus.ram_8mb_requested) {
        g_psx_ram_size = 0x800000;
        g_psx_ram_mask = 0x7FFFFF;
    } else {
        g_psx_ram_size = 0x200000;
        g_psx_ram_mask = 0x1FFFFF;
    }
    // Only ever raised here, so after a change from 8 MB to 2 MB the next reset still clears the
    // upper 6 MB.
    if (g_psx_ram_size > s_ram_used) s_ram_used = g_psx_ram_size;
}

extern "C" void memory_set_sr_ptr(uint32_t* sr) { g_mem_bus.sr_ptr = sr; }
extern "C" uint32_t memory_get_sr(void) { return g_mem_bus.sr_ptr ? *g_mem_bus.sr_ptr : 0; }
extern "C" uint32_t memory_get_bios_checksum(void) { return g_mem.bios_checksum; }

// Gives a host pointer only if the whole access lies in the allocated part of an arena, else null.
uint8_t* memory_arena_ptr(uint32_t p, uint32_t size) {
    // Arena tests cost two compares while both arenas are empty.
    if ((p & 0x1F800000u) == 0x800000u && mod_gpu_dma_memory_used != 0 &&
        mod_gpu_dma_memory_used <= PSX_MOD_GPU_DMA_MEMORY_CAPACITY) {
        uint32_t off = p & 0x7FFFFFu;
        // Comparing size with what is left avoids a sum that could wrap. With 0x100 bytes used,
        // offset 0xFC passes for size 4 and fails for size 8.
        if (off < mod_gpu_dma_memory_used && size <= mod_gpu_dma_memory_used - off) return mod_gpu_dma_memory + off;
        return nullptr;
    }
    if (p >= 0x1F000000u && mod_memory_used != 0 && mod_memory_used <= PSX_MOD_MEMORY_CAPACITY) {
        uint32_t off = p - 0x1F000000u;
        if (off < mod_memory_used && size <= mod_memory_used - off) return mod_memory + off;
    }
    return nullptr;
}

// Returns 0 and leaves *out alone for an unaligned address, one from 0xC0000000 up, or one that no
// storage here backs, device registers included.
extern "C" int psx_peek_word(uint32_t address, uint32_t* out) {
    if ((address & 3u) != 0 || address >= 0xC0000000u) return 0;
    uint32_t p = memory_phys(address);
    const uint8_t* src = nullptr;
    if (p < PSX_RAM_MAX_BYTES) {
        if (p + 4 <= g_psx_ram_size) src = g_mem.ram + p;
    } else if (p >= 0x1F800000u && p <= 0x1F8003FCu) {
        src = g_mem.scratchpad + (p & 0x3FFu);
    } else if (p >= 0x1FC00000u && p <= 0x1FC7FFFCu) {
        src = g_mem.bios_rom + (p - 0x1FC00000u);
    }
    if (!src) return 0;
    if (out) *out = memory_load32(src);
    return 1;
}

// Also drops the SR pointer, the RAM size request and the cache control value, so a caller that
// needs them must save them first. The BIOS image and its checksum stay.
extern "C" void memory_power_on_reset(void) {
    if (s_ram_used) power_on_note_clear(POWER_ON_TABLE_RAM);
    // Must run before s_ram_used is set again below, as it still holds the largest size used. On
    // the first power-on it is 0 and nothing is cleared.
    std::memset(g_mem.ram, 0, s_ram_used);
    std::memset(g_mem.scratchpad, 0, sizeof g_mem.scratchpad);
    g_mem_bus = {};
    g_psx_ram_size = 0x200000;
    g_psx_ram_mask = 0x1FFFFF;
    s_ram_used = g_psx_ram_size;
    i_stat = 0;
    i_mask = 0;
    g_kseg2_ignored_reads = 0;
    g_kseg2_ignored_writes = 0;
    g_io_openbus_reads = 0;
    g_io_openbus_writes = 0;
    g_mmio_access_count = 0;
    g_shadow_mmio_hits = 0;
    g_guest_store_count = 0;
    g_vblank_ack_count = 0;
    g_psx_track_last_store = 0;
    g_guest_last_store_addr = 0;
    g_guest_last_store_val = 0;
    g_host_store_depth = 0;
    memory_imask_trace_reset();
}

extern "C" void memory_init(const char* bios_path) {
    // The SR pointer and the mod runtime's RAM request are set before bring-up;
    // the cache control register survives a re-initialisation.
    uint32_t* sr = g_mem_bus.sr_ptr;
    const int ram_8mb = g_mem_bus.ram_8mb_requested;
    const uint32_t cache_ctrl = g_mem_bus.cache_ctrl;
    memory_power_on_reset();
    g_mem_bus.sr_ptr = sr;
    g_mem_bus.ram_8mb_requested = ram_8mb;
    g_mem_bus.cache_ctrl = cache_ctrl;
    dirty_ram_boot_clear();
    memory_bring_up(bios_path);
}

// Does not return if the BIOS cannot be opened or is too short: the process exits with status 1.
extern "C" void memory_bring_up(const char* bios_path) {
    psx_ram_apply_size_request();
    const char* path = bios_path ? bios_path : "";
    FILE* f = bios_path ? psx::open_input_file(bios_path) : nullptr;
    if (!f) {
        std::fprintf(stderr, "FATAL: cannot open BIOS file: %s\n", path);
        std::exit(1);
    }
    size_t got = std::fread(g_mem.bios_rom, 1, PSX_BIOS_BYTES, f);
    std::fclose(f);
    if (got != PSX_BIOS_BYTES) {
        std::fprintf(stderr, "FATAL: BIOS file %s is %zu bytes (expected %d)\n", path, got, int(PSX_BIOS_BYTES));
        std::exit(1);
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i < PSX_BIOS_BYTES; i += 4) sum += memory_load32(g_mem.bios_rom + i);
    g_mem.bios_checksum = sum;
}
