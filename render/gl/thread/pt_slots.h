// The present thread's slots: the drawing thread finishes each frame in one of
// 2 to 4 slots and hands it over with a fence; the present thread, on its own
// context, presents slots in the order they were queued and hands back a
// fence that says when the slot may be drawn into again. Nothing here knows
// GL: fences are opaque 64-bit values and the callbacks do the work.
#pragma once
#include <cstdint>

extern "C" {

struct PtConfig {
    int32_t slots;     // 2..4
    int32_t reserved;  // 0
    // on = 1: make the present context current (0 on failure); 0: release it.
    int (*context)(void* user, int on);
    // Presents `slot` once `fence` is done; returns the slot's done fence.
    uint64_t (*present)(void* user, int slot, uint64_t fence);
    // Frees a done fence nobody waited on.
    void (*dispose)(void* user, uint64_t fence);
    void* user;
};

struct PtStats {
    uint64_t submits, presents, waits, wait_ns, swap_ns_total, swap_ns_max;
    int32_t slots, queued_high;
};

enum : int32_t {
    PT_SLOT_FREE = 0,
    PT_SLOT_DRAWING = 1,
    PT_SLOT_QUEUED = 2,
    PT_SLOT_PRESENTING = 3,
};
constexpr int k_pt_max_slots = 4;

// 1 when running; 0 for a null record, when already running, a missing
// context or present callback, a slot count outside 2..4, or when the
// thread could not start or make its context current.
int pt_start(const PtConfig* config);
// Presents what is queued, then ends the thread.
void pt_stop(void);
int pt_running(void);
// The slot being drawn into; -1 when not running.
int pt_current(void);
// Queues the current slot with `fence` and returns the next one to draw into
// (waiting while none is free); -1 when not running. The new slot's done
// fence goes to *done_out for the caller to wait on and delete (without
// done_out it is disposed of); the time waited to *wait_ns_out.
int pt_submit(uint64_t fence, uint64_t* done_out, uint64_t* wait_ns_out);
// Waits until nothing is queued or presenting.
void pt_drain(void);
void pt_get_stats(PtStats* out);
// A slot's state (PT_SLOT_*), -1 out of range; for tests and diagnostics.
int pt_slot_state(int slot);
}
