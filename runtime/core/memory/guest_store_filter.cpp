// Store filter for BIOS stores into low RAM, kernel patch-range comparison and
// the watched-variable ring.
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory_internal.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/host/env.h"
#include "runtime/include/psx_contract.h"

using namespace Kelvane;

static const uint32_t k_scph1001_crc32 = 0x37157331u;

// A slot is meaningful only in relation to g_d44_seq: the newest entry is at (g_d44_seq - 1) % 32,
// and fewer than 32 are filled while g_d44_seq is below 32.
PsxWatchedWordStore g_d44_ring[PSX_WATCHED_WORD_RING_SIZE];
uint64_t g_d44_seq = 0;

const EnvFlag g_store_filter_card_guard{"PSX_DRAV_CARD_EVCB_PROTECT", ENV_FIRST_1, 0};

extern "C" int psx_bios_code_relocated(uint32_t ram_off, uint32_t rom_off) {
    // The offsets passed in belong to one BIOS image, so any other checksum answers 0 before
    // memory is read.
    if (psx_bios_image.crc32 != k_scph1001_crc32) return 0;
    // Subtracting 4 from the limits, not adding it to the offsets, keeps the test right for
    // offsets near 2^32.
    if (ram_off > PSX_RAM_MAX_BYTES - 4 || rom_off > PSX_BIOS_BYTES - 4) return 0;
    return memory_load32(g_mem.ram + ram_off) == memory_load32(g_mem.bios_rom + rom_off) ? 1 : 0;
}

// A memory-card event control block whose status word is at p, already
// delivered, in no-interrupt mode.
static bool card_event_delivered_at(uint32_t p) {
    // Reads from p - 4 up to p + 11, so the caller must have checked that p has room on both
    // sides.
    const uint8_t* ram = g_mem.ram;
    if (memory_load32(ram + p - 4) != 0xF0000011u) return false;
    if (memory_load32(ram + p) != 0x4000u) return false;
    if (memory_load32(ram + p + 8) != 0x2000u) return false;
    uint32_t spec = memory_load32(ram + p + 4);
    return spec == 0x0004u || spec == 0x0100u || spec == 0x0200u || spec == 0x2000u || spec == 0x8000u;
}

static bool relocated(const RelocatedBiosSite& site) {
    return psx_bios_code_relocated(site.ram_off, site.rom_off) != 0;
}

// Sites in the first list are dropped on their address alone. Those in the second also need the
// relocated code in place, since the same address may hold other code otherwise.
static bool word0_store_dropped(uint32_t pc) {
    for (uint32_t drop : k_word0_store_drops)
        if (pc == drop) return true;
    for (const RelocatedBiosSite& site : k_word0_relocated_store_drops)
        if (pc == site.pc) return relocated(site);
    return false;
}

// Identifies the storing instruction by g_debug_last_store_pc, which must therefore be up to date
// before the call. Nothing is dropped until the game has started.
extern "C" int psx_store_filter_drops(uint32_t p, uint32_t value) {
    if (!fntrace_is_game_started()) return 0;
    uint32_t pc = g_debug_last_store_pc;
    if (p <= 15 && pc == k_low_scratch_store_drop.pc && relocated(k_low_scratch_store_drop)) return 1;
    if (p == 0 && word0_store_dropped(pc)) return 1;
    // The card event would be re-armed after delivery; keep it delivered.
    if (pc == k_card_event_rearm_store.pc && value == 0x2000u && p >= 4 && p <= 0x7FFFF7u && (p & 3u) == 0 &&
        store_filter_card_guard_on() && relocated(k_card_event_rearm_store) && card_event_delivered_at(p))
        return 1;
    return 0;
}

// RAM [x0, x1) against the ROM; bytes outside either image count as different.
static bool range_differs(const uint8_t* ram, const uint8_t* rom, uint32_t lo, uint32_t rom_off, uint32_t x0,
                          uint32_t x1) {
    if (x0 >= x1) return false;
    if (x0 < lo || x1 > PSX_RAM_MAX_BYTES) return true;
    // RAM address x0 maps to ROM offset rom_off + (x0 - lo), held in 64 bits so the end check
    // below cannot wrap.
    uint64_t r0 = uint64_t(rom_off) + (x0 - lo);
    if (r0 + (x1 - x0) > PSX_BIOS_BYTES) return true;
    return std::memcmp(ram + x0, rom + r0, x1 - x0) != 0;
}

// Walks the gaps between the patch ranges. For [0x500, 0x600) with a range {0x540, 0x550} it
// compares [0x500, 0x540), skips 16 bytes, then compares [0x550, 0x600). With null ranges
// everything is compared.
extern "C" int psx_kernel_patch_cmp(const uint32_t* ranges, uint32_t count, const uint8_t* ram, const uint8_t* rom,
                                    uint32_t lo, uint32_t rom_off, uint32_t from, uint32_t to, uint64_t* skips) {
    if (from >= to) return 0;
    uint32_t pos = from;
    for (uint32_t i = 0; ranges && i < count && pos < to; ++i) {
        uint32_t start = ranges[2 * i];
        uint32_t end = ranges[2 * i + 1];
        // The range lies wholly before the position, so it is passed over without counting as a
        // skip.
        if (pos >= end) continue;
        // Relies on the ranges being sorted by start: none after this one can reach into [from,
        // to).
        if (start >= to) break;
        if (pos < start && range_differs(ram, rom, lo, rom_off, pos, start)) return 1;
        if (skips) ++*skips;
        // A position already inside a range moves to its end with nothing compared; the clamp
        // keeps it from passing to.
        pos = end < to ? end : to;
    }
    // Checks the tail after the last range, which is empty when a patch reaches up to to.
    return range_differs(ram, rom, lo, rom_off, pos, to) ? 1 : 0;
}

// Ends are exclusive, so a match means the address is the first byte after a patch.
extern "C" int psx_kernel_patch_ends_at(const uint32_t* ranges, uint32_t count, uint32_t address) {
    for (uint32_t i = 0; ranges && i < count; ++i)
        if (ranges[2 * i + 1] == address) return 1;
    return 0;
}

extern "C" int psx_kernel_patch_range_ends_at(uint32_t address) {
    uint32_t count = 0;
    const uint32_t* ranges = psx_kernel_bless_patch_ranges(&count);
    return psx_kernel_patch_ends_at(ranges, count, address);
}

extern "C" void memory_clear_low_boot_scratch(void) { std::memset(g_mem.ram, 0, 16); }

extern "C" void psx_guest_store_power_on_reset(void) {
    std::memset(g_d44_ring, 0, sizeof g_d44_ring);
    g_d44_seq = 0;
    psx_guest_tty_reset();  // what the ring held is out of reach once the total is 0
}

extern "C" void d44_note(uint32_t old_value, uint32_t new_value) {
    // The slot comes from the running count, so entry 33 overwrites slot 1; the full count is kept
    // in seq to tell the two apart.
    PsxWatchedWordStore& r = g_d44_ring[g_d44_seq % PSX_WATCHED_WORD_RING_SIZE];
    r.seq = g_d44_seq;
    r.new_value = new_value;
    r.old_value = old_value;
    r.store_pc = g_debug_last_store_pc;
    r.dma_exec_depth = uint32_t(g_dma_exec_depth);
    r.dma_channel = uint32_t(g_dma_cur_ch);
    r.dma_madr = g_dma_cur_madr;
    r.dma_bcr = g_dma_cur_bcr;
    r.frame = uint32_t(g_frame_count);
    ++g_d44_seq;
}
