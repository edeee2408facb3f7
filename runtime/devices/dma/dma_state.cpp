// DMA controller: the 253-byte machine-state section.
#include "runtime/devices/dma/dma_internal.h"
#include "runtime/state/section_io.h"
#include "runtime/patches/widescreen.h"

namespace {

bool flag_ok(uint8_t v) { return v <= 1; }

// Everything a restored controller relies on: flags are 0/1, paced counts
// never exceed their totals, the walker is in a phase it can be in.
bool section_sane(const DmaController& d) {
    if (d.dicr & 0x80007F80u) return false;  // bits the controller never stores
    for (const DmaMdecAsync& m : d.mdec_async)
        if (!flag_ok(m.active) || !flag_ok(m.started) || m.remaining > m.total) return false;
    if (!flag_ok(d.cdrom_async.active) || d.cdrom_async.remaining > d.cdrom_async.total) return false;
    if ((d.cdrom_async.start & 3u) || d.cdrom_async.start > 0x7FFFFCu) return false;
    const DmaGpuLinkedList& w = d.gpu_linked_list;
    if (!flag_ok(w.active) || !flag_ok(w.node_accepted) || !flag_ok(w.cut_short)) return false;
    if (w.phase >= 4 || w.word_index > w.words_in_node || w.words_in_node > 0xFFu) return false;
    if (w.next_node > 0x00FFFFFFu) return false;
    if (w.active && (w.phase == 0 || (w.phase == 3 && w.word_index >= w.words_in_node))) return false;
    for (const DmaDelayedComplete& c : d.delayed_complete)
        if (!flag_ok(c.active)) return false;
    return true;
}

// Fields back to back: channels, DPCR, DICR as stored, the two paced MDEC
// transfers, the paced CD-ROM transfer, the walker, the timed completions.
void dma_fields(Kelvane::SectionIo& io, DmaController& d) {
    for (DmaChannelRegs& r : d.channels) {
        io.u32(r.madr);
        io.u32(r.bcr);
        io.u32(r.chcr);
    }
    io.u32(d.dpcr);
    io.u32(d.dicr);
    for (DmaMdecAsync& m : d.mdec_async) {
        io.u8(m.active);
        io.u8(m.started);
        io.u32(m.total);
        io.u32(m.remaining);
        io.u32(m.accumulated);
        io.pad(4);
    }
    DmaCdromAsync& cd = d.cdrom_async;
    io.u8(cd.active);
    io.pad(1);
    io.u32(cd.total);
    io.u32(cd.remaining);
    io.u32(cd.accumulated);
    io.u32(cd.start);
    DmaGpuLinkedList& l = d.gpu_linked_list;
    io.u8(l.active);
    io.u8(l.phase);
    io.u8(l.node_accepted);
    io.u8(l.cut_short);
    io.u32(l.start_address);
    io.u32(l.current_node);
    io.u32(l.next_node);
    io.u32(l.words_in_node);
    io.u32(l.word_index);
    io.u32(l.countdown);
    io.u32(l.nodes_visited);
    io.u32(l.node_limit);
    io.u32(l.steps);
    io.i32(l.ot_rank);
    for (DmaDelayedComplete& c : d.delayed_complete) {
        io.u8(c.active);
        io.u32(c.words);
        io.u32(c.remaining);
    }
    io.expect_offset(DMA_STATE_BYTES);
}

}  // namespace

extern "C" uint32_t dma_snapshot_bytes(void) { return DMA_STATE_BYTES; }

extern "C" void dma_snapshot_write(uint8_t* buffer) {
    if (!buffer) return;
    DmaController d = g_dma;
    Kelvane::SectionIo io = Kelvane::SectionIo::writer(buffer, DMA_STATE_BYTES);
    dma_fields(io, d);
}

extern "C" int dma_snapshot_read(const uint8_t* buffer, size_t size) {
    if (!buffer || size != DMA_STATE_BYTES) return 0;
    DmaController d = g_dma;  // the initiator PCs are not part of the section
    d.cdrom_async.reserved = 0;
    for (DmaMdecAsync& m : d.mdec_async) m.reserved = 0;
    Kelvane::SectionIo io = Kelvane::SectionIo::reader(buffer, size);
    dma_fields(io, d);
    if (!io.ok() || !section_sane(d)) return 0;
    const bool was_walking = g_dma.gpu_linked_list.active != 0;
    g_dma = d;
    if (was_walking) gpu_ws_end_linked_list();
    if (g_dma.gpu_linked_list.active) {
        gpu_ws_begin_linked_list();
        gpu_ws_prepass_linked_list(g_dma.gpu_linked_list.start_address);
        gpu_ws_restore_linked_list_rank(g_dma.gpu_linked_list.ot_rank);
    }
    return 1;
}
