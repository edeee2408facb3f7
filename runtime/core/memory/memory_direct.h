// Direct RAM and scratchpad access for the interpreter's decoded steps: the
// bus's own effect, store hooks included, for the plain case; anything a
// recorder, watch, isolation, render pass or store filter may claim is left to
// the bus (the functions answer false and do nothing).
#pragma once
#include <cstdint>

#include "debug/recorders/parity_trace.h"
#include "debug/rings/card_watch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory_internal.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/include/psx_contract.h"
#include "runtime/overlay/overlay.h"

// Nothing but the bus's own address decode stands between a guest access and memory.
inline bool memory_direct_plain(void) {
    return (uint32_t(g_ls_mode) | uint32_t(g_ds_recording) | uint32_t(g_psx_render_pass_active) |
            g_card_data_watch_armed | g_parity_write_watch | uint32_t(g_psx_track_last_store) |
            uint32_t(g_dma_exec_depth) | uint32_t(g_host_store_depth)) == 0 &&
           !g_overlay_flush_pending_cycles && !(g_mem_bus.sr_ptr && (*g_mem_bus.sr_ptr & 0x10000u));
}

// A mod arena over the scratchpad would take the access first.
inline bool memory_direct_scratchpad(uint32_t p) {
    return (p & 0x1FFFFC00u) == 0x1F800000u && mod_memory_used <= 0x800000u;
}

inline uint8_t* memory_direct_scratchpad_ptr(uint32_t p) { return g_mem.scratchpad + (p & 0x3FFu); }

// psx_write_word/half/byte (value already cut to size) when it answers true.
inline bool memory_direct_store(uint32_t address, uint32_t value, uint32_t size) {
    if (address >= 0xC0000000u || !memory_direct_plain()) return false;
    uint32_t p = address & 0x1FFFFFFFu;
    if (p < PSX_RAM_MAX_BYTES) {
        p &= g_psx_ram_mask & ~(size - 1);
        if (size == 4 && (g_fntrace_game_started || p == Kelvane::k_watched_game_word_phys)) return false;
        ++g_guest_store_count;
        if (p <= 0xFFFFu) dirty_ram_mark_kernel_write(p);
        if (p - g_text_guard_lo < g_text_guard_hi - g_text_guard_lo) text_guard_note_write(p, value, size);
        const uint32_t pg = p >> 12;
        if (((g_dirty_ram_exec_page_bitmap[pg >> 5] | overlay_watch_bitmap[pg >> 5]) >> (pg & 31)) & 1u)
            overlay_watch_note_write(p, size);
        uint8_t* at = g_mem.ram + p;
        if (size == 4) memory_store32(at, value);
        else if (size == 2) memory_store16(at, value);
        else *at = uint8_t(value);
        return true;
    }
    if (!memory_direct_scratchpad(p)) return false;
    ++g_guest_store_count;
    uint8_t* at = memory_direct_scratchpad_ptr(p & ~(size - 1));
    if (size == 4) memory_store32(at, value);
    else if (size == 2) memory_store16(at, value);
    else *at = uint8_t(value);
    return true;
}
