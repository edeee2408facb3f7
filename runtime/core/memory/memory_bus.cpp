// Address decode of guest loads and stores, the wrappers installed in CPUState
// and the host accessors.
#include "runtime/diag/hooks.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/data_shards.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/include/psx_contract.h"
#include "runtime/core/memory/memory_internal.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/overlay/overlay.h"
#include "runtime/patches/pgxp.h"

// Turns a guest address into an access to RAM, a mod arena, the scratchpad, a device register or
// the BIOS image. Guest accesses enter through the psx_read and psx_write functions, whose shared
// wrappers give the render pass, lockstep and data shards their chance before a raw function
// decodes the address. A raw store first runs the watches, the store count and the cache isolation
// test, and only then looks for its target. Host accessors take the same guest path; for stores
// they raise a depth counter that the isolation test and the PGXP invalidation consult.
uint64_t g_kseg2_ignored_reads = 0;
uint64_t g_kseg2_ignored_writes = 0;
uint64_t g_guest_store_count = 0;
int g_psx_track_last_store = 0;
uint32_t g_guest_last_store_addr = 0;
uint32_t g_guest_last_store_val = 0;
int g_host_store_depth = 0;

// Takes a physical address, as do the tests below. The mask keeps bits 23 to 28, so 0x1F000000 to
// 0x1F7FFFFF match.
static inline bool is_expansion1(uint32_t p) { return (p & 0x1F800000u) == 0x1F000000u; }
static inline bool is_scratchpad(uint32_t p) { return (p & 0x1FFFFC00u) == 0x1F800000u; }
static inline bool is_device(uint32_t p) { return p >= 0x1F801000u && p <= 0x1F803FFFu; }
// Matches exactly the 512 KiB from 0x1FC00000 to 0x1FC7FFFF, which keeps the index p - 0x1FC00000
// inside bios_rom.
static inline bool is_bios(uint32_t p) { return (p & 0x1FF80000u) == 0x1FC00000u; }

// ---- Reads -------------------------------------------------------------------

extern "C" uint32_t psx_read_word_raw(uint32_t address) {
    // Cache control lies above 0xC0000000, so it must be tested before the range check, which
    // would count it as ignored and answer 0.
    if (address == PSX_CACHE_CTRL_ADDR) return g_mem_bus.cache_ctrl;
    if (address >= 0xC0000000u) {
        ++g_kseg2_ignored_reads;
        return 0;
    }
    // The segment bits go, the RAM mirror folds in and the address is aligned down: with 2 MB of
    // RAM, 0x80200006 becomes 0x200006, then 6, then 4. Alignment also keeps the four-byte load
    // inside the array at the top of RAM.
    uint32_t p = memory_phys(address) & ~3u;
    if (p < PSX_RAM_MAX_BYTES) return memory_load32(g_mem.ram + p);
    // No arena reaches the device registers, so status polls skip the arena test.
    static_assert(0x1F000000u + PSX_MOD_MEMORY_CAPACITY <= 0x1F801000u);
    if (is_device(p)) return mmio_read32(p);
    // Must precede the expansion test, since an arena may occupy part of that window; what no
    // arena covers reads as all ones.
    if (uint8_t* a = memory_arena_ptr(p, 4)) return memory_load32(a);
    if (is_expansion1(p)) return 0xFFFFFFFFu;
    if (is_scratchpad(p)) return memory_load32(g_mem.scratchpad + (p & 0x3FFu));
    if (is_bios(p)) return memory_load32(g_mem.bios_rom + (p - 0x1FC00000u));
    return 0;
}

// Has no case for cache control: a halfword read there counts as an ignored read and gives 0, and
// byte reads do the same.
extern "C" uint32_t psx_read_half_raw(uint32_t address) {
    if (address >= 0xC0000000u) {
        ++g_kseg2_ignored_reads;
        return 0;
    }
    uint32_t p = memory_phys(address) & ~1u;
    if (p < PSX_RAM_MAX_BYTES) return memory_load16(g_mem.ram + p);
    if (uint8_t* a = memory_arena_ptr(p, 2)) return memory_load16(a);
    if (is_expansion1(p)) return 0xFFFFu;
    if (is_scratchpad(p)) return memory_load16(g_mem.scratchpad + (p & 0x3FFu));
    if (is_device(p)) return mmio_read16(p) & 0xFFFFu;
    if (is_bios(p)) return memory_load16(g_mem.bios_rom + (p - 0x1FC00000u));
    return 0;
}

static uint32_t read_byte_decode(uint32_t address) {
    if (address >= 0xC0000000u) {
        ++g_kseg2_ignored_reads;
        return 0;
    }
    uint32_t p = memory_phys(address);
    if (p < PSX_RAM_MAX_BYTES) return g_mem.ram[p];
    if (uint8_t* a = memory_arena_ptr(p, 1)) return *a;
    if (is_expansion1(p)) return 0xFFu;
    if (is_scratchpad(p)) return g_mem.scratchpad[p & 0x3FFu];
    if (is_device(p)) return mmio_read8(p) & 0xFFu;
    if (is_bios(p)) return g_mem.bios_rom[p - 0x1FC00000u];
    return 0;
}

// Skips only the wrappers. A device address still reaches mmio_read32 and an ignored read is still
// counted, unlike the side-effect-free psx_peek_word.
extern "C" uint32_t psx_peek_word_untraced(uint32_t address) { return psx_read_word_raw(address); }

typedef uint32_t (*RawRead)(uint32_t);

static inline uint32_t read_wrapped(uint32_t address, uint32_t size, RawRead raw) {
    // Lockstep and data shards both off: one test.
    if (__builtin_expect((g_ls_mode | g_ds_recording) == 0, 1)) return raw(address);
    // In mode 2 the hook supplies the value and the raw read is not made here.
    if (g_ls_mode == 2) return ls_read_hook(address, size, 0);
    // Byte reads, DMA reads and reads inside an exception are left out of the shard's record.
    if (g_ds_recording && g_dma_exec_depth == 0 && size != 1 && !psx_get_in_exception())
        ds_note_read(address, size);
    // The flag stays up during the raw read, so accesses nested in it fall through to the plain
    // call below. The hook runs afterwards because it needs the value read; in an exception the
    // read is made but not recorded.
    if (g_ls_mode == 1 && !g_mem_bus.ls_op_active && !g_ls_suppress_record && g_dma_exec_depth == 0) {
        g_mem_bus.ls_op_active = 1;
        uint32_t value = raw(address);
        g_mem_bus.ls_op_active = 0;
        if (!psx_get_in_exception()) ls_read_hook(address, size, value);
        return value;
    }
    return raw(address);
}

extern "C" uint32_t psx_read_word(uint32_t address) {
    const uint32_t value = read_wrapped(address, 4, psx_read_word_raw);
    // An armed RAM read watch sees every guest word read of RAM (the load
    // routines leave their direct path while it is armed).
    if (__builtin_expect(g_ram_read_watch_active != 0, 0) && address < 0xC0000000u) {
        // The bound on the address above matters because memory_phys drops the top bits:
        // 0xC0001000 would otherwise pass for RAM at 0x1000.
        const uint32_t p = memory_phys(address) & ~3u;
        if (p < PSX_RAM_MAX_BYTES) debug_server_trace_ram_read_watch(p, value);
    }
    return value;
}
extern "C" uint32_t psx_read_half(uint32_t address) { return read_wrapped(address, 2, psx_read_half_raw); }
extern "C" uint32_t psx_read_byte(uint32_t address) { return read_wrapped(address, 1, read_byte_decode); }

// ---- Stores ------------------------------------------------------------------

bool memory_isolated(void) {
    // A null SR pointer, as after a power-on reset, counts as not isolated. DMA and host stores go
    // to memory even while the CPU has the cache isolated.
    return g_mem_bus.sr_ptr && (*g_mem_bus.sr_ptr & 0x10000u) && g_dma_exec_depth == 0 && g_host_store_depth == 0;
}

void memory_isolated_store(uint32_t address, uint32_t value, uint32_t size) {
    if (g_ls_mode == 1) ls_shadow_record_unreplayable();
    psx_icache_isc_store(g_mem_bus.cache_ctrl, address, value);
    // Scratchpad enabled and not in the instruction-cache test mode.
    if ((g_mem_bus.cache_ctrl & 0x81u) == 0x80u)
        for (uint32_t i = 0; i < size; ++i) g_mem.scratchpad[(address + i) & 0x3FFu] = uint8_t(value >> (8 * i));
}

static inline void note_store(uint32_t address, uint32_t value, bool word) {
    // Runs before isolation and decode, so absorbed, ignored and filtered stores count too.
    ++g_guest_store_count;
    if (g_psx_track_last_store) {
        // A narrow store replaces the address with a marker no aligned word address equals; the
        // value keeps that of the last word store and means nothing then.
        g_guest_last_store_addr = word ? address : 0xFFFFFFFFu;
        if (word) g_guest_last_store_val = value;
    }
}

// The hooks every RAM store runs before its bytes change.
static inline void ram_store_hooks(uint32_t p, uint32_t value, uint32_t size) {
    dirty_ram_mark_kernel_write(p);
    text_guard_note_write(p, value, size);
    overlay_watch_note_write(p, size);
    // DMA and host stores bring no PGXP data, so the shadow of the word they touch is dropped.
    // Shadows are per word: a byte stored at 0x1001 drops the one at 0x1000.
    if (g_dma_exec_depth != 0 || g_host_store_depth > 0) pgxp_invalidate_word(p & ~3u);
}

extern "C" void psx_write_word_raw(uint32_t address, uint32_t value) {
    if (g_card_data_watch_armed) card_data_writes_check(address, value, 4);
    if (g_parity_write_watch) parity_trace_note_write(address, 4, g_debug_last_store_pc);
    if (g_debug_write_watch) debug_server_note_write(address, value, 4);
    note_store(address, value, true);
    // Comes before all address decode, so while the cache is isolated even a store to cache
    // control goes to memory_isolated_store.
    if (memory_isolated()) {
        memory_isolated_store(address, value, 4);
        return;
    }
    if (address == PSX_CACHE_CTRL_ADDR) {
        g_mem_bus.cache_ctrl = value;
        return;
    }
    if (address >= 0xC0000000u) {
        ++g_kseg2_ignored_writes;
        return;
    }
    uint32_t p = memory_phys(address) & ~3u;
    if (p < PSX_RAM_MAX_BYTES) {
        // A dropped store leaves RAM and the store hooks untouched, though it has already been
        // counted and shown to the watches.
        if (psx_store_filter_drops(p, value)) return;
        // Needs the old word, so it must run before the store below overwrites it.
        if (p == Kelvane::k_watched_game_word_phys) d44_note(memory_load32(g_mem.ram + p), value);
        ram_store_hooks(p, value, 4);
        memory_store32(g_mem.ram + p, value);
        return;
    }
    // Arena stores run none of the RAM hooks.
    if (uint8_t* a = memory_arena_ptr(p, 4)) {
        memory_store32(a, value);
        return;
    }
    if (is_expansion1(p)) return;
    if (is_scratchpad(p)) {
        if (g_dma_exec_depth != 0 || g_host_store_depth > 0) pgxp_invalidate_word(p);
        memory_store32(g_mem.scratchpad + (p & 0x3FFu), value);
        return;
    }
    // Stores to the BIOS range or to unmapped addresses fall past this test and have no effect.
    if (is_device(p)) mmio_write32(p, value);
}

// Shared by halfword and byte stores. Unlike the word path it has no cache control case, store
// filter or watched-word note.
static void write_small_raw(uint32_t address, uint32_t value, uint32_t size) {
    if (g_card_data_watch_armed) card_data_writes_check(address, value, size);
    if (g_parity_write_watch) parity_trace_note_write(address, size, g_debug_last_store_pc);
    if (g_debug_write_watch) debug_server_note_write(address, value, size);
    note_store(address, value, false);
    if (memory_isolated()) {
        memory_isolated_store(address, value, size);
        return;
    }
    if (address >= 0xC0000000u) {
        ++g_kseg2_ignored_writes;
        return;
    }
    // Size must be a power of two: 2 clears bit 0, 1 clears nothing.
    uint32_t p = memory_phys(address) & ~(size - 1);
    if (p < PSX_RAM_MAX_BYTES) {
        ram_store_hooks(p, value, size);
        if (size == 2)
            memory_store16(g_mem.ram + p, value);
        else
            g_mem.ram[p] = uint8_t(value);
        return;
    }
    // Stays null when no arena covers the address; the scratchpad case below then fills it in, so
    // both share one write.
    uint8_t* dst = memory_arena_ptr(p, size);
    if (!dst && is_expansion1(p)) return;
    if (!dst && is_scratchpad(p)) {
        if (g_dma_exec_depth != 0 || g_host_store_depth > 0) pgxp_invalidate_word(p & ~3u);
        dst = g_mem.scratchpad + (p & 0x3FFu);
    }
    if (dst) {
        if (size == 2)
            memory_store16(dst, value);
        else
            *dst = uint8_t(value);
        return;
    }
    if (is_device(p)) {
        if (size == 2)
            mmio_write16(p, value & 0xFFFFu);
        else
            mmio_write8(p, value & 0xFFu);
    }
}

extern "C" void psx_write_half_raw(uint32_t address, uint32_t value) { write_small_raw(address, value, 2); }
extern "C" void psx_write_byte_raw(uint32_t address, uint32_t value) { write_small_raw(address, value, 1); }

typedef void (*RawWrite)(uint32_t, uint32_t);

static inline void write_wrapped(uint32_t address, uint32_t value, uint32_t size, RawWrite raw) {
    // Runs ahead of every path below, including a store the render pass takes.
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    // The render pass takes the store whole: no raw write, lockstep record or shard note is made
    // here.
    if (g_psx_render_pass_active) {
        render_pass_store(address, value, size);
        return;
    }
    if (__builtin_expect((g_ls_mode | g_ds_recording) == 0, 1)) {
        raw(address, value);
        return;
    }
    if (g_ls_mode == 2) {
        ls_write_hook(address, size, value);
        return;
    }
    if (g_ds_recording && size != 1) {
        // A DMA store is noted without address or size, a CPU store with both, and one made in an
        // exception not at all.
        if (g_dma_exec_depth != 0)
            ds_note_dma_write();
        else if (!psx_get_in_exception())
            ds_note_write(address, size);
    }
    if (g_ls_mode == 1 && !g_mem_bus.ls_op_active && !g_ls_suppress_record && g_dma_exec_depth == 0) {
        // The value is known beforehand, so the hook runs before the raw store, the reverse of the
        // read side. The flag goes up only afterwards, to cover device accesses made by the store
        // itself.
        if (!psx_get_in_exception()) ls_write_hook(address, size, value);
        g_mem_bus.ls_op_active = 1;
        raw(address, value);
        g_mem_bus.ls_op_active = 0;
        return;
    }
    raw(address, value);
}

extern "C" void psx_write_word(uint32_t address, uint32_t value) {
    write_wrapped(address, value, 4, psx_write_word_raw);
}
extern "C" void psx_write_half(uint32_t address, uint32_t value) {
    // Cut to size here so that hooks and recorders see only the bits stored: 0x12345678 is passed
    // on as 0x5678.
    write_wrapped(address, value & 0xFFFFu, 2, psx_write_half_raw);
}
extern "C" void psx_write_byte(uint32_t address, uint32_t value) {
    write_wrapped(address, value & 0xFFu, 1, psx_write_byte_raw);
}

// ---- Host accessors ----------------------------------------------------------

extern "C" void psx_host_write_word(uint32_t address, uint32_t value) {
    // A depth rather than a flag, so a host store made inside another does not end the outer one's
    // state. The increment and decrement must stay paired, or later CPU stores would bypass
    // isolation.
    ++g_host_store_depth;
    psx_write_word(address, value);
    --g_host_store_depth;
}
extern "C" void psx_host_write_half(uint32_t address, uint32_t value) {
    ++g_host_store_depth;
    psx_write_half(address, value);
    --g_host_store_depth;
}
extern "C" void psx_host_write_byte(uint32_t address, uint32_t value) {
    ++g_host_store_depth;
    psx_write_byte(address, value);
    --g_host_store_depth;
}
// Reads need no depth counter, since the read path does not test for isolation. They are still
// recorded and watched like guest reads, and device reads keep their side effects.
extern "C" uint32_t psx_guest_read_word(uint32_t address) { return psx_read_word(address); }
extern "C" uint32_t psx_guest_read_half(uint32_t address) { return psx_read_half(address); }
extern "C" uint32_t psx_guest_read_byte(uint32_t address) { return psx_read_byte(address); }
