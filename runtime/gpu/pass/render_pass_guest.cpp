// What guest code may touch while a render transaction runs: the device-read
// gate, the routing of stores, and the services a mod's draw callback uses
// (view and pose, guest spans, local-view scope, frame-trace sub-stages).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/pass/render_pass.h"
#include "runtime/gpu/pass/render_pass_internal.h"
#include "runtime/host/host_profile.h"
#include "runtime/include/cpu_state.h"
#include "runtime/include/psx_contract.h"

namespace {

// Decides what guest code can reach while a render pass is active, and provides the services a
// draw callback calls. Device reads go through render_pass_mmio_read_allowed, which records a
// fault and tries to leave the callback. Stores go through render_pass_store_to, which writes RAM
// and scratchpad straight into the given target and asks render_pass_mmio_class about I/O
// registers; -1 means handled, and a RENDER_PASS_CLASS value names the kind of refused store. The
// pose and span services work only while g_render_pass.nesting is set, and the sub-stage timers
// only while sub_eye is not negative.
constexpr uint32_t k_gp0 = 0x1F801810u;
constexpr uint32_t k_gp1 = 0x1F801814u;

// Sticky: once noted, a failure stays set until render_pass_clear_journal_failed, so a reader can
// test it long after the event.
int s_journal_failed;
// Zero until trace_ticks_to_us first runs, then the cached length of a tick.
double s_us_per_tick;

// Both ends are inclusive, so the tables below give the last byte of a range, not the one after
// it.
bool in(uint32_t a, uint32_t lo, uint32_t hi) { return a >= lo && a <= hi; }

// Registers whose stores the checkpoint undoes or the GPU needs to draw.
bool pass_through_register(uint32_t p) {
    return in(p, 0x1F801070u, 0x1F801077u) || in(p, 0x1F8010F0u, 0x1F8010F7u) || in(p, 0x1F8010A0u, 0x1F8010AFu) ||
           in(p, 0x1F8010E0u, 0x1F8010EFu);
}

// Names the kind of a refused store. It must run after pass_through_register, because the DMA
// range here also covers accepted registers such as 0x1F8010A0.
int32_t device_class(uint32_t p) {
    if (in(p, 0x1F801080u, 0x1F8010FFu)) return RENDER_PASS_CLASS_DMA;
    if (in(p, 0x1F801C00u, 0x1F801FFFu)) return RENDER_PASS_CLASS_SPU;
    if (in(p, 0x1F801800u, 0x1F801803u)) return RENDER_PASS_CLASS_CDROM;
    if (in(p, 0x1F801100u, 0x1F80112Fu)) return RENDER_PASS_CLASS_TIMERS;
    return RENDER_PASS_CLASS_OTHER;
}

// GP1 commands a pass may send: DMA direction and GPU information.
bool gp1_allowed(uint32_t value) {
    // The command is the top byte: 0x04000002 gives 0x04 and passes, 0x05000000 gives 0x05 and is
    // refused.
    const uint32_t cmd = value >> 24;
    return cmd == 0x04 || cmd == 0x10;
}

// NaN and infinities fail as well as values beyond the limit on either side.
bool finite_within(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

bool pose_ok(const GteRenderPose& p) {
    // The enabled field doubles as a size: it must be at least sizeof(GteRenderPose), so a plain 1
    // is refused.
    if (uint32_t(p.enabled) < sizeof(GteRenderPose)) return false;
    for (int32_t m : p.m)
        if (m < -4096 || m > 4096) return false;
    for (int32_t t : p.view)
        if (t < -65536 || t > 65536) return false;
    // The unsigned casts turn negative values into huge ones, so one comparison rejects both ends
    // of the range.
    if (uint32_t(p.projective) > 1 || uint32_t(p.reference_h) > 65535) return false;
    if (p.projective == 1 && (p.x_scale <= 0 || p.y_scale <= 0)) return false;
    if (uint32_t(p.matrix_mode) > 1) return false;
    // The floating-point camera and translation are checked only when matrix_mode is 1.
    if (p.matrix_mode == 1) {
        for (double c : p.camera)
            if (!finite_within(c, 1.001)) return false;
        for (double t : p.translation)
            if (!finite_within(t, 65536.0)) return false;
    }
    return true;
}

}  // namespace

// ---- device reads ----

extern "C" int render_pass_mmio_read_allowed(uint32_t address, uint32_t width) {
    if (!g_psx_render_pass_active) return 1;
    const uint32_t p = address & 0x1FFFFFFFu;
    if (!in(p, 0x1F801040u, 0x1F80105Fu) && !in(p, 0x1F801800u, 0x1F801803u) && !in(p, 0x1F801820u, 0x1F801827u) &&
        !in(p, 0x1F801C00u, 0x1F801FFFu))
        return 1;
    RenderPassShared& rp = g_render_pass;
    // The fault stays recorded even when no abort point is armed and this function returns
    // normally.
    rp.device_read_fault = 1;
    ++rp.stats.device_reads;
    rp.stats.last_device_read = address;
    rp.stats.last_device_read_width = width;
    // The counter was raised just above, so counts 1 to 4 are printed and later ones stay silent.
    if (rp.stats.device_reads <= 4 && rp.pass_cpu)
        std::fprintf(stderr,
                     "kelvane: render pass device read=0x%08X pc=0x%08X function=0x%08X ra=0x%08X "
                     "last_store=0x%08X\n",
                     address, rp.pass_cpu->pc, g_debug_current_func_addr, rp.pass_cpu->gpr[31], g_debug_last_store_pc);
    // The order matters: the reason must be in the attempt record before it is copied as the last
    // failure, and the abort comes last because it may not return.
    rp.attempt.reason = "device_read";
    render_pass_copy_failure();
    render_pass_abort_callback();
    // Reached only when the abort point is not armed; the caller must then refuse the read itself.
    return 0;
}

// ---- stores ----

extern "C" int32_t render_pass_store_to(const RenderPassStoreContext* target, uint32_t address, uint32_t value,
                                        uint32_t width) {
    // Must precede the masking below, which would otherwise fold 0xC0000000 onto RAM address 0.
    if (address > 0xBFFFFFFFu) return RENDER_PASS_CLASS_OTHER;
    if (!target) return RENDER_PASS_CLASS_OTHER;
    // Reported as handled although nothing is written: the isolated cache has taken the store.
    if (target->isolated_cache_absorbed) return -1;
    uint32_t p = address & 0x1FFFFFFFu;
    // Folds RAM mirrors, for a power-of-two ram_size. With 0x200000 bytes, 0x80200010 becomes
    // 0x200010 and then 0x10.
    if (p < 0x800000u && target->ram_size) p &= (target->ram_size - 1) + 0x800000u;
    if (p < target->ram_size) {
        // Little-endian, lowest byte first, and cut off at the end of RAM rather than wrapped.
        for (uint32_t i = 0; i < width && p + i < target->ram_size; ++i)
            target->ram[p + i] = uint8_t(value >> (8 * i));
        return -1;
    }
    if (p < 0x1F800000u) return RENDER_PASS_CLASS_OTHER;
    if (p < 0x1F800000u + target->scratchpad_size) {
        const uint32_t off = p - 0x1F800000u;
        for (uint32_t i = 0; i < width && off + i < target->scratchpad_size; ++i)
            target->scratchpad[off + i] = uint8_t(value >> (8 * i));
        return -1;
    }
    if (!in(p, 0x1F801000u, 0x1F803FFFu)) return RENDER_PASS_CLASS_OTHER;
    const int32_t cls = render_pass_mmio_class(p, value, width);
    // A refused store never reaches the callback; its class is returned instead.
    if (cls < 0 && target->mmio_write) target->mmio_write(p, value, width);
    return cls;
}

extern "C" int32_t render_pass_mmio_class(uint32_t address, uint32_t value, uint32_t width) {
    const uint32_t p = address & 0x1FFFFFFFu;
    if (p == k_gp1) return width == 4 && gp1_allowed(value) ? -1 : RENDER_PASS_CLASS_GPU;
    if (p == k_gp0) return width == 4 ? -1 : RENDER_PASS_CLASS_GPU;
    // Tested before device_class, which has no accepting result.
    if (pass_through_register(p)) return -1;
    return device_class(p);
}

// ---- journal of the mod arenas ----

extern "C" void render_pass_note_journal_failed(void) { s_journal_failed = 1; }
extern "C" int render_pass_journal_failed(void) { return s_journal_failed; }
extern "C" void render_pass_clear_journal_failed(void) { s_journal_failed = 0; }

// ---- services of the draw callback ----

extern "C" int psx_mod_render_view_offset(int32_t x, int32_t y, int32_t z) {
    // Nesting is nonzero between checkpoint and restore; outside that span the view is left alone
    // and 0 tells the caller so.
    if (!g_render_pass.nesting) return 0;
    const int32_t xyz[3] = {x, y, z};
    gte_render_view_set(xyz);
    return 1;
}

extern "C" int psx_mod_render_view(const void* pose) {
    if (!g_render_pass.nesting || !pose) return 0;
    GteRenderPose p;
    // The copy means that the values checked are the values set, and that the caller's pointer
    // needs no particular alignment. It must point to a whole GteRenderPose.
    std::memcpy(&p, pose, sizeof p);
    if (!pose_ok(p)) return 0;
    gte_render_pose_set(&p);
    return 1;
}

extern "C" int psx_mod_run_guest_span(CPUState* cpu, uint32_t start_pc, uint32_t stop_pc) {
    RenderPassShared& rp = g_render_pass;
    if (!rp.nesting) return 0;
    // The budget bounds a span that does not get to stop_pc.
    const int ok = dirty_ram_run_span(cpu, start_pc, stop_pc, RENDER_PASS_SPAN_BUDGET);
    if (ok) ++rp.stats.spans;
    else ++rp.stats.span_failures;
    return ok;
}

extern "C" int psx_mod_local_view_scope(void) { return g_render_pass.local_scope; }

// ---- frame trace ----

uint32_t trace_ticks_to_us(uint64_t ticks) {
    if (s_us_per_tick <= 0.0) {
        // Looked up once. A frequency of 0 falls back to one microsecond per tick, which also
        // keeps this branch from running again.
        const uint64_t f = host_display_perf_frequency();
        s_us_per_tick = f ? 1000000.0 / double(f) : 1.0;
    }
    // Truncates: at 2 MHz a tick is 0.5, so 3001 ticks give 1500.
    return uint32_t(double(ticks) * s_us_per_tick);
}

void render_pass_trace_stages_reset(void) {
    RenderPassShared& rp = g_render_pass;
    // With the eye at -1 both stage calls below return at once, so nothing is timed until an eye
    // is set.
    rp.sub_eye = -1;
    std::memset(rp.sub_open, 0, sizeof rp.sub_open);
    std::memset(rp.sub_ticks, 0, sizeof rp.sub_ticks);
}

extern "C" void psx_mod_frame_trace_note(const char* text) {
    psx_frame_trace_note(text);
    psx_frame_trace_flag(FRAME_FLAG_SCENE);
}

extern "C" void psx_mod_frame_trace_stage_begin(uint32_t stage) {
    RenderPassShared& rp = g_render_pass;
    if (stage >= RENDER_PASS_TRACE_STAGES || rp.sub_eye < 0) return;
    // A second begin without an end restarts the stage's clock and drops the earlier time.
    rp.sub_open[stage] = 1;
    rp.sub_ticks[stage] = render_pass_ticks();
}

extern "C" void psx_mod_frame_trace_stage_end(uint32_t stage) {
    RenderPassShared& rp = g_render_pass;
    if (stage >= RENDER_PASS_TRACE_STAGES || rp.sub_eye < 0 || !rp.sub_open[stage]) return;
    psx_frame_trace_add(stage, trace_ticks_to_us(render_pass_ticks() - rp.sub_ticks[stage]));
    // Closing the stage makes a repeated end do nothing instead of adding the same time twice.
    rp.sub_open[stage] = 0;
}
