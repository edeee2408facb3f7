// Channel 2 linked lists: the GPU callback table, the start with its CPU
// hold, completion, cancellation, ordering-table statistics and hold records.
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/devices/dma/dma_internal.h"
#include "runtime/include/psx_contract.h"
#include "runtime/patches/widescreen.h"

// Ordering-table statistics and hold totals of the channel-2 walks.
struct GpuLlStats {
    // Counters and cancel records that dma_debug_get_gpu_ot_stats copies out; walk_active and
    // initiator_pc in this stored copy are not kept current, since the reader fills them in its
    // own copy.
    DmaGpuOtStats ot;
    uint64_t ot_start_cycle;      // guest cycle at the last start
    uint32_t ot_polls_this_walk;  // CHCR reads since the last start
    DmaGpuHoldStats hold;
};
static GpuLlStats s_gpu_ll_stats;
static DmaGpuHoldRecord* s_hold_ring = nullptr;  // allocated with the first hold, kept across resets

// ---------------------------------------------------------------- the GPU table

static uint32_t gpu_ll_resolve_address(void*, uint32_t address) { return psx_mod_gpu_dma_resolve_address(address); }
static uint32_t gpu_ll_read_word(void*, uint32_t address) { return psx_read_word(address); }
static void gpu_ll_observe_header(void*, uint32_t node, uint32_t header) {
    gpu_ws_validate_linked_list_header(node, header);
}
// Always accepts, so each packet word of a node reaches gpu_ll_emit_word. The walker also calls it
// for empty nodes, with words equal to 0.
static bool gpu_ll_begin_node(void*, uint32_t node, uint32_t words) {
    gpu_ws_validate_linked_list_node(node, words);
    gpu_set_gp0_linked_list_node(node, words);
    return true;
}
// The source address is recorded in both places before the word is written, so whatever the GP0
// write triggers finds the address of this word and not of the one before.
static void gpu_ll_emit_word(void*, uint32_t address, uint32_t word) {
    g_dma_cur_madr = address;
    g_dma_dev.gpu_set_gp0_source(address);
    g_dma_dev.gpu_write_gp0(word);
}

// Reads the counters still held in the walker, so it must run before dma_gpu_ll_cancel clears
// them. A cycle count below the recorded start gives a length of 0 instead of a huge unsigned
// difference.
static void note_walk_end(void) {
    DmaGpuOtStats& ot = s_gpu_ll_stats.ot;
    ot.last_nodes = g_dma.gpu_linked_list.nodes_visited;
    ot.last_steps = g_dma.gpu_linked_list.steps;
    const uint64_t now = psx_get_cycle_count();
    const uint64_t start = s_gpu_ll_stats.ot_start_cycle;
    ot.last_cycles = now >= start ? now - start : 0;
    if (ot.last_nodes > ot.max_nodes) ot.max_nodes = ot.last_nodes;
    if (ot.last_steps > ot.max_steps) ot.max_steps = ot.last_steps;
    if (ot.last_cycles > ot.max_cycles) ot.max_cycles = ot.last_cycles;
}

// Called by the walker once it is inactive but with its counters intact. A list that ended
// normally leaves the end marker in MADR; one cut short leaves the node where it stopped. The
// channel is completed last, after the statistics, MADR and widescreen state are settled.
static void gpu_ll_complete(void*, bool cut_short) {
    s_gpu_ll_stats.ot.walks_completed++;
    note_walk_end();
    gpu_timeline_note(GPU_TL_LL_END, g_dma.gpu_linked_list.nodes_visited, g_dma.gpu_linked_list.steps);
    g_dma.channels[2].madr = cut_short ? g_dma.gpu_linked_list.current_node : GPU_LL_END;
    gpu_ws_end_linked_list();
    dma_complete_transfer(2);
}

static const gpu_ll_ops k_gpu_table = {
    gpu_ll_resolve_address, gpu_ll_read_word, gpu_ll_observe_header,
    gpu_ll_begin_node,      gpu_ll_emit_word, gpu_ll_complete,
};

extern "C" const gpu_ll_ops* dma_gpu_ll_gpu_ops(void) { return &k_gpu_table; }

// ---------------------------------------------------------------- stepping from the catch-up

static bool walk_may_run(void) {
    // A walk whose start bit is cleared or whose channel is disabled is paused here, not
    // cancelled: its state stays in place and it resumes once all three conditions hold again.
    return g_dma.gpu_linked_list.active && (g_dma.channels[2].chcr & DMA_CHCR_START) && dma_channel_enabled(2);
}

void dma_gpu_ll_advance_channel(uint32_t n) {
    if (!walk_may_run()) return;
    // The channel, node, BCR and initiator are published for the length of the steps, then the
    // previous context is put back, so a nested caller keeps its own.
    const DmaExecContext saved = dma_ctx_enter(2, g_dma.gpu_linked_list.current_node, g_dma.channels[2].bcr, g_dma.ch_initiator_pc[2]);
    dma_gpu_ll_advance(&g_dma.gpu_linked_list, n, &k_gpu_table, nullptr);
    dma_ctx_leave(saved);
}

// ---------------------------------------------------------------- the hold

static uint64_t host_now_us(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds and nanoseconds are joined as microseconds: 2 s and 3,500,000 ns give 2,003,500.
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

// A next-service cycle of 0 counts as due at once. Inside a device service it is never due, which
// keeps the service from being entered again.
static bool service_due(void) {
    return !psx_in_device_service && (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle);
}

static uint32_t sat32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

// Holds the CPU by moving guest time to the walker's next event and servicing devices until the
// walk ends, pauses or stalls. It does not step the walker itself; steps come through
// dma_gpu_ll_advance_channel. A hold whose loop never runs still adds a record and counts in the
// totals.
static void hold_cpu(void) {
    if (psx_in_device_service || g_ls_replay_active || g_psx_guest_time_frozen) return;
    const uint64_t t0 = host_now_us();
    const uint64_t cycle0 = psx_get_cycle_count();
    const uint32_t steps0 = g_dma.gpu_linked_list.steps;
    uint32_t iterations = 0;
    while (walk_may_run()) {
        const uint32_t before = g_dma.gpu_linked_list.steps;
        uint32_t d = dma_gpu_ll_cycles_to_event(&g_dma.gpu_linked_list);
        // Cycles batched but not yet posted are added to this advance, and the batch is cleared
        // first so they are not counted twice. If the sum would not fit 32 bits, the batch is
        // posted alone: with b = 0x10, that happens for d above 0xFFFFFFEF.
        if (const uint32_t b = g_psx_cyc_batch) {
            g_psx_cyc_batch = 0;
            g_psx_cyc_batch_limit = 0;
            if (d > 0xFFFFFFFFu - b) {
                psx_contract::psx_count_store(psx_cycle_count + b);
                if (service_due()) g_dma_dev.devices_service_to_now();
            } else {
                d += b;
            }
        }
        if (d > 0) {
            if (g_event_step_conservative || g_ls_replay_active) {
                psx_advance_cycles_slow(d);
            } else {
                psx_contract::psx_count_store(psx_cycle_count + d);
                if (service_due()) g_dma_dev.devices_service_to_now();
            }
        }
        // Runs even when service_due() said no, because the walk must catch up to the new cycle
        // count before its progress is tested below.
        g_dma_dev.devices_service_to_now();
        iterations++;
        if (g_dma.gpu_linked_list.steps == before) break;  // no progress: later catch-ups carry on
    }
    const uint64_t us = host_now_us() - t0;
    if (!s_hold_ring) s_hold_ring = static_cast<DmaGpuHoldRecord*>(std::calloc(GPU_LL_HOLD_RING, sizeof *s_hold_ring));
    const uint64_t held = psx_get_cycle_count() - cycle0;
    const uint32_t stepped = g_dma.gpu_linked_list.steps - steps0;
    const bool in_exc = psx_get_in_exception() != 0;
    DmaGpuHoldStats& totals = s_gpu_ll_stats.hold;
    // Without a ring only the detailed record is lost; the totals below are still updated.
    if (s_hold_ring) {
        // The size is a power of two, so the mask wraps the index: hold 4097 overwrites slot 1,
        // while seq keeps the full number.
        DmaGpuHoldRecord& h = s_hold_ring[totals.holds & (GPU_LL_HOLD_RING - 1)];
        h.seq = totals.holds;
        h.start_cycle = cycle0;
        h.cycles = sat32(held);
        h.steps = stepped;
        h.iterations = iterations;
        h.host_us = sat32(us);
        h.frame = uint32_t(g_frame_count);
        h.last_store_pc = g_debug_last_store_pc;
        h.madr = g_dma.channels[2].madr;
        h.in_exception = in_exc;
        h.still_active = g_dma.gpu_linked_list.active;
    }
    totals.holds++;
    totals.cycles += held;
    totals.host_us += us;
    totals.steps += stepped;
    totals.iterations += iterations;
    if (in_exc) {
        totals.exc_holds++;
        totals.exc_cycles += held;
        totals.exc_host_us += us;
    }
}

// ---------------------------------------------------------------- start, cancel, polls

void dma_gpu_ll_start_walk(void) {
    // A start during a walk is only counted. The walk goes on from its present node, and hold_cpu
    // below continues to wait for it.
    if (g_dma.gpu_linked_list.active) {
        s_gpu_ll_stats.ot.starts_while_active++;
    } else {
        // Resolved once here so that the widescreen pre-pass and the walker begin from the same
        // address.
        const uint32_t address = psx_mod_gpu_dma_resolve_address(g_dma.channels[2].madr);
        gpu_ws_begin_linked_list();
        gpu_ws_prepass_linked_list(address);
        dma_gpu_ll_start(&g_dma.gpu_linked_list, address, GPU_LL_NODE_LIMIT);
        gpu_timeline_note(GPU_TL_LL_START, address, 0);
        event_ring_record_aux(EVENT_DMA_SCHED, 2, g_dma.channels[2].chcr);
        s_gpu_ll_stats.ot.walks_started++;
        s_gpu_ll_stats.ot_start_cycle = psx_get_cycle_count();
        s_gpu_ll_stats.ot_polls_this_walk = 0;
    }
    // During a render pass the list is drained with the largest cycle budget and guest time is not
    // advanced. The loop repeats in case one budget does not finish the walk.
    while (g_dma.gpu_linked_list.active && g_psx_render_pass_active)
        dma_gpu_ll_advance(&g_dma.gpu_linked_list, 0xFFFFFFFFu, &k_gpu_table, nullptr);
    hold_cpu();
}

void dma_gpu_ll_cancel_walk(void) {
    note_walk_end();
    DmaGpuOtStats& ot = s_gpu_ll_stats.ot;
    // The count keeps growing and the mask picks the slot, so the tenth cancel (count 9) replaces
    // slot 1.
    DmaGpuOtCancel& c = ot.cancels[ot.cancel_count & (GPU_OT_CANCEL_RING - 1)];
    c = DmaGpuOtCancel{g_debug_last_store_pc, g_dma.channels[2].madr, ot.last_nodes,
                       ot.last_steps,         sat32(ot.last_cycles),   s_gpu_ll_stats.ot_polls_this_walk};
    ot.cancel_count++;
    ot.walks_cancelled++;
    gpu_ws_end_linked_list();
    // Clearing comes last because the statistics and the cancel record above are taken from the
    // walker's counters.
    dma_gpu_ll_cancel(&g_dma.gpu_linked_list);
}

void dma_gpu_ll_note_chcr_read(void) {
    s_gpu_ll_stats.ot.chcr_reads++;
    if (g_dma.gpu_linked_list.active) {
        s_gpu_ll_stats.ot.chcr_reads_during_walk++;
        s_gpu_ll_stats.ot_polls_this_walk++;
    }
}

extern "C" void dma_debug_get_gpu_ot_stats(DmaGpuOtStats* out) {
    if (!out) return;
    *out = s_gpu_ll_stats.ot;
    out->walk_active = g_dma.gpu_linked_list.active;
    out->initiator_pc = g_dma.ch_initiator_pc[2];
}

// Allocates the ring if no hold has run yet, so a caller gets zeroed records instead of null; null
// remains possible when the allocation fails.
extern "C" void dma_debug_get_gpu_hold(DmaGpuHoldStats* totals, const DmaGpuHoldRecord** ring) {
    if (totals) *totals = s_gpu_ll_stats.hold;
    if (ring) {
        if (!s_hold_ring)
            s_hold_ring = static_cast<DmaGpuHoldRecord*>(std::calloc(GPU_LL_HOLD_RING, sizeof *s_hold_ring));
        *ring = s_hold_ring;
    }
}

extern "C" void dma_gpu_ll_power_on_reset(void) {
    if (g_dma.gpu_linked_list.active) dma_gpu_ll_cancel(&g_dma.gpu_linked_list);
    g_dma.gpu_linked_list = DmaGpuLinkedList{};
    s_gpu_ll_stats = GpuLlStats{};
    // Cleared in place and not freed, so a ring pointer handed out earlier stays valid across the
    // reset.
    if (s_hold_ring) std::memset(s_hold_ring, 0, sizeof *s_hold_ring * GPU_LL_HOLD_RING);
}
