// GPU linked-list walker: one header or packet word per cycle, through a
// callback table so the walk itself knows nothing of the GPU.
#include <cstring>

#include "runtime/devices/dma/gpu_ll.h"

// Walks a linked list of packets as a small state machine whose whole state is in the caller's
// struct. Starting sets phase 1 with a countdown of one cycle; advancing spends cycles against
// that countdown and takes a step each time it reaches zero. A step reads a header, begins a node
// or passes on one word, then sets the next phase and countdown. The walk ends at the end marker
// or is cut short at the node limit.
extern "C" void dma_gpu_ll_start(DmaGpuLinkedList* w, uint32_t address, uint32_t node_limit) {
    if (!w) return;
    std::memset(w, 0, sizeof *w);
    w->active = 1;
    w->phase = 1;
    w->start_address = address;
    w->current_node = address;
    w->countdown = 1;
    w->node_limit = node_limit;
    w->ot_rank = -1;
}

extern "C" void dma_gpu_ll_cancel(DmaGpuLinkedList* w) {
    if (w) std::memset(w, 0, sizeof *w);
}

extern "C" uint32_t dma_gpu_ll_cycles_to_event(const DmaGpuLinkedList* w) {
    if (!w || !w->active) return 0xFFFFFFFFu;
    return w->countdown ? w->countdown : 1;
}

static uint32_t resolve(const gpu_ll_ops* ops, void* ctx, uint32_t a) {
    return ops->resolve_address ? ops->resolve_address(ctx, a) : a;
}

// The walker is made inactive before the callback runs, while its counters and current node stay
// readable for it.
static void finish(DmaGpuLinkedList* w, const gpu_ll_ops* ops, void* ctx, bool cut) {
    if (cut) w->cut_short = 1;
    w->active = 0;
    w->phase = 0;
    w->countdown = 0;
    if (ops->complete) ops->complete(ctx, cut);
}

// One step; leaves the countdown for the next.
static void step(DmaGpuLinkedList* w, const gpu_ll_ops* ops, void* ctx) {
    switch (w->phase) {
    case 1: {
        // Bounds a list that loops back on itself, which would otherwise never meet the end
        // marker.
        if (w->nodes_visited >= w->node_limit) {
            finish(w, ops, ctx, true);
            return;
        }
        w->current_node = resolve(ops, ctx, w->current_node);
        const uint32_t header = ops->read_word(ctx, w->current_node);
        if (ops->observe_header) ops->observe_header(ctx, w->current_node, header);
        // The top byte is the word count and the low 24 bits the next node: 0x04001234 means four
        // words, then node 0x001234.
        w->words_in_node = header >> 24;
        w->word_index = 0;
        w->next_node = header & 0x00FFFFFFu;
        w->nodes_visited++;
        w->steps++;
        if (w->words_in_node > 0) {
            w->phase = 2;
            w->node_accepted = 1;
            w->countdown = 0;  // the node begins in the same cycle
            return;
        }
        w->ot_rank++;
        w->node_accepted = ops->begin_node ? ops->begin_node(ctx, w->current_node, 0) : 1;
        if (w->next_node == GPU_LL_END) {
            finish(w, ops, ctx, false);
            return;
        }
        w->current_node = resolve(ops, ctx, w->next_node);
        w->countdown = 1;
        return;
    }
    case 2:
        w->node_accepted = ops->begin_node ? ops->begin_node(ctx, w->current_node, w->words_in_node) : 1;
        w->phase = 3;
        w->countdown = 1;
        return;
    case 3: {
        // Words follow the 4-byte header, so word index 2 lies at node + 12. Each address is
        // resolved separately.
        const uint32_t a = resolve(ops, ctx, w->current_node + 4 + 4 * w->word_index);
        // A refused node is not read or emitted, yet its words still cost their cycles and steps.
        if (w->node_accepted) {
            const uint32_t word = ops->read_word(ctx, a);
            if (ops->emit_word) ops->emit_word(ctx, a, word);
        }
        w->word_index++;
        w->steps++;
        if (w->word_index < w->words_in_node) {
            w->countdown = 1;
            return;
        }
        if (w->next_node == GPU_LL_END) {
            finish(w, ops, ctx, false);
            return;
        }
        w->phase = 1;
        w->current_node = resolve(ops, ctx, w->next_node);
        w->countdown = 1;
        return;
    }
    default: finish(w, ops, ctx, true); return;
    }
}

extern "C" void dma_gpu_ll_advance(DmaGpuLinkedList* w, uint32_t cycles, const gpu_ll_ops* ops, void* ctx) {
    if (!w || !ops || cycles == 0 || !w->active || !ops->read_word) return;
    uint32_t n = cycles;
    while (w->active) {
        if (w->countdown > n) {
            w->countdown -= n;
            return;
        }
        // Cycles left over carry into the next step, so one large advance gives the same walk as
        // many small ones.
        n -= w->countdown;
        w->countdown = 0;
        step(w, ops, ctx);
    }
}
