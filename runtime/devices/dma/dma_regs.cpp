// DMA controller: registers, channel start, completion and cancellation.
#include <cstdio>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/memory_direct.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/dma/dma_internal.h"
#include "runtime/include/psx_contract.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/overlay/overlay.h"

// Holds the DMA registers and turns a CHCR write with the start bit into work on one of seven
// channels. dma_write_masked merges the value and calls try_execute, which counts the words, sets
// the execution context and calls the channel's start function. MDEC and CD-ROM starts arm a paced
// record in g_dma; GPU block copies and SPU transfers move their words at once and delay the
// completion; channels 5 and 6 finish within the call. dma_complete_transfer clears the start bit
// and may raise the interrupt, while clearing the start bit by a write cancels pending work.
int32_t g_dma_exec_depth = 0;
// The channel whose words are being moved, or -1 outside any transfer.
int32_t g_dma_cur_ch = -1;
uint32_t g_dma_cur_madr = 0;
uint32_t g_dma_cur_bcr = 0;
uint32_t g_dma_initiator_pc = 0;

DmaController g_dma;

static const DmaDeviceOps k_dma_real_devices = {
    gpu_write_gp0,
    gpu_set_gp0_source,
    gpu_read_gpuread,
    spu_dma_write,
    spu_dma_read,
    mdec_dma_write_ready,
    mdec_dma_read_ready,
    mdec_dma_write_word,
    mdec_dma_write_words,
    mdec_dma_read_word,
    mdec_debug_dma_in_start,
    mdec_debug_dma_out_start,
    mdec_debug_dma_in_end,
    mdec_debug_dma_out_end,
    cdrom_dma_ready,
    cdrom_dma_read,
    cdrom_dma_sector_word_count,
    cdrom_get_setloc_lba,
    overlay_capture_before_dma,
    overlay_capture_on_dma,
    psx_devices_service_to_now,
};
DmaDeviceOps g_dma_dev = k_dma_real_devices;

// Restores the real devices first, then overlays the members set in ops. A null member keeps the
// real function, and a null ops leaves the real set in place, so overrides from an earlier call do
// not linger.
extern "C" void dma_set_device_ops(const DmaDeviceOps* ops) {
    g_dma_dev = k_dma_real_devices;
    if (!ops) return;
    // Every member is a function pointer of its own type; copy the set ones.
    using Slot = void (*)(void);
    // Treating the struct as an array of pointers lets one loop cover all members. The assert
    // catches a size that is not a whole number of pointers.
    Slot dst[sizeof(DmaDeviceOps) / sizeof(Slot)];
    Slot src[sizeof(DmaDeviceOps) / sizeof(Slot)];
    static_assert(sizeof dst == sizeof(DmaDeviceOps), "device ops are function pointers only");
    std::memcpy(dst, &g_dma_dev, sizeof dst);
    std::memcpy(src, ops, sizeof src);
    for (size_t i = 0; i < sizeof dst / sizeof dst[0]; ++i)
        if (src[i]) dst[i] = src[i];
    std::memcpy(&g_dma_dev, dst, sizeof dst);
}

// ---------------------------------------------------------------- helpers

DmaExecContext dma_ctx_enter(int32_t ch, uint32_t madr, uint32_t bcr, uint32_t pc) {
    DmaExecContext saved{g_dma_cur_ch, g_dma_cur_madr, g_dma_cur_bcr, g_dma_initiator_pc};
    g_dma_exec_depth++;
    g_dma_cur_ch = ch;
    g_dma_cur_madr = madr;
    g_dma_cur_bcr = bcr;
    g_dma_initiator_pc = pc;
    return saved;
}

void dma_ctx_leave(const DmaExecContext& saved) {
    g_dma_exec_depth--;
    g_dma_cur_ch = saved.ch;
    g_dma_cur_madr = saved.madr;
    g_dma_cur_bcr = saved.bcr;
    g_dma_initiator_pc = saved.pc;
}

// Bit 31 is computed on reading and not stored: it is set by the force bit, or by the master
// enable together with a channel flag. For example, 0x08880000 (flag and enable of channel 3 plus
// master enable) reads as 0x88880000.
uint32_t dma_dicr_read_form(uint32_t dicr) {
    const bool master = (dicr & DMA_DICR_FORCE) || ((dicr & DMA_DICR_MASTER_ENABLE) && (dicr & DMA_DICR_FLAGS));
    return (dicr & 0x7FFFFFFFu) | (master ? 0x80000000u : 0u);
}

static bool master_flag(uint32_t dicr) { return (dma_dicr_read_form(dicr) >> 31) != 0; }

// Drops the segment bits and the low two bits, and keeps the address inside the RAM size in use.
uint32_t dma_guest_address(uint32_t madr) { return madr & g_psx_ram_mask & 0x7FFFFCu; }

uint32_t dma_next_address(uint32_t address, uint32_t chcr) {
    // Adding 0x7FFFFC steps back by 4 once the mask is applied: 0x100 becomes 0x8000FC, which
    // masks to 0xFC. Stepping back from 0 lands on the last word of RAM.
    return (address + ((chcr & DMA_CHCR_BACKWARDS) ? 0x7FFFFCu : 4u)) & g_psx_ram_mask & 0x7FFFFCu;
}

// True below 0x1C0000 and above 0x1FFFFF, judged on the low 23 bits: 0x801C0000 masks to 0x1C0000
// and gives false.
bool dma_outside_capture_window(uint32_t address) {
    const uint32_t a = address & 0x7FFFFFu;
    return a < 0x1C0000u || a > 0x1FFFFFu;
}

// Word count of a channel's transfer, saturated to 32 bits.
static uint32_t transfer_word_count(uint32_t c) {
    const DmaChannelRegs& r = g_dma.channels[c];
    const uint32_t lo = r.bcr & 0xFFFFu;
    uint64_t n;
    // A zero block size on channel 3 takes the length from the drive's sector; on the other
    // channels it means 0x10000 words.
    if (c == 3 && lo == 0) n = g_dma_dev.cdrom_dma_sector_word_count();
    else n = lo ? lo : 0x10000u;
    // Block mode multiplies by the block count in the upper half: BCR 0x00100020 gives 0x20 * 0x10
    // = 0x200 words. The product is 64-bit so that the clamp below can see an overflow.
    if (dma_sync_mode(r.chcr) == 1) {
        const uint32_t hi = r.bcr >> 16;
        n *= hi ? hi : 1u;
    }
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
}

static void validate_transfer_length(uint32_t c, uint32_t words) {
    const DmaChannelRegs& r = g_dma.channels[c];
    // Other cases take at most 0x10000 words from the low half of BCR, far below the limit of
    // 0x80000 words (2 MB).
    const bool checked = dma_sync_mode(r.chcr) == 1 || (c == 3 && (r.bcr & 0xFFFFu) == 0);
    if (!checked || words <= 0x80000u) return;
    char msg[160];
    std::snprintf(msg, sizeof msg, "DMA ch%d insane transfer length 0x%X words (MADR=0x%08X BCR=0x%08X CHCR=0x%08X)",
                  int(c), words, r.madr, r.bcr, r.chcr);
    psx_fatal_halt(msg);
}

// ---------------------------------------------------------------- completion

void dma_complete_transfer(uint32_t c) {
    DmaChannelRegs& r = g_dma.channels[c];
    const uint32_t dicr_before = g_dma.dicr;
    const uint32_t istat_before = i_stat;
    r.chcr &= ~(DMA_CHCR_START | DMA_CHCR_TRIGGER);
    if ((g_dma.dicr & DMA_DICR_MASTER_ENABLE) && (g_dma.dicr & (1u << (16 + c)))) {
        const bool was = master_flag(g_dma.dicr);
        g_dma.dicr |= 1u << (24 + c);
        // The interrupt is raised when the master flag goes from clear to set. If another
        // channel's flag already holds it set, this completion adds its flag without a new
        // interrupt.
        if (!was) psx_irq_raise(3, (g_dma.dicr >> 24) & 0x7Fu);
    }
    dma_trace_record('C', int32_t(c), 0, 0, 0, 0, dicr_before, istat_before);
    event_ring_record_aux(EVENT_DMA_DONE, uint8_t(c), r.chcr);
    event_ring_record_aux(EVENT_DEQ, uint8_t(EVENT_SRC_DMA_BASE + c), r.chcr);
}

// Discards pending work without setting a DICR flag or raising an interrupt. Words already moved
// stay moved.
void dma_cancel_async_transfer(uint32_t c) {
    if (c <= 1) {
        g_dma.mdec_async[c] = DmaMdecAsync{};
    } else if (c == 3) {
        // Closes the history entry as incomplete; this is harmless when none is open.
        dma_cdrom_history_close(false);
        const uint32_t start = g_dma.cdrom_async.start;
        g_dma.cdrom_async = DmaCdromAsync{};
        // The start address outlives the cancel, while the counts and the active flag go back to
        // zero.
        g_dma.cdrom_async.start = start;
    } else if (c == 2 && g_dma.gpu_linked_list.active) {
        dma_gpu_ll_cancel_walk();
    }
    g_dma.delayed_complete[c] = DmaDelayedComplete{};
}

// Called after the words have been copied and MADR updated, so the delay affects only when the
// start bit clears and the interrupt arrives. During a render pass the completion happens at once.
static void arm_or_complete(uint32_t c, uint64_t cycles, uint32_t words) {
    if (g_psx_render_pass_active) {
        dma_complete_transfer(c);
        return;
    }
    DmaDelayedComplete& d = g_dma.delayed_complete[c];
    d.active = 1;
    d.words = words;
    d.remaining = cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(cycles);
    event_ring_record_aux(EVENT_DMA_SCHED, uint8_t(c), g_dma.channels[c].chcr);
}

// ---------------------------------------------------------------- channel work

static void start_gpu(void) {
    DmaChannelRegs& r = g_dma.channels[2];
    const uint32_t sync = dma_sync_mode(r.chcr);
    const bool from_ram = (r.chcr & DMA_CHCR_TO_DEVICE) != 0;
    // Linked-list mode from RAM is handed to the walker, which ends or cancels on its own path.
    if (sync == 2 && from_ram) {
        dma_gpu_ll_start_walk();
        return;
    }
    const uint32_t lo = r.bcr & 0xFFFFu, hi = r.bcr >> 16;
    uint32_t words;
    if (from_ram) words = sync == 1 ? hi * lo : (lo ? lo : 0x10000u);
    else words = sync == 1 ? hi * lo : 0;
    const uint32_t start = dma_guest_address(r.madr);
    if (words == 0) {
        r.madr = start;
        dma_complete_transfer(2);
        return;
    }
    uint32_t a = start;
    for (uint32_t i = 0; i < words; ++i) {
        // Keeps the context's address on the word being moved, since MADR itself is updated after
        // the loop.
        g_dma_cur_madr = a;
        if (from_ram) {
            const uint32_t w = psx_read_word(a);
            // The source address is set before the write so that the GPU side can tie the word to
            // its place in RAM.
            g_dma_dev.gpu_set_gp0_source(a);
            g_dma_dev.gpu_write_gp0(w);
        } else {
            psx_write_word(a, g_dma_dev.gpu_read_gpuread());
        }
        a = dma_next_address(a, r.chcr);
    }
    r.madr = a;
    // Charges one cycle for each word.
    arm_or_complete(2, words, words);
}

static void start_cdrom(uint32_t words) {
    DmaChannelRegs& r = g_dma.channels[3];
    // A transfer towards the drive moves nothing: the start bits clear with no completion record
    // and no interrupt.
    if (r.chcr & DMA_CHCR_TO_DEVICE) {
        r.chcr &= ~(DMA_CHCR_START | DMA_CHCR_TRIGGER);
        return;
    }
    // A second start while a transfer is running leaves its counts and history entry untouched.
    if (g_dma.cdrom_async.active) return;
    // Only arms the transfer: remaining starts equal to total, and the words are moved later by
    // the paced side.
    g_dma.cdrom_async = DmaCdromAsync{1, 0, words, words, 0, dma_guest_address(r.madr)};
    dma_cdrom_history_open(words);
    // With nothing to move, the history entry is closed before the completion, so its end values
    // show DICR as it was before this transfer's flag.
    if (words == 0) {
        dma_cdrom_history_close(true);
        g_dma.cdrom_async.active = 0;
        dma_complete_transfer(3);
    }
}

// Copies the whole block at once, then delays completion by 48 cycles per word: 1000 words finish
// after 48000 cycles.
static void start_spu(uint32_t words) {
    DmaChannelRegs& r = g_dma.channels[4];
    const bool to_spu = (r.chcr & DMA_CHCR_TO_DEVICE) != 0;
    const uint32_t start = dma_guest_address(r.madr);
    uint32_t a = start;
    for (uint32_t i = 0; i < words; ++i) {
        g_dma_cur_madr = a;
        if (to_spu) g_dma_dev.spu_dma_write(psx_read_word(a));
        else psx_write_word(a, g_dma_dev.spu_dma_read());
        a = dma_next_address(a, r.chcr);
    }
    // Logs the address the transfer began at, because a has moved past the last word by now.
    audio_trace_event(to_spu ? AUDIO_EV_DMA : AUDIO_EV_DMA_OUT, words, start);
    r.madr = a;
    arm_or_complete(4, uint64_t(words) * 48u, words);
}

// No device is attached here: words read from RAM are discarded, and transfers into RAM store
// zeros. It completes without delay.
static void start_pio(uint32_t words) {
    DmaChannelRegs& r = g_dma.channels[5];
    uint32_t a = dma_guest_address(r.madr);
    for (uint32_t i = 0; i < words; ++i) {
        g_dma_cur_madr = a;
        if (r.chcr & DMA_CHCR_TO_DEVICE) (void)psx_read_word(a);
        else psx_write_word(a, 0);
        a = dma_next_address(a, r.chcr);
    }
    r.madr = a;
    dma_complete_transfer(5);
}

// Builds a table of links running down from MADR. With MADR 0x100 and 3 words, 0x100 gets 0xFC,
// 0xFC gets 0xF8 and 0xF8 gets the end marker 0xFFFFFF. MADR keeps its value, as only the local
// address moves.
static void start_otc(void) {
    DmaChannelRegs& r = g_dma.channels[6];
    const uint32_t n = (r.bcr & 0xFFFFu) ? (r.bcr & 0xFFFFu) : 0x10000u;
    uint32_t a = r.madr & g_psx_ram_mask & 0x7FFFFFu;
    // Each word links to the one below it and the last ends the table; the
    // links on a page only RAM sees go straight in, a page at a time.
    const bool plain = memory_direct_dma_plain();
    for (uint32_t i = 0; i < n;) {
        // The last word is left to the slow path because it holds the end marker, not a link.
        if (plain && i + 1 < n)
            if (uint8_t* const page = memory_direct_dma_page(a & ~3u)) {
                uint32_t off = a & 0xFFCu;
                // Words from here down to the start of the page: an offset of 0x010 gives 5, for
                // 0x10, 0xC, 8, 4 and 0. The next line keeps the run short of the final word.
                uint32_t run = off / 4 + 1;
                if (run > n - 1 - i) run = n - 1 - i;
                // Reports the run before a is changed by the store loop.
                memory_direct_dma_note_words_down(a & ~3u, run);
                for (uint32_t k = 0; k < run; ++k, off -= 4, a -= 4) memory_store32(page + off, (a - 4) & 0xFFFFFCu);
                // A run that ends at address 0 leaves a below zero; the mask brings it back to the
                // top of RAM.
                a &= g_psx_ram_mask;
                i += run;
                continue;
            }
        g_dma_cur_madr = a;
        psx_write_word(a, i + 1 < n ? ((a - 4) & 0xFFFFFCu) : 0x00FFFFFFu);
        a = (a - 4) & g_psx_ram_mask;  // a table below address 0 wraps inside RAM
        ++i;
    }
    dma_complete_transfer(6);
}

// Arms the paced record and moves no words. A start while the channel is active is ignored, so the
// running counts survive.
static void start_mdec(uint32_t c, uint32_t words) {
    DmaMdecAsync& m = g_dma.mdec_async[c];
    if (m.active) return;
    m = DmaMdecAsync{1, 0, words, words, 0, 0};
    const uint32_t start = dma_guest_address(g_dma.channels[c].madr);
    if (c == 0) g_dma_dev.mdec_debug_dma_in_start(start);
    else g_dma_dev.mdec_debug_dma_out_start(start);
    m.started = 1;
}

static void try_execute(uint32_t c) {
    DmaChannelRegs& r = g_dma.channels[c];
    // Needs both the start bit and the channel's DPCR enable bit. If the channel is disabled, CHCR
    // keeps the value just written and nothing runs.
    if (!(r.chcr & DMA_CHCR_START) || !dma_channel_enabled(c)) return;
    // The trigger bit clears as the transfer begins; the start bit stays set until completion.
    r.chcr &= ~DMA_CHCR_TRIGGER;
    const uint32_t words = transfer_word_count(c);
    dma_trace_record('S', int32_t(c), words, 0, 0, 0, g_dma.dicr, i_stat);
    event_ring_record_aux(EVENT_DMA_KICK, uint8_t(c), r.chcr);
    event_ring_record_aux(EVENT_ENQ, uint8_t(EVENT_SRC_DMA_BASE + c), words);
    const bool linked_list = c == 2 && dma_sync_mode(r.chcr) == 2 && (r.chcr & DMA_CHCR_TO_DEVICE);
    // In linked-list mode the lengths come from the nodes, so a count derived from BCR says
    // nothing about the transfer.
    if (!linked_list) validate_transfer_length(c, words);
    // Kept per channel because the context's PC is restored when this call returns, while a paced
    // transfer goes on after it.
    g_dma.ch_initiator_pc[c] = g_debug_last_store_pc;
    const DmaExecContext saved = dma_ctx_enter(int32_t(c), r.madr, r.bcr, g_dma.ch_initiator_pc[c]);
    switch (c) {
    case 0:
    case 1: start_mdec(c, words); break;
    case 2: start_gpu(); break;
    case 3: start_cdrom(words); break;
    case 4: start_spu(words); break;
    case 5: start_pio(words); break;
    default: start_otc(); break;
    }
    dma_ctx_leave(saved);
}

// ---------------------------------------------------------------- registers

extern "C" void dma_power_on_reset(void) {
    // Runs while g_dma still holds the walker's old state, which the next line wipes.
    dma_gpu_ll_power_on_reset();
    g_dma = DmaController{};
    // Bit 3 of each nibble is the enable bit that dma_channel_enabled tests. The nibbles 1 to 7
    // leave it clear, so no channel can start until DPCR is written.
    g_dma.dpcr = 0x07654321u;
    g_dma_exec_depth = 0;
    g_dma_cur_ch = -1;
    g_dma_cur_madr = 0;
    g_dma_cur_bcr = 0;
    g_dma_initiator_pc = 0;
    dma_stats_reset();
}

extern "C" void dma_init(void) { dma_power_on_reset(); }

// Returns the same register values as dma_read but without side effects: no note to the list
// walker and no open-bus count.
extern "C" uint32_t dma_peek(uint32_t address) {
    if (address == 0x1F8010F4u) return dma_dicr_read_form(g_dma.dicr);
    if (address == 0x1F8010F0u) return g_dma.dpcr;
    if (address < 0x1F801080u || address > 0x1F8010EFu) return 0;
    const DmaChannelRegs& ch = g_dma.channels[(address - 0x1F801080u) / 16];
    switch ((address / 4) % 4) {
    case 0: return ch.madr;
    case 1: return ch.bcr;
    case 2: return ch.chcr;
    default: return 0;
    }
}

extern "C" uint32_t dma_read(uint32_t address) {
    if (address == 0x1F8010F4u) return dma_dicr_read_form(g_dma.dicr);
    if (address == 0x1F8010F0u) return g_dma.dpcr;
    if (address >= 0x1F801080u && address <= 0x1F8010EFu) {
        // Each channel spans 16 bytes: 0x1F8010A8 is offset 0x28, so channel 2, and word 2 of its
        // block, CHCR.
        const uint32_t c = (address - 0x1F801080u) / 16;
        switch ((address / 4) % 4) {
        case 0: return g_dma.channels[c].madr;
        case 1: return g_dma.channels[c].bcr;
        case 2:
            // The walker is told before the value is fetched, so the read returns CHCR as it
            // stands after that call.
            if (c == 2) dma_gpu_ll_note_chcr_read();
            return g_dma.channels[c].chcr;
        default: return 0;
        }
    }
    g_io_openbus_reads++;
    return 0;
}

extern "C" void dma_write(uint32_t address, uint32_t value) { dma_write_masked(address, value, 0xFFFFFFFFu); }

static uint32_t merge(uint32_t old, uint32_t value, uint32_t mask) { return (old & ~mask) | (value & mask); }

// mask marks the bits being written, which lets narrow writes share this path with full words.
extern "C" void dma_write_masked(uint32_t address, uint32_t value, uint32_t mask) {
    if (address == 0x1F8010F4u) {
        const uint32_t old = g_dma.dicr;
        const uint32_t istat_before = i_stat;
        // The writable bits exclude the flags in 24 to 30, the computed bit 31 and bits 7 to 14,
        // which are therefore not stored.
        const uint32_t writable = mask & 0x00FF807Fu;
        uint32_t d = merge(old, value, writable);
        // Writing 1 to a flag clears it and writing 0 leaves it: 0x08000000 acknowledges channel 3
        // alone.
        d &= ~(value & mask & DMA_DICR_FLAGS);
        g_dma.dicr = d;
        const bool forced = (value & mask & DMA_DICR_FORCE) != 0;
        // A write can raise the interrupt too, for example by turning on the master enable while a
        // flag is set. It fires only if the master flag was clear before.
        if (!master_flag(old) && (forced || ((d & DMA_DICR_MASTER_ENABLE) && (d & DMA_DICR_FLAGS))))
            psx_irq_raise(3, (d >> 24) & 0x7Fu);
        dma_trace_record('W', -1, 0, address, value, mask, old, istat_before);
        return;
    }
    if (address == 0x1F8010F0u) {
        g_dma.dpcr = merge(g_dma.dpcr, value, mask);
        return;
    }
    if (address >= 0x1F801080u && address <= 0x1F8010EFu) {
        const uint32_t c = (address - 0x1F801080u) / 16;
        DmaChannelRegs& r = g_dma.channels[c];
        switch ((address / 4) % 4) {
        case 0: r.madr = merge(r.madr, value, mask); break;
        case 1: r.bcr = merge(r.bcr, value, mask); break;
        case 2:
            r.chcr = merge(r.chcr, value, mask);
            // A write that does not cover bit 24 changes the register without starting or
            // cancelling anything.
            if (mask & DMA_CHCR_START) {
                if (value & DMA_CHCR_START) try_execute(c);
                else dma_cancel_async_transfer(c);
            }
            break;
        default: break;
        }
        return;
    }
    g_io_openbus_writes++;
}

extern "C" uint32_t dma_get_dicr(void) { return dma_dicr_read_form(g_dma.dicr); }
extern "C" uint32_t dma_get_dpcr(void) { return g_dma.dpcr; }
extern "C" int dma_gpu_linked_list_active(void) { return g_dma.gpu_linked_list.active != 0; }

// The paced record alone is not enough: CHCR must still show a started transfer into RAM and DPCR
// must still enable the channel.
extern "C" int dma_cdrom_transfer_active(void) {
    const uint32_t chcr = g_dma.channels[3].chcr;
    return g_dma.cdrom_async.active && (chcr & DMA_CHCR_START) && !(chcr & DMA_CHCR_TO_DEVICE) && dma_channel_enabled(3);
}
