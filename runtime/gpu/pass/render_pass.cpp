// Render transactions: admission, the checkpointed callback with its abort
// point, commit or restore, verification, faults and statistics.
#include "runtime/gpu/pass/render_pass.h"

#include <cinttypes>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/gpu/pass/render_pass_checkpoint.h"
#include "runtime/gpu/pass/render_pass_internal.h"
#include "runtime/host/env.h"
#include "runtime/host/host_present.h"
#include "runtime/host/host_profile.h"
#include "runtime/include/cpu_state.h"
#include "runtime/include/psx_contract.h"
#include "runtime/overlay/overlay.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/state/netplay.h"
#include "runtime/state/rewind.h"
#include "runtime/state/selfcheck.h"

// Runs a mod's drawing callback as a transaction: guest state is checkpointed, guest time is
// frozen, the callback draws, the picture is committed or dropped, and the guest state is restored
// either way. The public entries check their arguments and meet in render_transaction, which asks
// transaction_status for admission and works through the registered GL side. Results, refusals and
// faults gather in g_render_pass, while s_tx keeps what one transaction leaves for the next, such
// as reuse stamps and the pair baseline. A watchdog can leave the callback by a long jump, and
// enough faults disable passes until the statistics are reset.
RenderPassShared g_render_pass;

namespace {

// The side without a renderer: no class has a pipeline, so nothing begins.
int no_pipeline(void) { return RENDER_PASS_NO_PIPELINE; }
// A begin that returns 0 is a refusal, so even a transaction that got past the status check would
// stop before its checkpoint.
int no_pass_begin(int, int, int, int, int, uint64_t, int) { return 0; }
int no_local_view_begin(int, int, int, int) { return 0; }
int no_stereo_begin(int, int, int, int, int) { return 0; }
void no_pass_end(uint32_t, int) {}
int no_local_view_end(int) { return 0; }
int no_stereo_end(int, int) { return 0; }
void no_begin_diag(PassBeginDiag* out) {
    if (out) *out = PassBeginDiag{};
}
uint64_t no_leaks(void) { return 0; }
// Reports a match, since without a renderer there is no VRAM work that could differ.
int no_verify_vram(void) { return 1; }
void no_note_cost(uint64_t) {}
void no_service_presents(void) {}
int no_set_flip_shown(int) { return 0; }
void no_stereo_reset(void) {}
void no_draw_counts(uint64_t* primitives, uint64_t* textured, uint64_t* work) {
    if (primitives) *primitives = 0;
    if (textured) *textured = 0;
    if (work) *work = 0;
}
// Clears the wanted count as well, so the planner adds nothing to its statistics.
int no_plan(uint32_t, uint32_t, uint32_t*, uint32_t, uint32_t* wanted) {
    if (wanted) *wanted = 0;
    return 0;
}
int no_pair_busy(void) { return 0; }
void no_reset_session(void) {}

// The entries are positional and must follow the member order of RenderPassGlSide; several share a
// signature, so a swap would still compile.
const RenderPassGlSide k_no_gl_side = {
    no_pipeline,    no_pipeline,      no_pipeline,      no_pass_begin,   no_local_view_begin, no_stereo_begin,
    no_pass_end,    no_local_view_end, no_stereo_end,   no_begin_diag,   no_leaks,            no_verify_vram,
    no_note_cost,   no_service_presents, no_set_flip_shown, no_stereo_reset, no_draw_counts,
};
const RenderPassRenderer k_no_renderer = {&k_no_gl_side, no_plan, no_pair_busy, no_reset_session};

const RenderPassRenderer* s_renderer = &k_no_renderer;
// Usually the renderer's own side, but render_pass_set_gl_side can point it elsewhere without
// changing s_renderer.
const RenderPassGlSide* s_gl = &k_no_gl_side;

constexpr EnvInt k_watchdog_env{"PSX_RENDER_PASS_WATCHDOG", 0, 1000, RENDER_PASS_WATCHDOG_CYCLES - 1, ENV_DECIMAL};
constexpr EnvFlag k_verify_env{"PSX_RENDER_PASS_VERIFY", ENV_NONZERO, 0};
constexpr EnvFlag k_baseline_env{"PSX_STEREO_BASELINE", ENV_UNLESS_0, 1};

// Carries knowledge between transactions. The restored_* stamps describe the guest right after the
// last restore, and plan_serial changes with each new plan or pair, which makes older stamps stop
// matching.
struct TransactionState {
    CycleFreezeState freeze;
    // Set by a successful plan and used up by the next transaction that begins, so one pass per
    // plan opens the generation.
    int open_generation;
    int restored_valid;
    uint64_t restored_plan, restored_cycle, restored_stores;
    // Set while the checkpoint of the last successful eye may serve the next eye without a new
    // save.
    int baseline_ready;
    int baseline_enabled;  // -1 until read
    int netplay_allowed;
    uint64_t plan_serial;
    uint64_t plan_period;
    int pair_capture_only;
    int pair_capture;
    bool watchdog_announced;
    uint32_t verify_mismatch_logged;
    double ms_per_tick;
    RenderStereoStats stereo;
};
TransactionState s_tx;

// The nonzero defaults matter: -1 makes the baseline switch be read again, and last_eye -1 means
// no eye yet.
void tx_defaults(void) {
    s_tx = TransactionState{};
    s_tx.baseline_enabled = -1;
    s_tx.plan_period = 2;
    s_tx.stereo.last_eye = -1;
}

// Kinds map to the statuses' classes: 0 for a pass, 2 for a local view and 1 for the rest, which
// are the eyes.
int32_t class_of(int32_t kind) {
    if (kind == RENDER_PASS_KIND_PASS) return 0;
    if (kind == RENDER_PASS_KIND_LOCAL_VIEW) return 2;
    return 1;
}

bool is_eye(int32_t kind) { return kind == 0 || kind == 1; }

// Moving average with a weight of 0.1 for the new sample: average 2.0 and sample 4.0 give 2.2. An
// average of zero counts as empty and takes the sample whole.
void fold(double* avg, double sample) { *avg = *avg > 0.0 ? 0.1 * sample + 0.9 * *avg : sample; }

double ms_per_tick(void) {
    if (s_tx.ms_per_tick <= 0.0) {
        const uint64_t f = host_display_perf_frequency();
        // A zero frequency falls back to 1.0, which avoids the division and keeps the cached value
        // positive.
        s_tx.ms_per_tick = f ? 1000.0 / double(f) : 1.0;
    }
    return s_tx.ms_per_tick;
}

int baseline_reuse_enabled(void) {
    if (s_tx.baseline_enabled < 0) s_tx.baseline_enabled = k_baseline_env.get();
    return s_tx.baseline_enabled;
}

void flush_overlay_cycles(void) {
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
}

// Common exit for refusals before anything was begun, so there is nothing to undo. The attempt is
// copied to last_failure because the next attempt overwrites it.
int refuse(uint64_t* counter, uint32_t status, const char* reason) {
    ++*counter;
    g_render_pass.attempt.status = status;
    g_render_pass.attempt.reason = reason;
    render_pass_copy_failure();
    return 0;
}

// The callback under the abort point. Kept apart so that nothing of the
// transaction's own frame is live across the jump.
[[gnu::noinline]] int run_callback(CPUState* cpu, RenderPassDrawFn draw, void* user, uint32_t alpha, int* aborted) {
    RenderPassShared& rp = g_render_pass;
    // A jump from render_pass_abort_callback comes back here with a nonzero value. Disarming on
    // both ways out matters, since a jump after this function has returned would land in a dead
    // frame.
    if (setjmp(rp.abort_jmp) != 0) {
        rp.abort_armed = 0;
        *aborted = 1;
        return 0;
    }
    rp.pass_cpu = cpu;
    rp.abort_armed = 1;
    const int ok = draw(cpu, user, alpha);
    rp.abort_armed = 0;
    return ok;
}

}  // namespace

// ---- shared helpers ----

void render_pass_copy_failure(void) { g_render_pass.stats.last_failure = g_render_pass.attempt; }

// Does not return while a callback is armed; otherwise it does nothing, so callers must cope with
// both.
void render_pass_abort_callback(void) {
    RenderPassShared& rp = g_render_pass;
    if (!rp.abort_armed) return;
    rp.abort_armed = 0;
    std::longjmp(rp.abort_jmp, 1);
}

uint64_t render_pass_ticks(void) { return host_display_perf_counter(); }

RenderStereoStats* render_pass_eye_stats(void) { return &s_tx.stereo; }
// The new serial stops the first eye from reusing GL state of an earlier plan, and clearing the
// flag makes it save a fresh checkpoint.
void render_pass_pair_prepare(void) {
    ++s_tx.plan_serial;
    s_tx.baseline_ready = 0;
}
void render_pass_clear_baseline(void) { s_tx.baseline_ready = 0; }
void render_pass_flush_overlay_cycles(void) { flush_overlay_cycles(); }

// ---- watchdog and faults ----

uint64_t watchdog_cycles(void) {
    const int64_t v = k_watchdog_env.get();
    // Zero stands for no override and selects the built-in limit; another value is announced once
    // and then used.
    if (v == 0) return RENDER_PASS_WATCHDOG_CYCLES;
    if (!s_tx.watchdog_announced) {
        s_tx.watchdog_announced = true;
        std::fprintf(stderr, "kelvane: render pass watchdog lowered to %llu guest cycles (PSX_RENDER_PASS_WATCHDOG)\n",
                     (unsigned long long)v);
    }
    return uint64_t(v);
}

void watchdog_overrun(uint64_t) {
    RenderPassShared& rp = g_render_pass;
    ++rp.stats.watchdog;
    // The flag lets the end of render_transaction name the watchdog as the cause after the jump.
    // It must be set before the abort call, which does not return from an armed callback.
    rp.stats.watchdog_flag = 1;
    if (rp.stats.watchdog <= 4 && rp.pass_cpu)
        std::fprintf(stderr, "kelvane: render pass watchdog pc=0x%08X function=0x%08X ra=0x%08X last_store=0x%08X\n",
                     rp.pass_cpu->pc, g_debug_current_func_addr, rp.pass_cpu->gpr[31], g_debug_last_store_pc);
    render_pass_abort_callback();
}

void note_fault(const char* reason) {
    RenderPassStats& st = g_render_pass.stats;
    ++st.aborted;
    // Must be read before checkpoint_clear_detail below.
    const char* detail = checkpoint_abort_detail();
    if (st.aborted <= 4)
        std::fprintf(stderr, "kelvane: render pass rolled back (%s%s%s)\n", reason ? reason : "",
                     detail[0] ? "; restored skipped exits: " : "", detail);
    checkpoint_clear_detail();
    // The limit is on the sum of the three counters, and leaks are counted individually, so one
    // pass with many leaks can reach it alone. A full journal is logged but does not count.
    if (st.vram_leaks + st.watchdog + st.device_reads >= RENDER_PASS_FAULT_LIMIT && !st.disabled) {
        st.disabled = 1;
        std::fprintf(stderr, "kelvane: render passes disabled for this session after %u faults\n",
                     unsigned(RENDER_PASS_FAULT_LIMIT));
    }
}

// ---- admission ----

int32_t transaction_status(int32_t cls) {
    if (g_render_pass.stats.disabled) return RENDER_PASS_DISABLED;
    const int netplay = psx_netplay_active();
    // Local views exist only under netplay, while passes and eyes are kept out of it unless a mod
    // has allowed them. Resimulation, rewind and lockstep runs exclude every class.
    if ((cls == 2 && !netplay) || (cls != 2 && netplay && !s_tx.netplay_allowed) || psx_netplay_is_resimulating() ||
        psx_selfcheck_resim_active() || psx_rewind_is_open() || g_ls_mode || g_ls_replay_active)
        return RENDER_PASS_EXCLUDED;
    if (psx_presentation_fast_forward() || (cls == 2 && psx_netplay_local_view_shed())) return RENDER_PASS_SKIPPED;
    const int gl = cls == 0 ? s_gl->pass_unavailable() : cls == 1 ? s_gl->stereo_unavailable() : s_gl->local_view_unavailable();
    if (gl) return gl;
    // The nesting test stops a callback from starting a transaction inside its own.
    if (g_render_pass.nesting || g_psx_guest_time_frozen || psx_get_in_exception() || dma_gpu_linked_list_active())
        return RENDER_PASS_BUSY;
    return RENDER_PASS_AVAILABLE;
}

// Eyes and local views report whether their end succeeded; a plain pass has no such result and
// counts as ended.
int transaction_end(int32_t kind, uint32_t alpha, int commit) {
    if (is_eye(kind)) return s_gl->stereo_end(kind, commit);
    if (kind == RENDER_PASS_KIND_LOCAL_VIEW) return s_gl->local_view_end(commit);
    s_gl->pass_end(alpha, commit);
    return 1;
}

// ---- the transaction ----

extern "C" int render_transaction(CPUState* cpu, const RenderPassRequest* request, RenderPassDrawFn draw, void* user,
                                  int32_t kind) {
    RenderPassShared& rp = g_render_pass;
    RenderPassStats& st = rp.stats;
    RenderPassAttempt& at = rp.attempt;
    const int32_t cls = class_of(kind);

    at = RenderPassAttempt{};
    at.attempt = ++st.pass_attempts;
    at.plan = s_tx.plan_serial;
    at.guest_cycle = psx_get_cycle_count();
    render_pass_trace_stages_reset();

    if (request) {
        at.struct_size = request->struct_size;
        // Fields past struct_size are read only when the caller's struct is large enough, so a
        // short request is still recorded by its size.
        if (request->struct_size >= RENDER_PASS_REQUEST_MIN_SIZE) {
            at.alpha_q16 = request->alpha_q16;
            at.x = request->x;
            at.y = request->y;
            at.w = request->w;
            at.h = request->h;
        }
    }
    // Alpha is checked for plain passes only and must lie in 1..65535, strictly between 0 and 1 in
    // 16.16 form; 65536 would be 1.0 and is refused.
    if (!request || !cpu || !draw || request->struct_size < RENDER_PASS_REQUEST_MIN_SIZE || request->w == 0 ||
        request->h == 0 || (kind == RENDER_PASS_KIND_PASS && (request->alpha_q16 == 0 || request->alpha_q16 > 65535)))
        return refuse(&st.argument_refused, uint32_t(transaction_status(cls)), "arguments");
    const int32_t status = transaction_status(cls);
    if (status != 0) return refuse(&st.status_refused, uint32_t(status), "status");

    const uint32_t alpha = kind == RENDER_PASS_KIND_PASS ? request->alpha_q16 : 0;
    const int x = request->x, y = request->y, w = request->w, h = request->h;
    // Pending overlay cycles are added before the count is read again, because that count is
    // compared with the last restore and becomes the start of the pass.
    flush_overlay_cycles();
    at.guest_cycle = psx_get_cycle_count();
    const uint64_t t0 = render_pass_ticks();
    const double tick_ms = ms_per_tick();
    const int open = kind == RENDER_PASS_KIND_PASS && s_tx.open_generation;

    const bool traced = is_eye(kind) && !s_tx.pair_capture_only && psx_frame_trace_enabled();
    uint64_t prims0 = 0, tex0 = 0, work0 = 0;
    if (traced) {
        s_gl->draw_counts(&prims0, &tex0, &work0);
        rp.sub_eye = kind;
    }

    // The GL side may keep its prepared state only if nothing can have changed since the last
    // restore: same plan, same guest cycle and same number of guest stores. The pass that opens a
    // generation starts afresh.
    const int reuse_gl = kind != RENDER_PASS_KIND_LOCAL_VIEW && !open && s_tx.restored_valid &&
                         s_tx.restored_plan == s_tx.plan_serial && s_tx.restored_cycle == psx_get_cycle_count() &&
                         s_tx.restored_stores == g_guest_store_count;
    int began;
    if (kind == RENDER_PASS_KIND_PASS) began = s_gl->pass_begin(x, y, w, h, open, s_tx.plan_period, reuse_gl);
    else if (kind == RENDER_PASS_KIND_LOCAL_VIEW) began = s_gl->local_view_begin(x, y, w, h);
    else began = s_gl->stereo_begin(x, y, w, h, reuse_gl);
    // A refused begin leaves open_generation set, so the next pass of the plan still opens the
    // generation.
    if (!began) {
        s_gl->begin_diag(&at.gl);
        at.status = uint32_t(at.gl.status);
        at.reason = at.gl.reason ? at.gl.reason : "gl_begin";
        ++st.begin_refused;
        render_pass_copy_failure();
        render_pass_trace_stages_reset();
        return 0;
    }
    s_tx.open_generation = 0;
    // The leak counter runs on across passes; the difference taken later belongs to this one.
    const uint64_t leaks0 = s_gl->leaks();

    // The second eye of a pair can start from the first eye's checkpoint. In capture-only mode
    // this also needs pair capture to be on.
    const int reuse_ck = is_eye(kind) && s_tx.baseline_ready && baseline_reuse_enabled() &&
                         (!s_tx.pair_capture_only || s_tx.pair_capture);
    if (!checkpoint_save(cpu, reuse_ck)) {
        s_gl->begin_diag(&at.gl);
        ++st.checkpoint_refused;
        // The status is taken before transaction_end cancels the GL side that was just begun.
        at.status = uint32_t(transaction_status(cls));
        transaction_end(kind, 0, 0);
        at.reason = checkpoint_failure() ? checkpoint_failure() : "checkpoint";
        render_pass_copy_failure();
        render_pass_trace_stages_reset();
        return 0;
    }
    const int reused = checkpoint_last_reused();
    const bool projective = is_eye(kind) && !s_tx.pair_capture_only;
    // At this point both the GL side and the checkpoint are open, so a refusal has to undo both
    // before returning.
    if (projective && !gpu_render_projective_begin()) {
        s_gl->begin_diag(&at.gl);
        at.status = uint32_t(transaction_status(1));
        transaction_end(kind, 0, 0);
        checkpoint_restore(cpu);
        at.reason = "projective_pgxp";
        render_pass_copy_failure();
        render_pass_trace_stages_reset();
        return 0;
    }
    if (reused) {
        ++s_tx.stereo.checkpoint_reuses;
    } else {
        ++s_tx.stereo.checkpoint_saves;
        s_tx.stereo.checkpoint_ram_bytes += memory_get_ram_bytes();
    }

    const int verify = render_pass_verification_enabled();
    // Taken after the checkpoint and before the callback; the same hash after the restore must
    // match it. It falls before t1, so hashing adds to the measured begin time.
    const uint64_t h0 = verify ? state_hash(cpu) : 0;
    const uint64_t t1 = render_pass_ticks();
    const uint64_t start_cycle = psx_get_cycle_count();
    // From here until the restore is done, another transaction is refused as busy.
    rp.nesting = 1;
    // Both fault marks are cleared here so that only this callback's faults can block the commit.
    rp.device_read_fault = 0;
    render_pass_clear_journal_failed();
    if (is_eye(kind)) {
        s_tx.stereo.eye_cycles[kind] = start_cycle;
        s_tx.stereo.eye_hashes[kind] = h0;
    }

    // The freeze starts after the checkpoint and ends after the restore, so the callback and the
    // rollback both run inside it. Its record lives in s_tx, outside the frames a jump skips.
    psx_cycle_freeze_begin(&s_tx.freeze, watchdog_cycles(), watchdog_overrun);
    if (kind == RENDER_PASS_KIND_LOCAL_VIEW) {
        rp.local_scope = 1;
        gpu_ws_set_local_view_scope(1);
    }

    int aborted = 0;
    int ok = run_callback(cpu, draw, user, alpha, &aborted);
    bool eye_failed = false;
    if (!aborted) {
        // A callback that returns 0 discards its picture by choice; this is counted, but no fault
        // is noted for it.
        if (!ok) ++st.discarded;
        // Unbalanced nesting fails an eye, while for a pass or local view it is only counted and
        // logged. After an abort it is expected, so the other branch treats it as a repair.
        if (verify && !nesting_balanced()) {
            ++st.verify_mismatch;
            if (is_eye(kind)) ok = 0;
            std::fprintf(stderr,
                         "kelvane: RENDER PASS VERIFY mismatch (host nesting not balanced after the pass)\n");
        }
    } else {
        flush_overlay_cycles();
        if (nesting_describe(s_tx.freeze.bb_defer) > 0) ++st.nesting_repairs;
        // Copied into the statistics now, because note_fault clears the original.
        std::snprintf(st.last_abort_detail, sizeof st.last_abort_detail, "%s", checkpoint_abort_detail());
        ok = 0;
    }

    // Measured before the checkpoint restore and the end of the freeze.
    st.guest_cycles_last = psx_get_cycle_count() - start_cycle;
    render_pass_trace_stages_reset();
    if (traced) rp.sub_eye = kind;
    if (is_eye(kind)) gte_render_view_get(s_tx.stereo.eye_view[kind]);

    const uint64_t t2 = render_pass_ticks();
    rp.pass_cpu = nullptr;
    const uint64_t leaks = s_gl->leaks() - leaks0;
    const int journal_failed = render_pass_journal_failed();
    // One leak, a failed callback, a device read or a full journal is enough to drop the picture.
    const int commit = leaks == 0 && ok && !rp.device_read_fault && !journal_failed;
    if (leaks) st.vram_leaks += leaks;
    // Runs for a drop as well, since the GL side was begun and has to be closed.
    const int ended = transaction_end(kind, commit ? alpha : 0, commit);
    int result = commit && ended;
    if (is_eye(kind) && commit && !ended) s_tx.stereo.last_failure = "eye_capture";

    const uint64_t t3 = render_pass_ticks();
    rp.local_scope = 0;
    gpu_ws_set_local_view_scope(0);
    if (projective) gpu_render_projective_end();
    // The guest is rolled back after a commit too; a commit keeps the picture, not the guest's
    // changes.
    checkpoint_restore(cpu);
    psx_cycle_freeze_end(&s_tx.freeze);
    rp.nesting = 0;
    render_pass_clear_journal_failed();

    // A completed local view clears the stamp, so the next pass or eye has to prepare its GL state
    // anew.
    s_tx.restored_valid = !(kind == RENDER_PASS_KIND_LOCAL_VIEW && result);
    s_tx.restored_plan = s_tx.plan_serial;
    s_tx.restored_cycle = psx_get_cycle_count();
    s_tx.restored_stores = g_guest_store_count;

    const uint64_t t4 = render_pass_ticks();
    fold(&st.avg_begin_ms, double(t1 - t0) * tick_ms);
    fold(&st.avg_guest_ms, double(t2 - t1) * tick_ms);
    fold(&st.avg_end_ms, double(t3 - t2) * tick_ms);
    fold(&st.avg_restore_ms, double(t4 - t3) * tick_ms);

    if (traced) {
        const bool left = kind == 0;
        psx_frame_trace_add(left ? FRAME_STAGE_EYE_BEGIN_L : FRAME_STAGE_EYE_BEGIN_R, trace_ticks_to_us(t1 - t0));
        psx_frame_trace_add(left ? FRAME_STAGE_EYE_GUEST_L : FRAME_STAGE_EYE_GUEST_R, trace_ticks_to_us(t2 - t1));
        psx_frame_trace_add(left ? FRAME_STAGE_EYE_END_L : FRAME_STAGE_EYE_END_R, trace_ticks_to_us(t3 - t2));
        psx_frame_trace_add(left ? FRAME_STAGE_EYE_RESTORE_L : FRAME_STAGE_EYE_RESTORE_R, trace_ticks_to_us(t4 - t3));
        uint64_t prims1 = 0, tex1 = 0, work1 = 0;
        s_gl->draw_counts(&prims1, &tex1, &work1);
        psx_frame_trace_draw(kind, uint32_t(prims1 - prims0), uint32_t(tex1 - tex0));
        psx_frame_trace_eye_cycles(kind, uint32_t(st.guest_cycles_last));
        psx_frame_trace_gpu(2 * (work1 - work0), uint32_t(leaks));
        if (reused) psx_frame_trace_flag(FRAME_FLAG_BASELINE_REUSED);
    }
    render_pass_trace_stages_reset();

    bool mismatch = false;
    if (verify) {
        const uint64_t h1 = state_hash(cpu);
        ++st.verify_checks;
        // Both halves are checked, the hashed state and the VRAM. A mismatch turns an eye's result
        // into a failure, but a plain pass keeps its result and is only counted.
        if (h1 != h0 || !s_gl->verify_vram()) {
            mismatch = true;
            ++st.verify_mismatch;
            if (is_eye(kind)) {
                eye_failed = true;
                s_tx.stereo.last_failure = "restore_verify";
                // One mismatch after a reused checkpoint switches reuse off until the session or
                // power-on reset returns the switch to -1.
                if (reused && s_tx.baseline_enabled == 1) {
                    s_tx.baseline_enabled = 0;
                    std::fprintf(stderr, "kelvane: pair baseline reuse disabled after a restore-verify mismatch\n");
                }
            }
            if (st.verify_mismatch <= 8)
                std::fprintf(stderr, "kelvane: RENDER PASS VERIFY mismatch (state %016llx -> %016llx)\n",
                             (unsigned long long)h0, (unsigned long long)h1);
        }
    }
    if (eye_failed) result = 0;
    // Only a successful eye leaves its checkpoint for the next transaction; a pass, a local view
    // or a failure clears the flag.
    s_tx.baseline_ready =
        is_eye(kind) && result && !mismatch && (!s_tx.pair_capture_only || s_tx.pair_capture) ? 1 : 0;

    const uint64_t now = render_pass_ticks();
    st.last_pass_ms = double(now - t0) * tick_ms;
    fold(&st.avg_pass_ms, st.last_pass_ms);

    if (kind == RENDER_PASS_KIND_PASS) s_gl->note_cost(now - t0);
    // A successful local view has its own counter and returns early, so it does not add to passes.
    // A failed one goes on to the fault handling below.
    if (kind == RENDER_PASS_KIND_LOCAL_VIEW && result) {
        ++st.local_views;
        psx_netplay_local_view_clear();
        st.watchdog_flag = 0;
        return 1;
    }
    if (!result) {
        // The first matching cause is the one reported: a pass that leaked and also hit the
        // watchdog is logged as a VRAM write.
        if (leaks) note_fault("VRAM write outside the pass rect");
        else if (st.watchdog_flag) note_fault("guest-cycle watchdog");
        else if (rp.device_read_fault) note_fault("read from an uncheckpointed device");
        else if (journal_failed) note_fault("mod arena journal full");
    } else {
        ++st.passes;
    }
    st.watchdog_flag = 0;
    if (kind == RENDER_PASS_KIND_PASS) s_gl->service_presents();
    return result;
}

extern "C" int psx_mod_render_pass(CPUState* cpu, const RenderPassRequest* request, RenderPassDrawFn draw,
                                   void* user) {
    return render_transaction(cpu, request, draw, user, RENDER_PASS_KIND_PASS);
}

// Adds a bounds check the other kinds lack: the rectangle must end within 1024x512, so x 1000 with
// w 32 is refused because 1032 exceeds 1024. Alpha is cleared in a copy, leaving the caller's
// request unchanged.
extern "C" int psx_mod_render_local_view(CPUState* cpu, const RenderPassRequest* request, RenderPassDrawFn draw,
                                         void* user) {
    RenderPassShared& rp = g_render_pass;
    ++rp.stats.local_attempts;
    if (!request || request->struct_size < RENDER_PASS_REQUEST_MIN_SIZE || request->x + request->w > 1024 ||
        request->y + request->h > 512) {
        rp.attempt = RenderPassAttempt{};
        if (request) rp.attempt.struct_size = request->struct_size;
        return refuse(&rp.stats.argument_refused, uint32_t(transaction_status(2)), "arguments");
    }
    RenderPassRequest copy = *request;
    copy.alpha_q16 = 0;
    return render_transaction(cpu, &copy, draw, user, RENDER_PASS_KIND_LOCAL_VIEW);
}

extern "C" int32_t psx_mod_render_pass_status(void) { return transaction_status(0); }

// Asks the renderer which phases to draw and returns how many it wrote to phases, or 0. Success
// opens a new generation and keeps the period for the passes that follow.
extern "C" uint32_t psx_mod_render_pass_plan(uint32_t period, uint32_t offset, uint32_t* phases, uint32_t capacity) {
    RenderPassStats& st = g_render_pass.stats;
    // Cleared before the checks, so a failed call also cancels the opening left by an earlier
    // plan.
    s_tx.open_generation = 0;
    if (period < 1 || period > 8 || offset > 8 || !phases || capacity == 0 || transaction_status(0) != 0) return 0;
    uint32_t wanted = 0;
    const int n = s_renderer->plan(period, offset, phases, capacity, &wanted);
    // Counted even when no phase was granted, which lets the statistics show wanted against
    // planned.
    st.wanted += wanted;
    if (n <= 0) {
        if (wanted) ++st.refused;
        return 0;
    }
    ++s_tx.plan_serial;
    ++st.plans;
    st.planned += uint64_t(n);
    s_tx.open_generation = 1;
    s_tx.plan_period = period;
    return uint32_t(n);
}
extern "C" int32_t psx_mod_render_local_view_status(void) { return transaction_status(2); }
extern "C" int32_t psx_mod_render_stereo_status(void) {
    // A pair still in work counts as busy before the general admission is asked.
    return s_renderer->stereo_pair_busy() ? RENDER_PASS_BUSY : transaction_status(1);
}

extern "C" int psx_mod_set_render_pass_netplay(int on) {
    s_tx.netplay_allowed = on ? 1 : 0;
    return 1;
}
extern "C" int render_pass_netplay_enabled(void) { return s_tx.netplay_allowed; }

extern "C" int render_pass_verification_enabled(void) { return k_verify_env.get(); }

extern "C" void render_pass_get_stats(RenderPassStats* out) {
    if (!out) return;
    *out = g_render_pass.stats;
    // Dropped writes are counted in an array of their own, so they are merged into the caller's
    // copy here.
    for (int i = 0; i < RENDER_PASS_CLASSES; ++i) out->dropped[i] = g_render_pass_dropped_writes[i];
}

extern "C" void render_stereo_get_stats(RenderStereoStats* out) {
    if (out) *out = s_tx.stereo;
}

// Capture-only eyes skip the projective setup and the tracing; capture_pair then decides whether
// they may still share a checkpoint.
extern "C" void render_pass_set_pair_mode(int capture_only, int capture_pair) {
    s_tx.pair_capture_only = capture_only ? 1 : 0;
    s_tx.pair_capture = capture_pair ? 1 : 0;
}

extern "C" void render_pass_set_gl_side(const RenderPassGlSide* side) { s_gl = side ? side : s_renderer->gl; }

// Null puts back the empty renderer, so s_renderer always has a table to call. The active side
// follows only if it was the old renderer's own.
extern "C" void render_pass_register_renderer(const RenderPassRenderer* renderer) {
    // A side a test installed stays until it is taken away.
    const RenderPassGlSide* previous = s_renderer->gl;
    s_renderer = renderer ? renderer : &k_no_renderer;
    if (s_gl == previous) s_gl = s_renderer->gl;
}

// Clears counters, permissions and reuse stamps for a new session and keeps the registered
// renderer. Resetting the statistics also lifts the disabled state that faults had set.
extern "C" void render_pass_reset_session(void) {
    psx_mod_set_render_projective(0);
    RenderPassShared& rp = g_render_pass;
    s_tx.netplay_allowed = 0;
    rp.stats = RenderPassStats{};
    std::memset(g_render_pass_dropped_writes, 0, sizeof g_render_pass_dropped_writes);
    s_tx.open_generation = 0;
    rp.device_read_fault = 0;
    s_tx.restored_valid = 0;
    rp.attempt = RenderPassAttempt{};
    s_tx.stereo = RenderStereoStats{};
    s_tx.stereo.last_eye = -1;
    s_renderer->stereo_reset_session();
    s_tx.baseline_ready = 0;
    s_tx.baseline_enabled = -1;
    psx_frame_trace_configure_from_env();
    psx_frame_trace_set_clock(psx_host_mono_ms);
    psx_frame_trace_reset();
    s_gl->stereo_reset();
    s_gl->set_flip_shown(0);
}

extern "C" void render_pass_power_on_reset(void) {
    RenderPassShared& rp = g_render_pass;
    rp.stats = RenderPassStats{};
    rp.attempt = RenderPassAttempt{};
    // A jump buffer left from before the reset must not stay armed, since the frame it points to
    // is gone.
    rp.abort_armed = 0;
    rp.pass_cpu = nullptr;
    rp.nesting = 0;
    rp.device_read_fault = 0;
    rp.local_scope = 0;
    render_pass_trace_stages_reset();
    render_pass_clear_journal_failed();
    // Goes further than the session reset: the plan serial, the period, the pair mode and the
    // cached tick length return to their defaults too.
    tx_defaults();
    checkpoint_power_on_reset();
}
