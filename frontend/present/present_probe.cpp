// Post-load probe: per-VBlank differences of the guest's progress counters
// after a state load, with stall detection and program-counter histograms.
#include "frontend/present/present_probe.h"

#include <cstdio>

#include "frontend/host/host_display.h"
#include "render/gl/draw/gl_coherence.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/dispatch/vsync_hle.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/include/psx_contract.h"

namespace {

// Histograms keep eight distinct addresses. With no stall, VBlanks #1 to #32 print, then only
// multiples of 15: #45, #60 and so on.
enum { k_hist = 8, k_first_lines = 32, k_line_every = 15 };

struct PcCount {
    uint32_t pc;
    uint32_t count;
};

// Counters differenced from one VBlank to the next.
struct ProbeCounters {
    uint64_t gp0, vb_raise, vb_deliver, vb_ack, dirty_blocks, dirty_insns, dirty_pumps, stores;
    // Filled in the argument order of psx_interrupt_check_path_diag() and printed by index as e,
    // fsr, fn, mid, eval, irq; reordering either side mislabels the output.
    uint64_t chk[6];
    uint64_t cycles;
    uint64_t ci[6];
    // host_ticks is a raw host counter value; probe_vblank() turns its difference into
    // milliseconds.
    uint64_t adv_calls, adv_sum, svc_calls, idle_n, idle_cycles, hz_hits, hz_cycles, host_ticks;
};

// After arming, left counts down while i counts up, so their sum stays equal to the number of
// VBlanks asked for. prev holds absolute counter values, and the *_tot fields are sums over the
// whole run.
struct ProbeState {
    int left, i, in_stall, stall_run;
    uint64_t swap_tot, skip_tot, dirty_tot, gp0_tot;
    ProbeCounters prev;
    PcCount stall_pc[k_hist];
    int stall_pc_used;
    PcCount live_pc[k_hist];
    int live_pc_used;
};
ProbeState s_probe;

// Reads running totals without resetting them, so the same function supplies both the baseline at
// arming and the reading at each VBlank.
void take_counters(ProbeCounters* c) {
    c->gp0 = gpu_get_gp0_count();
    c->vb_raise = g_vblank_raise_count;
    c->vb_deliver = g_vblank_deliver_count;
    c->vb_ack = g_vblank_ack_count;
    c->dirty_blocks = g_dirty_ram_blocks_run;
    c->dirty_insns = g_dirty_ram_insns_run;
    c->dirty_pumps = g_dirty_pump_count;
    c->stores = g_guest_store_count;
    psx_interrupt_check_path_diag(&c->chk[0], &c->chk[1], &c->chk[2], &c->chk[3], &c->chk[4], &c->chk[5]);
    c->cycles = psx_get_cycle_count();
    overlay_loader_get_ci_skip_diag(&c->ci[0], &c->ci[1], &c->ci[2], &c->ci[3], &c->ci[4], &c->ci[5]);
    c->adv_calls = g_plp_adv_calls;
    c->adv_sum = g_plp_adv_sum;
    c->svc_calls = g_plp_svc_calls;
    c->idle_n = g_idle_skip_count;
    c->idle_cycles = g_idle_skip_cycles;
    psx_vsync_query_hle_horizon_totals(&c->hz_hits, &c->hz_cycles);
    c->host_ticks = host_display_perf_counter();
}

// Address 0 stands for "none" and is not counted. Once the table is full, new addresses are
// dropped while known ones keep counting, so it holds the first eight distinct addresses seen, not
// the eight most frequent.
void hist_note(PcCount* h, int* used, uint32_t pc) {
    if (pc == 0) return;
    for (int i = 0; i < *used; ++i) {
        if (h[i].pc != pc) continue;
        // The count sticks at its maximum instead of wrapping back to zero.
        if (h[i].count != UINT32_MAX) ++h[i].count;
        return;
    }
    if (*used >= k_hist) return;
    h[*used] = PcCount{pc, 1};
    ++*used;
}

// Prints in order of first appearance, not sorted by count; an empty histogram prints no line.
void hist_dump(const char* kind, const char* label, const PcCount* h, int used) {
    if (used == 0) return;
    std::fprintf(stderr, "post_load_probe %s (%s):", kind, label);
    for (int i = 0; i < used; ++i) std::fprintf(stderr, " 0x%08X\u00D7%u", h[i].pc, h[i].count);
    std::fprintf(stderr, "\n");
}

// Resetting the used counts is enough: readers stop at them, and hist_note() overwrites the whole
// entry when it reuses a slot.
void hist_clear(void) {
    s_probe.stall_pc_used = 0;
    s_probe.live_pc_used = 0;
}

struct GuestSnapshot {
    uint32_t live, ra, sr, cause, tcb;
    int32_t gp9f8, gpa48;
};

// Without a CPU the snapshot is all zeros, and hist_note() then ignores its live address. Without
// a read_word callback the register fields are still valid, but the three memory-derived ones stay
// zero.
GuestSnapshot guest_snapshot(void) {
    GuestSnapshot g{};
    CPUState* cpu = debug_cpu_ptr;
    if (!cpu) return g;
    g.live = cpu->pc;
    // By MIPS convention register 31 is the return address and 28 the global pointer; coprocessor
    // 0 registers 12 and 13 are Status and Cause.
    g.ra = cpu->gpr[31];
    g.sr = cpu->cop0[12];
    g.cause = cpu->cop0[13];
    if (cpu->read_word) {
        g.tcb = psx_sched_current_tcb(cpu);
        const uint32_t gp = cpu->gpr[28];
        g.gp9f8 = int32_t(cpu->read_word(gp + 0x9F8));
        g.gpa48 = int32_t(cpu->read_word(gp + 0xA48));
    }
    return g;
}

// One probe step: take the new readings, difference them against prev, classify the VBlank, update
// histograms, print if due, then make the readings the new prev. The order matters because both
// the classification and the print need the old prev.
void probe_vblank(int turbo, int reached) {
    ProbeState& p = s_probe;
    p.i += 1;
    p.left -= 1;
    uint64_t skipped = 0, swaps = 0, marks = 0;
    int force = 0;
    // These figures cover the time since the last take, so they are added to the totals directly,
    // unlike the counters below, which need subtracting.
    gl_renderer_present_probe_take(&skipped, &swaps, &marks, &force);
    p.swap_tot += swaps;
    p.skip_tot += skipped;
    p.dirty_tot += marks;
    ProbeCounters now{};
    take_counters(&now);
    const ProbeCounters& was = p.prev;
    const uint64_t d_gp0 = now.gp0 - was.gp0;
    p.gp0_tot += d_gp0;
    // A maximum cannot be differenced, so it is read and zeroed here to give the largest chunk of
    // this interval alone.
    const uint32_t adv_max = g_plp_adv_max_chunk;
    g_plp_adv_max_chunk = 0;
    // A zero frequency yields 0.0 ms rather than a division by zero. For example, 16700 ticks at
    // 1000000 per second print as 16.70.
    const uint64_t freq = host_display_perf_frequency();
    const double host_ms = freq ? double(now.host_ticks - was.host_ticks) * 1000.0 / double(freq) : 0.0;

    const GuestSnapshot g = guest_snapshot();
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    const int rect_dirty =
        (info.width && info.height) ? gl_renderer_present_rect_dirty(info.x, info.y, info.width, info.height) : 0;
    CdromDebugSnapshot cd{};
    cdrom_debug_snapshot(&cd);
    const uint32_t irq_pc = psx_last_irq_check_pc();
    const uint32_t resume = psx_compiled_irq_resume_pc();
    uint64_t total_checks = 0, cool = 0, exc_entries = 0, reentry = 0;
    uint32_t dispatch_count = 0, in_exc = 0;
    psx_get_freeze_diag(&total_checks, &dispatch_count, &in_exc, &cool, &exc_entries, &reentry);

    // Only an unchanged GP0 count makes a stall: 500 then 500 is stalled, 500 then 501 is live,
    // whatever the other counters did.
    const bool stalled = d_gp0 == 0;
    if (stalled) {
        p.stall_run += 1;
        p.in_stall = 1;
        // Two notes go into stall_pc per stalled VBlank, so its counts can add up to twice
        // stall_run; if both addresses are equal, one entry rises by two.
        hist_note(p.stall_pc, &p.stall_pc_used, irq_pc ? irq_pc : resume);
        hist_note(p.stall_pc, &p.stall_pc_used, g_debug_current_func_addr);
        hist_note(p.live_pc, &p.live_pc_used, g.live);
    } else if (p.in_stall) {
        // The addresses on this line belong to the first live VBlank after the stall; the
        // histograms dumped next describe the stall itself.
        std::fprintf(stderr,
                     "post_load_probe STALL_END at #%d after %d vblanks (irq_pc=0x%08X resume=0x%08X func=0x%08X "
                     "live=0x%08X ra=0x%08X unit=%d disp=%d)\n",
                     p.i, p.stall_run, irq_pc, resume, g_debug_current_func_addr, g.live, g.ra,
                     overlay_loader_call_unit_depth(), int(g_psx_dispatch_depth));
        post_load_probe_stall_pc_dump("end");
        post_load_probe_live_pc_dump("end");
        // Must follow the dumps, so that the next stall starts with empty histograms.
        hist_clear();
        p.stall_run = 0;
        p.in_stall = 0;
    }

    // Stalled VBlanks all print, however long the run, and so does the last one, even when its
    // number is not a multiple of 15.
    if (stalled || p.i <= k_first_lines || p.i % k_line_every == 0 || p.left == 0) {
        typedef unsigned long long ull;
        // Values written as now minus was cover one VBlank; the others are current levels. iec and
        // im2 are bits 0 and 10 of Status, so sr=0x00000401 prints both as 1.
        std::fprintf(
            stderr,
            "post_load_probe #%d: live=0x%08X ra=0x%08X irq_pc=0x%08X resume=0x%08X func=0x%08X store=0x%08X "
            "idle=0x%08X unit=%d disp=%d turbo=%d reached=%d swap=%llu skip=%llu dirty_marks=%llu force=%d "
            "rect_dirty=%d fb=%ux%u@(%u,%u) dis=%d d24=%d gp0=%llu cd(pend=%d cmd=0x%02X dly=%d read=%d rdly=%d "
            "xa=%d wait=%d boost=%d) exc=%d cool=%d istat=0x%X imask=0x%X vb(r=%llu d=%llu a=%llu) tcb=0x%08X "
            "gp9f8=%d gpA48=%d dirty_blks=%llu dins=%llu dpump=%llu stores=%llu sr=0x%08X iec=%d im2=%d "
            "cause=0x%08X cyc=%llu host_ms=%.2f chk(e=%llu fsr=%llu fn=%llu mid=%llu eval=%llu irq=%llu) "
            "ci(unit=%llu supp=%llu none=%llu sr=%llu deliv=%llu enter=%llu) adv(n=%llu sum=%llu max=%u "
            "svc=%llu) idle_skip(n=%llu cyc=%llu) hz(n=%llu cyc=%llu)\n",
            p.i, g.live, g.ra, irq_pc, resume, g_debug_current_func_addr, g_debug_last_store_pc,
            g_idle_skip_last_pc, overlay_loader_call_unit_depth(), int(g_psx_dispatch_depth), turbo, reached,
            ull(swaps), ull(skipped), ull(marks), force, rect_dirty, unsigned(info.width), unsigned(info.height),
            unsigned(info.x), unsigned(info.y), int(info.disabled), int(info.is_24bit), ull(d_gp0),
            int(cd.queued_valid), unsigned(cd.queued_cmd), int(cd.cycles_to_pending), int(cd.reading),
            int(cd.read_delay), cdrom_xa_stream_active(), cdrom_savestate_cd_wait_active(),
            cdrom_savestate_boost_vblanks_remaining(), int(in_exc), int(cool), i_stat, i_mask,
            ull(now.vb_raise - was.vb_raise), ull(now.vb_deliver - was.vb_deliver), ull(now.vb_ack - was.vb_ack),
            g.tcb, g.gp9f8, g.gpa48, ull(now.dirty_blocks - was.dirty_blocks),
            ull(now.dirty_insns - was.dirty_insns), ull(now.dirty_pumps - was.dirty_pumps),
            ull(now.stores - was.stores), g.sr, int(g.sr & 1), int((g.sr >> 10) & 1), g.cause,
            ull(now.cycles - was.cycles), host_ms, ull(now.chk[0] - was.chk[0]), ull(now.chk[1] - was.chk[1]),
            ull(now.chk[2] - was.chk[2]), ull(now.chk[3] - was.chk[3]), ull(now.chk[4] - was.chk[4]),
            ull(now.chk[5] - was.chk[5]), ull(now.ci[0] - was.ci[0]), ull(now.ci[1] - was.ci[1]),
            ull(now.ci[2] - was.ci[2]), ull(now.ci[3] - was.ci[3]), ull(now.ci[4] - was.ci[4]),
            ull(now.ci[5] - was.ci[5]), ull(now.adv_calls - was.adv_calls), ull(now.adv_sum - was.adv_sum),
            adv_max, ull(now.svc_calls - was.svc_calls), ull(now.idle_n - was.idle_n),
            ull(now.idle_cycles - was.idle_cycles), ull(now.hz_hits - was.hz_hits),
            ull(now.hz_cycles - was.hz_cycles));
    }
    // Advanced even when nothing was printed, so a printed line covers one VBlank and not the gap
    // since the previous line.
    p.prev = now;

    if (p.left == 0) {
        // A stall still open at the end has had no live VBlank to dump it, so its histograms are
        // printed here under a label of their own.
        if (p.in_stall) {
            post_load_probe_stall_pc_dump("done-still-stalled");
            post_load_probe_live_pc_dump("done-still-stalled");
        }
        g_plp_cycle_diag = 0;
        std::fprintf(stderr, "post_load_probe DONE: n=%d swap_tot=%llu skip_tot=%llu dirty_tot=%llu gp0_tot=%llu\n",
                     p.i, (unsigned long long)p.swap_tot, (unsigned long long)p.skip_tot,
                     (unsigned long long)p.dirty_tot, (unsigned long long)p.gp0_tot);
    }
}

}  // namespace

extern "C" {

// Discards any run in progress, including totals and histograms. A count of zero or less therefore
// cancels the probe.
void post_load_probe_arm(int vblanks) {
    s_probe = ProbeState{};
    if (vblanks <= 0) return;
    s_probe.left = vblanks;
    uint64_t a = 0, b = 0, c = 0;
    int f = 0;
    gl_renderer_present_probe_take(&a, &b, &c, &f);  // start from zero
    // Without this baseline the first VBlank would report the counters' whole history as its own
    // difference.
    take_counters(&s_probe.prev);
}

int post_load_probe_left(void) { return s_probe.left; }

// The arguments are only passed on to the printed line, as turbo and reached.
void post_load_probe_frame_end(int load_accel, int presented) {
    if (s_probe.left > 0) probe_vblank(load_accel, presented);
}

void post_load_probe_stall_pc_dump(const char* label) {
    hist_dump("stall_pcs", label, s_probe.stall_pc, s_probe.stall_pc_used);
}

// Despite the name, these addresses are gathered during stalled VBlanks only: they are the CPU's
// pc field as read at the end of the frame.
void post_load_probe_live_pc_dump(const char* label) {
    hist_dump("live_pcs", label, s_probe.live_pc, s_probe.live_pc_used);
}

void post_load_probe_power_on_reset(void) { s_probe = ProbeState{}; }
}
