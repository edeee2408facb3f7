// State shared by the transaction and the guest-access rules that act while it
// runs. Emulation thread only.
#pragma once
#include <csetjmp>
#include <cstdint>

#include "runtime/gpu/pass/render_pass.h"

struct RenderPassShared {
    RenderPassStats stats;
    RenderPassAttempt attempt;
    // The watchdog and the device-read gate jump here while it is armed.
    jmp_buf abort_jmp;
    volatile int abort_armed;
    CPUState* pass_cpu;
    int nesting;  // between checkpoint and restore
    int device_read_fault;
    int local_scope;
    // Frame-trace sub-stages of the traced eye (-1: none).
    int32_t sub_eye;
    uint8_t sub_open[RENDER_PASS_TRACE_STAGES];
    uint64_t sub_ticks[RENDER_PASS_TRACE_STAGES];
};
extern RenderPassShared g_render_pass;

// The attempt record becomes the last failure.
void render_pass_copy_failure(void);
// Leaves the callback through the abort point when it is armed; returns otherwise.
void render_pass_abort_callback(void);
// Sub-stage table closed, current eye -1.
void render_pass_trace_stages_reset(void);
uint64_t render_pass_ticks(void);
uint32_t trace_ticks_to_us(uint64_t ticks);

uint64_t watchdog_cycles(void);
void watchdog_overrun(uint64_t limit);
void note_fault(const char* reason);
int32_t transaction_status(int32_t cls);
int transaction_end(int32_t kind, uint32_t alpha, int commit);

// For the pair code: the eyes' own figures, a new plan serial with no
// baseline, the baseline alone forgotten, the overlay's pending cycles.
RenderStereoStats* render_pass_eye_stats(void);
void render_pass_pair_prepare(void);
void render_pass_clear_baseline(void);
void render_pass_flush_overlay_cycles(void);
