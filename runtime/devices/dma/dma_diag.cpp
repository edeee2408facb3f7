// DMA controller diagnostics: the trace ring, the CD-ROM DMA history, the
// CD-ROM DMA log and the debug-server state record. The rings are large, so
// they are allocated when the first record arrives.
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/dma/dma_internal.h"
#include "runtime/include/psx_contract.h"

// Sequences and positions; the rings themselves stay allocated across resets.
struct DmaStats {
    // Counts trace records since the last reset, so the newest record sits in the slot for
    // trace_seq - 1.
    uint64_t trace_seq;
    uint64_t cdrom_history_seq;
    // Record of the transfer in progress. It is built here between open and close and copied into
    // the ring at close, so ring readers see finished records.
    DmaCdromHistoryRecord cdrom_active_entry;
    bool cdrom_history_active;
    // dma_cd_log_append indexes the ring with this value unmasked, so the ring size and the 16-bit
    // range have to agree.
    uint16_t cd_log_head;  // 16 bits: wraps with the ring
    uint32_t cd_log_total;
};
static DmaStats s_dma_stats;

struct CdDmaLogEntry {
    uint32_t tag, address, length;
};
static DmaTraceRecord* s_trace_ring = nullptr;
static DmaCdromHistoryRecord* s_cdrom_history_ring = nullptr;
static CdDmaLogEntry* s_cd_log_ring = nullptr;

// Returns the ring, allocating it zeroed on first use. If the allocation fails the pointer stays
// null, so the next record tries again and each caller has to handle a null result.
template <class T>
static T* ring_alloc(T*& ring, size_t n) {
    if (!ring) ring = static_cast<T*>(std::calloc(n, sizeof(T)));
    return ring;
}

// ---------------------------------------------------------------- trace

void dma_trace_record(uint32_t kind, int32_t channel, uint32_t words, uint32_t reg_address, uint32_t value,
                      uint32_t byte_mask, uint32_t dicr_before, uint32_t i_stat_before) {
    // Without a ring the record is dropped and trace_seq stays put, so the count covers stored
    // records only.
    if (!ring_alloc(s_trace_ring, DMA_TRACE_RING)) return;
    // The mask replaces a modulo, which holds only while DMA_TRACE_RING is a power of two.
    DmaTraceRecord& t = s_trace_ring[s_dma_stats.trace_seq & (DMA_TRACE_RING - 1)];
    // The slot may still hold an older record, and the branches below fill different fields by
    // kind, so it is cleared first.
    t = DmaTraceRecord{};
    t.seq = s_dma_stats.trace_seq++;
    t.frame = uint32_t(g_frame_count);
    t.kind = kind;
    t.channel = channel;
    t.words = kind == 'S' ? words : 0;
    // A 'W' record describes a DICR write and comes with channel -1, so it carries the written
    // value in place of channel registers.
    if (kind == 'W') {
        t.reg_address = reg_address;
        t.value = value;
        t.byte_mask = byte_mask;
    } else if (channel >= 0 && channel < 7) {
        t.madr = g_dma.channels[channel].madr;
        t.bcr = g_dma.channels[channel].bcr;
        t.chcr = g_dma.channels[channel].chcr;
    }
    t.dpcr = g_dma.dpcr;
    t.dicr_before = dma_dicr_read_form(dicr_before);
    // Reads the live register, so callers record after changing DICR and pass the earlier value in
    // as dicr_before.
    t.dicr_after = dma_dicr_read_form(g_dma.dicr);
    t.i_stat_before = i_stat_before;
    t.i_stat_after = i_stat;
    t.func_addr = g_debug_current_func_addr;
    t.last_store_pc = g_debug_last_store_pc;
}

void dma_trace_reset(void) {
    if (s_trace_ring) std::memset(s_trace_ring, 0, sizeof(DmaTraceRecord) * DMA_TRACE_RING);
    s_dma_stats.trace_seq = 0;
}

// The rings are cleared in place and stay allocated. The final assignment is what returns the
// CD-ROM log's head and total to zero.
void dma_stats_reset(void) {
    dma_trace_reset();
    dma_cdrom_history_reset();
    if (s_cd_log_ring) std::memset(s_cd_log_ring, 0, sizeof(CdDmaLogEntry) * CD_DMA_LOG_ENTRIES);
    s_dma_stats = DmaStats{};
}

// Returns the running count, not a slot. The pointer handed out is null until a first record has
// allocated the ring.
extern "C" uint64_t dma_debug_get_trace(const DmaTraceRecord** ring) {
    if (ring) *ring = s_trace_ring;
    return s_dma_stats.trace_seq;
}

extern "C" void dma_debug_clear_trace(void) { dma_trace_reset(); }

// ---------------------------------------------------------------- CD-ROM DMA history

static void fifo_fields(const CdromDebugSnapshot& s, uint32_t* pos, uint8_t* held) {
    *pos = uint32_t(s.fifo_position);
    *held = s.fifo_held;
}

// Captures the registers and drive state before any word moves, so MADR still holds the start
// address. An entry left open is overwritten.
void dma_cdrom_history_open(uint32_t words_planned) {
    DmaCdromHistoryRecord& e = s_dma_stats.cdrom_active_entry;
    e = DmaCdromHistoryRecord{};
    const DmaChannelRegs& r = g_dma.channels[3];
    e.frame_start = uint32_t(g_frame_count);
    e.start_address = dma_guest_address(r.madr);
    e.words_planned = words_planned;
    e.bcr = r.bcr;
    e.chcr = r.chcr;
    e.dpcr = g_dma.dpcr;
    e.dicr_start = dma_dicr_read_form(g_dma.dicr);
    e.i_stat_start = i_stat;
    e.func_addr = g_debug_current_func_addr;
    e.last_store_pc = g_debug_last_store_pc;
    CdromDebugSnapshot s{};
    cdrom_debug_snapshot(&s);
    e.cd_lba = uint32_t(s.last_lba);
    // Falls back to the last sector's size when the snapshot reports no FIFO size.
    e.fifo_size = uint32_t(s.fifo_size > 0 ? s.fifo_size : s.last_size);
    fifo_fields(s, &e.fifo_pos_start, &e.fifo_held_start);
    e.sector_mode = s.last_mode ? s.last_mode : s.mode_reg;
    s_dma_stats.cdrom_history_active = true;
}

// Keeps the first 16 and the last 16 words. After 20 words, first_words holds words 0 to 15 and
// last_words holds 4 to 19; a transfer of 16 or fewer appears in full in both.
void dma_cdrom_history_note_word(uint32_t word) {
    if (!s_dma_stats.cdrom_history_active) return;
    DmaCdromHistoryRecord& e = s_dma_stats.cdrom_active_entry;
    e.words_moved++;
    if (e.first_count < 16) e.first_words[e.first_count++] = word;
    if (e.last_count < 16) {
        e.last_words[e.last_count++] = word;
    } else {
        // Shifting down by one keeps last_words ordered from oldest to newest.
        std::memmove(e.last_words, e.last_words + 1, sizeof(uint32_t) * 15);
        e.last_words[15] = word;
    }
}

// Does nothing when no entry is open, so the cancel path can call it unconditionally. completed is
// false for a cancelled transfer.
void dma_cdrom_history_close(bool completed) {
    if (!s_dma_stats.cdrom_history_active) return;
    s_dma_stats.cdrom_history_active = false;
    DmaCdromHistoryRecord& e = s_dma_stats.cdrom_active_entry;
    e.frame_end = uint32_t(g_frame_count);
    e.end_address = dma_guest_address(g_dma.channels[3].madr);
    e.dicr_end = dma_dicr_read_form(g_dma.dicr);
    e.i_stat_end = i_stat;
    CdromDebugSnapshot s{};
    cdrom_debug_snapshot(&s);
    fifo_fields(s, &e.fifo_pos_end, &e.fifo_held_end);
    e.completed = completed;
    // The entry is already closed by now, so a failed allocation loses this one record and leaves
    // the sequence unchanged.
    if (!ring_alloc(s_cdrom_history_ring, DMA_CDROM_HISTORY_RING)) return;
    e.seq = s_dma_stats.cdrom_history_seq;
    s_cdrom_history_ring[s_dma_stats.cdrom_history_seq & (DMA_CDROM_HISTORY_RING - 1)] = e;
    s_dma_stats.cdrom_history_seq++;
}

// Also drops an entry in progress: later words and the close of that transfer are ignored until
// the next open.
void dma_cdrom_history_reset(void) {
    if (s_cdrom_history_ring)
        std::memset(s_cdrom_history_ring, 0, sizeof(DmaCdromHistoryRecord) * DMA_CDROM_HISTORY_RING);
    s_dma_stats.cdrom_history_seq = 0;
    s_dma_stats.cdrom_history_active = false;
    s_dma_stats.cdrom_active_entry = DmaCdromHistoryRecord{};
}

extern "C" uint64_t dma_debug_get_cdrom_history(const DmaCdromHistoryRecord** ring) {
    if (ring) *ring = s_cdrom_history_ring;
    return s_dma_stats.cdrom_history_seq;
}

extern "C" void dma_debug_clear_cdrom_history(void) { dma_cdrom_history_reset(); }

// ---------------------------------------------------------------- CD-ROM DMA log

void dma_cd_log_append(int32_t tag, uint32_t address, uint32_t length) {
    if (!ring_alloc(s_cd_log_ring, CD_DMA_LOG_ENTRIES)) return;
    s_cd_log_ring[s_dma_stats.cd_log_head] = CdDmaLogEntry{uint32_t(tag), address, length};
    s_dma_stats.cd_log_head++;
    s_dma_stats.cd_log_total++;
}

extern "C" uint32_t cd_dma_log_get_total(void) { return s_dma_stats.cd_log_total; }

// index counts entries since the last reset and is not a ring slot. With a ring of N entries and a
// total of N + 5, indices 5 to N + 4 can be read and older ones are gone.
extern "C" int cd_dma_log_get_entry(uint32_t index, int32_t* tag, uint32_t* address, uint32_t* length) {
    const uint32_t total = s_dma_stats.cd_log_total;
    const uint32_t oldest = total > CD_DMA_LOG_ENTRIES ? total - CD_DMA_LOG_ENTRIES : 0;
    if (!s_cd_log_ring || index < oldest || index >= total) {
        // On failure only the tag is written; address and length keep whatever the caller had in
        // them.
        if (tag) *tag = -1;
        return 0;
    }
    const CdDmaLogEntry& e = s_cd_log_ring[index & (CD_DMA_LOG_ENTRIES - 1)];
    if (tag) *tag = int32_t(e.tag);
    if (address) *address = e.address;
    if (length) *length = e.length;
    return 1;
}

// ---------------------------------------------------------------- state record

extern "C" void dma_debug_get_state(DmaDebugState* out) {
    if (!out) return;
    out->dpcr = g_dma.dpcr;
    out->dicr = dma_dicr_read_form(g_dma.dicr);
    for (uint32_t c = 0; c < 7; ++c) {
        DmaDebugChannel& o = out->ch[c];
        // An idle channel reports its registers with pending and both progress values at zero.
        o = DmaDebugChannel{g_dma.channels[c].madr, g_dma.channels[c].bcr, g_dma.channels[c].chcr, 0, 0, 0};
        const DmaDelayedComplete& d = g_dma.delayed_complete[c];
        // The meaning of the progress pair depends on the branch: words remaining and the
        // accumulated count for paced MDEC and CD-ROM transfers, list position for the GPU walker,
        // word count and time left for a delayed completion.
        if (c <= 1 && g_dma.mdec_async[c].active) {
            o.pending = 1;
            o.progress0 = g_dma.mdec_async[c].remaining;
            o.progress1 = g_dma.mdec_async[c].accumulated;
        } else if (c == 3 && g_dma.cdrom_async.active) {
            o.pending = 1;
            o.progress0 = g_dma.cdrom_async.remaining;
            o.progress1 = g_dma.cdrom_async.accumulated;
        } else if (c == 2 && g_dma.gpu_linked_list.active) {
            o.pending = 1;
            // Words still to send from the current node: with 5 words in the node and word_index
            // 2, this gives 3.
            o.progress0 = g_dma.gpu_linked_list.words_in_node - g_dma.gpu_linked_list.word_index;
            o.progress1 = g_dma.gpu_linked_list.countdown;
        } else if (d.active) {
            o.pending = 1;
            o.progress0 = d.words;
            o.progress1 = d.remaining;
        }
    }
}
