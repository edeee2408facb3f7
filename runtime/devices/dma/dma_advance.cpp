// DMA controller: paced channels, timed completions, distances to the next
// event and the host CD-ROM write.
#include <cstdlib>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/dma/dma_internal.h"

// Turns elapsed cycles into DMA progress: dma_advance first lets the MDEC, GPU list and CD-ROM
// channels move words, then counts down the delayed completions. The MDEC and CD-ROM channels save
// cycles in a saturating accumulator, keep what they did not spend and write the address back to
// MADR, so the next step resumes there. The distance functions work from the same state to tell
// how far off the next event is. The host CD write skips the pacing but shares the execution
// context, capture hooks and log with channel 3.
static uint32_t sat_add(uint32_t a, uint32_t b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

// Bytes of a transfer from `start`, kept inside RAM.
static uint32_t bytes_in_ram(uint32_t start, uint64_t bytes) {
    if (start >= g_psx_ram_size) return 0;
    const uint64_t room = g_psx_ram_size - start;
    // Compared in 64 bits because callers pass words times four: 0x40000000 words are 4 GiB, which
    // would wrap to 0 in 32 bits.
    return uint32_t(bytes < room ? bytes : room);
}

// ---------------------------------------------------------------- MDEC

void dma_finish_async_mdec_transfer(uint32_t c) {
    const uint32_t where = dma_guest_address(g_dma.channels[c].madr);
    const uint32_t total = g_dma.mdec_async[c].total;
    if (c == 0) g_dma_dev.mdec_debug_dma_in_end(where, total);
    else g_dma_dev.mdec_debug_dma_out_end(where, total);
    // The address and total were read above because this wipes them. Dropping the delayed
    // completion as well keeps the countdown in dma_advance from completing the channel a second
    // time.
    g_dma.mdec_async[c] = DmaMdecAsync{};
    g_dma.delayed_complete[c] = DmaDelayedComplete{};
    dma_complete_transfer(c);
}

// Moves as many words as the saved cycles pay for, at one cycle a word on channel 0 and 14 on
// channel 1. A channel that is stopped or disabled keeps its state untouched.
void dma_advance_mdec_channel(uint32_t c, uint32_t n) {
    DmaMdecAsync& m = g_dma.mdec_async[c];
    DmaChannelRegs& r = g_dma.channels[c];
    if (!m.active || !(r.chcr & DMA_CHCR_START) || !dma_channel_enabled(c)) return;
    const bool to_device = (r.chcr & DMA_CHCR_TO_DEVICE) != 0;
    if ((c == 0) != to_device) {
        dma_finish_async_mdec_transfer(c);  // this direction has nothing to talk to
        return;
    }
    // Leaves before the cycles are added, so time spent waiting for the device earns no burst of
    // words later.
    if (!(c == 0 ? g_dma_dev.mdec_dma_write_ready() : g_dma_dev.mdec_dma_read_ready())) return;
    const uint32_t per_word = c == 0 ? 1 : 14;
    m.accumulated = sat_add(m.accumulated, n);
    if (m.accumulated < per_word) return;
    // With 30 cycles saved, channel 1 may move 30 / 14 = 2 words, and 2 cycles stay for the next
    // step.
    const uint32_t budget = m.accumulated / per_word;
    uint32_t a = dma_guest_address(r.madr);
    uint32_t moved = 0;
    if (c == 0 && !(r.chcr & DMA_CHCR_BACKWARDS)) {
        const uint8_t* ram = memory_get_ram_ptr();
        while (m.remaining > 0 && moved < budget && g_dma_dev.mdec_dma_write_ready()) {
            uint32_t run = m.remaining < budget - moved ? m.remaining : budget - moved;
            // The block is read straight from host memory, so a run must stop at the end of RAM;
            // the masking below then wraps the address and the loop goes on from there.
            const uint32_t left = (g_psx_ram_size - a) / 4;
            if (run > left) run = left;
            if (run == 0) break;
            const uint32_t took =
                g_dma_dev.mdec_dma_write_words(reinterpret_cast<const uint32_t*>(ram + a), run);
            // A device that takes nothing would otherwise keep this loop spinning, since neither
            // count would move.
            if (took == 0) break;
            // Capped at the run offered, so remaining cannot wrap below zero whatever count the
            // device returns.
            const uint32_t step = took < run ? took : run;
            m.remaining -= step;
            moved += step;
            a = (a + 4 * step) & g_psx_ram_mask & 0x7FFFFCu;
        }
    } else if (c == 0) {
        // Descending transfers go word by word, because the block write above can only hand over
        // ascending memory.
        while (m.remaining > 0 && moved < budget && g_dma_dev.mdec_dma_write_ready()) {
            g_dma_dev.mdec_dma_write_word(psx_read_word(a));
            a = dma_next_address(a, r.chcr);
            m.remaining--;
            moved++;
        }
    } else {
        const DmaExecContext saved = dma_ctx_enter(1, a, r.bcr, g_dma.ch_initiator_pc[1]);
        while (m.remaining > 0 && moved < budget && g_dma_dev.mdec_dma_read_ready()) {
            g_dma_cur_madr = a;
            psx_write_word(a, g_dma_dev.mdec_dma_read_word());
            a = dma_next_address(a, r.chcr);
            m.remaining--;
            moved++;
        }
        dma_ctx_leave(saved);
    }
    // Cannot underflow, as moved never exceeds the budget. Cycles left when the device stopped
    // early are kept.
    m.accumulated -= moved * per_word;
    // Must precede the finish, which reports MADR as the end address.
    r.madr = a;
    if (m.remaining == 0) dma_finish_async_mdec_transfer(c);
}

// ---------------------------------------------------------------- CD-ROM

void dma_advance_cdrom(uint32_t n) {
    DmaCdromAsync& cd = g_dma.cdrom_async;
    DmaChannelRegs& r = g_dma.channels[3];
    if (!cd.active || !(r.chcr & DMA_CHCR_START) || (r.chcr & DMA_CHCR_TO_DEVICE) || !dma_channel_enabled(3))
        return;
    if (!g_dma_dev.cdrom_dma_ready()) return;
    cd.accumulated = sat_add(cd.accumulated, n);
    const bool outside = dma_outside_capture_window(cd.start);
    // True only until the first word has moved, so the hook runs ahead of the stores that
    // overwrite the range.
    if (cd.remaining == cd.total && outside)
        g_dma_dev.overlay_capture_before_dma(cd.start, bytes_in_ram(cd.start, uint64_t(cd.total) * 4));
    uint32_t a = dma_guest_address(r.madr);
    uint32_t moved = 0;
    const DmaExecContext saved = dma_ctx_enter(3, a, r.bcr, g_dma.ch_initiator_pc[3]);
    while (cd.remaining > 0 && moved < cd.accumulated && g_dma_dev.cdrom_dma_ready()) {
        const uint32_t w = g_dma_dev.cdrom_dma_read();
        g_dma_cur_madr = a;
        psx_write_word(a, w);
        dma_cdrom_history_note_word(w);
        dirty_ram_mark_executable_range(a, 4);
        a = dma_next_address(a, r.chcr);
        cd.remaining--;
        moved++;
    }
    dma_ctx_leave(saved);
    cd.accumulated -= moved;
    r.madr = a;
    if (cd.remaining != 0) return;
    dma_cdrom_history_close(true);
    // The range is described as start plus length, which does not fit a descending transfer, so
    // those are neither logged nor captured.
    if (cd.total > 0 && !(r.chcr & DMA_CHCR_BACKWARDS) && outside) {
        const uint32_t len = bytes_in_ram(cd.start, uint64_t(cd.total) * 4);
        const int32_t lba = g_dma_dev.cdrom_get_setloc_lba();
        if (lba >= 0) dma_cd_log_append(lba, cd.start, len);
        // A non-zero length also proves that the start lies inside RAM, which the pointer
        // arithmetic relies on.
        if (len) g_dma_dev.overlay_capture_on_dma(cd.start, len, memory_get_ram_ptr() + cd.start);
    }
    // cd refers to the live state, so start and total are gone after this; it has to follow their
    // last use.
    cd = DmaCdromAsync{};
    g_dma.delayed_complete[3] = DmaDelayedComplete{};
    dma_complete_transfer(3);
}

// ---------------------------------------------------------------- advance

extern "C" void dma_advance(uint32_t cycles) {
    if (cycles == 0) return;
    g_dma_exec_depth++;
    dma_advance_mdec_channel(0, cycles);
    dma_advance_mdec_channel(1, cycles);
    dma_gpu_ll_advance_channel(cycles);
    dma_advance_cdrom(cycles);
    for (uint32_t c = 0; c < 7; ++c) {
        DmaDelayedComplete& d = g_dma.delayed_complete[c];
        if (!d.active) continue;
        // A delay equal to the step is due now: 100 left and 100 cycles completes, 101 left leaves
        // 1.
        if (d.remaining > cycles) {
            d.remaining -= cycles;
        } else {
            d = DmaDelayedComplete{};
            dma_complete_transfer(c);
        }
    }
    g_dma_exec_depth--;
}

// ---------------------------------------------------------------- distances

static uint32_t paced_distance(uint32_t remaining, uint32_t accumulated) {
    // Saved cycles count against the words left: 100 words with 30 saved give 70. More saved than
    // needed gives 0 instead of wrapping.
    return remaining > accumulated ? remaining - accumulated : 0;
}

// Takes the nearest completion among the paced and delayed channels, 0xFFFFFFFF if there is none.
// The stricter form also wants the DICR master enable and the channel's own bit, bit 19 for
// channel 3.
static uint32_t irq_distance(bool deliverable_only) {
    auto counts = [&](uint32_t c) {
        return !deliverable_only || ((g_dma.dicr & DMA_DICR_MASTER_ENABLE) && (g_dma.dicr & (1u << (16 + c))));
    };
    uint32_t best = 0xFFFFFFFFu;
    auto take = [&](uint32_t d) {
        if (d < best) best = d;
    };
    for (uint32_t c = 0; c < 2; ++c) {
        const DmaMdecAsync& m = g_dma.mdec_async[c];
        if (m.active && m.remaining > 0 && counts(c)) take(paced_distance(m.remaining, m.accumulated));
    }
    if (g_dma.cdrom_async.active && g_dma.cdrom_async.remaining > 0 && counts(3))
        take(paced_distance(g_dma.cdrom_async.remaining, g_dma.cdrom_async.accumulated));
    if (g_dma.gpu_linked_list.active && counts(2)) take(dma_gpu_ll_cycles_to_event(&g_dma.gpu_linked_list));
    for (uint32_t c = 0; c < 7; ++c)
        if (g_dma.delayed_complete[c].active && counts(c)) take(g_dma.delayed_complete[c].remaining);
    return best;
}

// Looks at I_MASK bit 3 alone; channels whose interrupt DICR holds back still count here.
extern "C" uint32_t dma_cycles_to_irq(uint32_t i_mask) {
    if (!(i_mask & 8u)) return 0xFFFFFFFFu;
    return irq_distance(false);
}

extern "C" uint32_t dma_cycles_to_deliverable_irq(uint32_t i_mask) {
    if (!(i_mask & 8u)) return 0xFFFFFFFFu;
    return irq_distance(true);
}

// Unlike the interrupt distances, this ignores both masks and looks at start bits, enables and
// device readiness, since transfers make progress whether or not an interrupt follows.
extern "C" uint32_t dma_cycles_to_internal_event(void) {
    uint32_t best = 0xFFFFFFFFu;
    auto take = [&](uint32_t d) {
        if (d < best) best = d;
    };
    const uint32_t chcr0 = g_dma.channels[0].chcr, chcr1 = g_dma.channels[1].chcr, chcr3 = g_dma.channels[3].chcr;
    if (g_dma.mdec_async[0].active && (chcr0 & DMA_CHCR_START) && dma_channel_enabled(0)) {
        // A channel 0 transfer in the wrong direction is finished without asking the device, so it
        // is due even when the MDEC is not ready.
        if (!(chcr0 & DMA_CHCR_TO_DEVICE) || g_dma_dev.mdec_dma_write_ready()) take(1);
    }
    if (g_dma.mdec_async[1].active && (chcr1 & DMA_CHCR_START) && dma_channel_enabled(1)) {
        if (chcr1 & DMA_CHCR_TO_DEVICE) take(1);
        else if (g_dma_dev.mdec_dma_read_ready())
            take(g_dma.mdec_async[1].accumulated >= 14 ? 1 : 14 - g_dma.mdec_async[1].accumulated);
    }
    if (g_dma.cdrom_async.active && (chcr3 & DMA_CHCR_START) && dma_channel_enabled(3)) {
        if ((chcr3 & DMA_CHCR_TO_DEVICE) || g_dma_dev.cdrom_dma_ready()) take(1);
    }
    if (g_dma.gpu_linked_list.active && (g_dma.channels[2].chcr & DMA_CHCR_START) && dma_channel_enabled(2))
        take(dma_gpu_ll_cycles_to_event(&g_dma.gpu_linked_list));
    for (uint32_t c = 0; c < 7; ++c)
        if (g_dma.delayed_complete[c].active) take(g_dma.delayed_complete[c].remaining);
    return best;
}

// ---------------------------------------------------------------- host CD write

extern "C" bool dma_host_cdrom_write(uint32_t address, const uint8_t* data, uint32_t length, int32_t tag) {
    if ((address & 3u) || (length & 3u)) return false;
    if (!data && length) return false;
    const uint32_t pos = address & g_psx_ram_mask & 0x7FFFFCu;
    if (pos >= g_psx_ram_size) return false;
    if (length == 0) return true;
    // Subtracting from the RAM size avoids the overflow that adding position and length could
    // cause.
    if (length > g_psx_ram_size - pos) return false;
    // Entered only after the checks, so no early return can leave the context set.
    const DmaExecContext saved = dma_ctx_enter(3, pos, length / 4, g_dma_initiator_pc);
    const bool outside = dma_outside_capture_window(pos);
    if (outside) g_dma_dev.overlay_capture_before_dma(pos, length);
    for (uint32_t i = 0; i < length; i += 4) {
        // Built byte by byte, so neither host byte order nor the alignment of data matters: 78 56
        // 34 12 becomes 0x12345678.
        const uint32_t w = uint32_t(data[i]) | (uint32_t(data[i + 1]) << 8) | (uint32_t(data[i + 2]) << 16) |
                           (uint32_t(data[i + 3]) << 24);
        g_dma_cur_madr = pos + i;
        psx_write_word(pos + i, w);
    }
    dirty_ram_mark_executable_range(pos, length);
    if (outside) {
        if (tag >= 0) dma_cd_log_append(tag, pos, length);
        // Runs after the stores because it is handed the RAM itself, not the caller's buffer.
        g_dma_dev.overlay_capture_on_dma(pos, length, memory_get_ram_ptr() + pos);
    }
    dma_ctx_leave(saved);
    return true;
}
