// GPU linked-list walk of DMA channel 2: the walker, its callback table, the
// ordering-table statistics and the CPU hold records.
#pragma once
#include <cstdint>

extern "C" {

enum : uint32_t {
    GPU_LL_END = 0x00FFFFFFu,      // next-node value that ends a list
    GPU_LL_NODE_LIMIT = 0x40000u,  // nodes a GPU walk may visit
    GPU_LL_HOLD_RING = 4096,
    GPU_OT_CANCEL_RING = 8,
};

// One walk in progress.
struct DmaGpuLinkedList {
    uint8_t active;
    uint8_t phase;  // 1 read header, 2 begin node, 3 emit word
    uint8_t node_accepted;
    uint8_t cut_short;
    uint32_t start_address;
    uint32_t current_node;
    uint32_t next_node;
    uint32_t words_in_node;
    uint32_t word_index;
    uint32_t countdown;
    uint32_t nodes_visited;
    uint32_t node_limit;
    uint32_t steps;
    int32_t ot_rank;  // index of the last empty node, -1 before the first
};

// What the walker reaches. Every slot takes the context first; all but
// read_word may be null (addresses as they are, every node accepted).
struct gpu_ll_ops {
    uint32_t (*resolve_address)(void* ctx, uint32_t address);
    uint32_t (*read_word)(void* ctx, uint32_t address);
    void (*observe_header)(void* ctx, uint32_t node, uint32_t header);
    bool (*begin_node)(void* ctx, uint32_t node, uint32_t words);
    void (*emit_word)(void* ctx, uint32_t address, uint32_t word);
    void (*complete)(void* ctx, bool cut_short);
};

void dma_gpu_ll_start(DmaGpuLinkedList* walker, uint32_t address, uint32_t node_limit);
void dma_gpu_ll_cancel(DmaGpuLinkedList* walker);
uint32_t dma_gpu_ll_cycles_to_event(const DmaGpuLinkedList* walker);
void dma_gpu_ll_advance(DmaGpuLinkedList* walker, uint32_t cycles, const gpu_ll_ops* ops, void* ctx);

// The table that forwards to the GPU, the widescreen pre-pass and the bus.
const gpu_ll_ops* dma_gpu_ll_gpu_ops(void);

struct DmaGpuOtCancel {
    uint32_t last_store_pc, madr, nodes, steps, cycles, chcr_reads;
};
struct DmaGpuOtStats {
    uint64_t walks_started;
    uint64_t starts_while_active;
    uint64_t walks_completed;
    uint64_t walks_cancelled;
    uint32_t last_nodes, max_nodes;
    uint32_t last_steps, max_steps;
    uint64_t last_cycles, max_cycles;
    uint8_t walk_active;  // filled in by the reader
    uint64_t chcr_reads;
    uint64_t chcr_reads_during_walk;
    uint32_t initiator_pc;  // filled in by the reader
    uint32_t cancel_count;
    DmaGpuOtCancel cancels[GPU_OT_CANCEL_RING];  // by count AND 7
};

struct DmaGpuHoldRecord {
    uint64_t seq;
    uint64_t start_cycle;
    uint32_t cycles;
    uint32_t steps;
    uint32_t iterations;
    uint32_t host_us;
    uint32_t frame;
    uint32_t last_store_pc;
    uint32_t madr;
    uint8_t in_exception;
    uint8_t still_active;
};
struct DmaGpuHoldStats {
    uint64_t holds;  // also the ring sequence
    uint64_t cycles, host_us, steps, iterations;
    uint64_t exc_holds, exc_cycles, exc_host_us;
};

void dma_debug_get_gpu_ot_stats(DmaGpuOtStats* out);
// The GPU walker, its ordering-table statistics, hold totals and hold ring
// back to power-on.
void dma_gpu_ll_power_on_reset(void);
// The ring has GPU_LL_HOLD_RING records indexed by sequence AND 0xFFF.
void dma_debug_get_gpu_hold(DmaGpuHoldStats* totals, const DmaGpuHoldRecord** ring);
}
