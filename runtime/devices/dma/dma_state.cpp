// DMA controller: the 253-byte machine-state section.
#include <cstring>
#include <initializer_list>

#include "runtime/devices/dma/dma_internal.h"
#include "runtime/patches/widescreen.h"

namespace {

struct Writer {
    uint8_t* p;
    void u8(uint8_t v) { *p++ = v; }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) *p++ = uint8_t(v >> (8 * i));
    }
};
struct Reader {
    const uint8_t* p;
    uint8_t u8() { return *p++; }
    uint32_t u32() {
        uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        p += 4;
        return v;
    }
};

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

}  // namespace

extern "C" uint32_t dma_snapshot_bytes(void) { return DMA_STATE_BYTES; }

extern "C" void dma_snapshot_write(uint8_t* buffer) {
    if (!buffer) return;
    Writer w{buffer};
    for (const DmaChannelRegs& r : g_dma.channels) {
        w.u32(r.madr);
        w.u32(r.bcr);
        w.u32(r.chcr);
    }
    w.u32(g_dma.dpcr);
    w.u32(g_dma.dicr);
    for (const DmaMdecAsync& m : g_dma.mdec_async) {
        w.u8(m.active);
        w.u8(m.started);
        w.u32(m.total);
        w.u32(m.remaining);
        w.u32(m.accumulated);
        w.u32(0);
    }
    const DmaCdromAsync& cd = g_dma.cdrom_async;
    w.u8(cd.active);
    w.u8(0);
    w.u32(cd.total);
    w.u32(cd.remaining);
    w.u32(cd.accumulated);
    w.u32(cd.start);
    const DmaGpuLinkedList& l = g_dma.gpu_linked_list;
    w.u8(l.active);
    w.u8(l.phase);
    w.u8(l.node_accepted);
    w.u8(l.cut_short);
    for (uint32_t v : {l.start_address, l.current_node, l.next_node, l.words_in_node, l.word_index, l.countdown,
                       l.nodes_visited, l.node_limit, l.steps, uint32_t(l.ot_rank)})
        w.u32(v);
    for (const DmaDelayedComplete& c : g_dma.delayed_complete) {
        w.u8(c.active);
        w.u32(c.words);
        w.u32(c.remaining);
    }
}

extern "C" int dma_snapshot_read(const uint8_t* buffer, size_t size) {
    if (!buffer || size != DMA_STATE_BYTES) return 0;
    DmaController d = g_dma;  // the initiator PCs are not part of the section
    Reader r{buffer};
    for (DmaChannelRegs& c : d.channels) {
        c.madr = r.u32();
        c.bcr = r.u32();
        c.chcr = r.u32();
    }
    d.dpcr = r.u32();
    d.dicr = r.u32();
    for (DmaMdecAsync& m : d.mdec_async) {
        m.active = r.u8();
        m.started = r.u8();
        m.total = r.u32();
        m.remaining = r.u32();
        m.accumulated = r.u32();
        (void)r.u32();
        m.reserved = 0;
    }
    d.cdrom_async.active = r.u8();
    (void)r.u8();
    d.cdrom_async.reserved = 0;
    d.cdrom_async.total = r.u32();
    d.cdrom_async.remaining = r.u32();
    d.cdrom_async.accumulated = r.u32();
    d.cdrom_async.start = r.u32();
    DmaGpuLinkedList& l = d.gpu_linked_list;
    l.active = r.u8();
    l.phase = r.u8();
    l.node_accepted = r.u8();
    l.cut_short = r.u8();
    l.start_address = r.u32();
    l.current_node = r.u32();
    l.next_node = r.u32();
    l.words_in_node = r.u32();
    l.word_index = r.u32();
    l.countdown = r.u32();
    l.nodes_visited = r.u32();
    l.node_limit = r.u32();
    l.steps = r.u32();
    l.ot_rank = int32_t(r.u32());
    for (DmaDelayedComplete& c : d.delayed_complete) {
        c.active = r.u8();
        c.words = r.u32();
        c.remaining = r.u32();
    }
    if (!section_sane(d)) return 0;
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
