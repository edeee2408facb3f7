// Determinism self-check. The poll and the present point leave by the
// scheduler's long jump after a load, so everything here is plain C-style
// state: fixed tables, no objects with destructors.
#include "runtime/state/selfcheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"
#include "runtime/state/netplay.h"
#include "runtime/state/savestate.h"
#include "runtime/state/state_digest.h"

namespace {

// Upper bound on the configured span and the size of the row tables, so a row index below the span
// stays inside rec, ref and ref_regs.
constexpr uint32_t k_max_span = 120;
constexpr uint32_t k_first_window = 900;
// Boundaries allowed for a snapshot or a load to happen. Armed at boundary 900, the deadline is
// 910, and a window still waiting at boundary 911 is cancelled.
constexpr uint32_t k_deadline = 10;

// The numeric order is part of the logic: the query functions test ranges such as phase >=
// k_recording, so a new phase has to go where those comparisons stay true. k_off must stay 0
// because the power-on reset zeroes the whole state.
enum Phase : int { k_off = 0, k_idle = 1, k_armed = 2, k_recording = 3, k_load_pending = 4, k_replaying = 5 };

// One frame boundary: the pads that were fed in and the digests of the machine taken with them.
struct Row {
    PsxNetPad pads[8];
    StateDigestSet digests;
};
static_assert(sizeof(Row) == 132, "a recorded row is 132 bytes");

// Raw values kept beside the digests for the log. Pass or fail is decided from the digests alone;
// these show which register, pc or cycle count moved.
struct RowRegs {
    uint32_t gpr[32];
    uint64_t cycles;
    uint32_t csv;
    uint32_t pc;
};

// All state of the check, in static storage so that it survives the long jump out of a load. All
// zeroes must remain a valid "off" state. The blob is owned here and released with free.
struct Selfcheck {
    Phase phase;
    SelfcheckSettings cfg;
    CPUState* cpu;
    uint32_t bios, entry;
    uint32_t boundary, next_window, window_no, arm_deadline;
    uint8_t* blob;
    size_t blob_len;
    // Taken with the snapshot but held outside the blob; sc_do_load puts the cycles since vblank
    // and the host frame count back by hand. snap_boundary is what recorded rows are numbered
    // from.
    uint32_t snap_boundary, snap_csv;
    uint64_t snap_host_f;
    PsxNetPad staged[8];
    Row rec[k_max_span];
    // pass is 0 until the counted replays start, then 1 to 3. prime_left counts the uncounted
    // warm-up replays still to run, and replay_idx is the next row to replay.
    uint32_t pass, prime_left, replay_idx;
    bool warming;
    // What the next counted pass is compared with. Pass 1 fills it and pass 2 overwrites it after
    // comparing.
    Row ref[k_max_span];
    RowRegs ref_regs[k_max_span];
    StateDigestSet post;
    bool post_valid;
    RowRegs post_regs;
    uint64_t post_host_f;
    // Mismatching rows and the first such index per comparison: drift is recording against pass 1,
    // cold is pass 1 against pass 2, warm is pass 2 against pass 3.
    uint32_t drift, drift_first, cold, cold_first, warm, warm_first;
    char drift_parts[132];
    uint32_t passed, failed;
    bool load_after_present;
    // mash
    uint32_t rng;
    uint16_t mash_word;
    uint32_t hold;
    uint32_t latched_boundary;
    uint32_t edges;
    char last_abort[64];
    char last_fail_parts[132];
};
Selfcheck s_sc;

// Idle skip stays off while a check runs, asked without calling in here.
void set_phase(Phase p) {
    s_sc.phase = p;
    psx_idle_skip_hold(PSX_IDLE_HELD_SELFCHECK, p != k_off);
}

void sc_reset_mash(void) {
    // The generator is built from shifts and xors, which turn zero into zero, so a zero seed is
    // replaced by 1.
    s_sc.rng = s_sc.cfg.mash_seed ? s_sc.cfg.mash_seed : 1;
    s_sc.mash_word = 0xFFFF;
    s_sc.hold = 0;
    // A value the boundary counter does not start at, so the first request draws a word even at
    // boundary 0.
    s_sc.latched_boundary = 0xFFFFFFFFu;
    s_sc.edges = 0;
}

// Leading digits only (no sign or blanks), saturating at 0xFFFFFFFF.
uint32_t env_u32(const char* name, uint32_t fallback, bool* given = nullptr) {
    const char* v = env_text(name);
    if (given) *given = v && *v;
    if (!v || !*v) return fallback;
    uint64_t n = 0;
    // Text without a leading digit gives 0, not the fallback: "abc" reads as 0 and "12abc" as 12.
    // Clamping inside the loop keeps n * 10 from overflowing 64 bits however long the text is.
    for (const char* p = v; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + uint64_t(*p - '0');
        if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
    }
    return uint32_t(n);
}

void sc_capture(StateDigestSet* out) {
    // The digest is taken from a copy with pc cleared, so two runs that differ only in the stored
    // pc still match. The live CPU state is not touched, and the real pc is logged from RowRegs.
    CPUState copy = *s_sc.cpu;
    copy.pc = 0;
    state_digest_set(&copy, out);
}

// Parts compared, in order; mod, core and sioX are left out.
int sc_diff_parts(const StateDigestSet& a, const StateDigestSet& b, char* out, size_t size) {
    static const int k_parts[] = {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    int n = 0;
    if (out && size) out[0] = '\0';
    for (int i : k_parts) {
        if (state_digest_part(&a, i) == state_digest_part(&b, i)) continue;
        // The part counts as different before its name is tried, so the returned count is right
        // even when the list is full or no buffer was given.
        ++n;
        if (!out) continue;
        const size_t used = std::strlen(out);
        const char* name = state_digest_part_name(i);
        // The 2 leaves room for a comma and the terminator. A name that does not fit is skipped
        // whole, and a shorter one later may still go in.
        if (used + std::strlen(name) + 2 > size || used + std::strlen(name) + 1 > 128) continue;
        if (used) std::strcat(out, ",");
        std::strcat(out, name);
    }
    return n;
}

void sc_dump_gpr_diff(const char* label, const uint32_t* ref, const uint32_t* now) {
    char text[512];
    const int count = psx_selfcheck_gpr_diff_text(ref, now, text, sizeof text);
    // The count stops at 12, so the trailing dots mean the limit was reached.
    std::fprintf(stderr, "kelvane: selfcheck %s gpr_diff n=%d %s%s\n", label, count, count ? text : "(none)",
                 count >= 12 ? " ..." : "");
}

// Clearing the pointer makes a second call harmless, which lets the cancel and finish paths call
// this without knowing whether a snapshot exists.
void sc_free_blob(void) {
    std::free(s_sc.blob);
    s_sc.blob = nullptr;
    s_sc.blob_len = 0;
}

void sc_cancel(const char* reason) {
    std::fprintf(stderr, "kelvane: selfcheck win#%u aborted (%s)\n", s_sc.window_no, reason);
    std::snprintf(s_sc.last_abort, sizeof s_sc.last_abort, "%s", reason);
    sc_free_blob();
    overlay_loader_set_load_freeze(0);
    s_sc.load_after_present = false;
    s_sc.warming = false;
    set_phase(k_idle);
    s_sc.next_window = s_sc.boundary + s_sc.cfg.interval;
}

// Decides whether a pc may be stored in the snapshot as the point to resume from. Zero, unaligned
// addresses and the listed vector addresses are refused.
bool sc_pc_ok(uint32_t pc) {
    if (pc == 0 || (pc & 3) || pc == 0x80000048u || pc == 0xBFC00180u || pc == 0x80000000u || pc == 0x80000080u)
        return false;
    // Matches 0xBFC00000 to 0xBFCFFFFF. This has to follow the vector test, since 0xBFC00180 would
    // otherwise be accepted here.
    if ((pc >> 20) == 0xBFC) return true;
    // Drops the segment bits so that cached and uncached addresses are judged alike: 0x80010000
    // becomes 0x00010000 and is compared with the RAM size, while 0x80000C80 becomes 0xC80 and is
    // refused as below 0x1000.
    const uint32_t phys = pc & 0x1FFFFFFCu;
    return phys >= 0x1000 && phys < memory_get_ram_bytes();
}

void sc_regs_of(RowRegs* r) {
    std::memcpy(r->gpr, s_sc.cpu->gpr, sizeof r->gpr);
    r->cycles = psx_get_cycle_count();
    r->csv = interrupts_get_cycles_since_vblank();
    r->pc = s_sc.cpu->pc;
}

void sc_report(void) {
    const uint32_t span = s_sc.cfg.span;
    char drift[200];
    if (s_sc.drift)
        std::snprintf(drift, sizeof drift, "restore-drift %u/%u (first idx=%u parts=%s)", s_sc.drift, span,
                      s_sc.drift_first, s_sc.drift_parts);
    else
        std::snprintf(drift, sizeof drift, "restore-drift 0/%u", span);
    // Only the warm comparison decides the verdict. Cold mismatches and restore drift are printed
    // for information and do not fail the window.
    if (s_sc.warm) {
        s_sc.failed++;
        std::fprintf(stderr,
                     "kelvane: selfcheck win#%u FAIL warm-resim(#2vs#3) mismatched=%u/%u first_idx=%u; cold(#1vs#2) "
                     "mismatched=%u/%u first_idx=%u; %s (pass=%u fail=%u)",
                     s_sc.window_no, s_sc.warm, span, s_sc.warm_first, s_sc.cold, span, s_sc.cold_first, drift,
                     s_sc.passed, s_sc.failed);
    } else {
        s_sc.passed++;
        std::fprintf(stderr,
                     "kelvane: selfcheck win#%u PASS warm-resim(#2vs#3) %u/%u; cold(#1vs#2) mismatched=%u/%u; %s "
                     "(pass=%u fail=%u)",
                     s_sc.window_no, span, span, s_sc.cold, span, drift, s_sc.passed, s_sc.failed);
    }
    if (s_sc.cfg.mash) std::fprintf(stderr, " mash_edges=%u", s_sc.edges);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    overlay_loader_set_load_freeze(0);
}

void sc_to_load_pending(void) {
    set_phase(k_load_pending);
    s_sc.load_after_present = true;
    s_sc.arm_deadline = s_sc.boundary + k_deadline;
}

void sc_do_load(const char* via) {
    CPUState* cpu = s_sc.cpu;
    if (!cpu) {
        sc_cancel("load with null cpu");
        return;
    }
    if (!s_sc.blob) {
        sc_cancel("no snap blob");
        return;
    }
    s_sc.load_after_present = false;
    KernelBlessStats kb = {};
    psx_kernel_bless_stats(&kb);
    std::fprintf(stderr,
                 "kelvane: selfcheck win#%u load ambient pre pass=%d via=%s dirty_resume=%08x irq_resume=%08x "
                 "irq_chk_pc=%08x irq_chk_cyc=%llu tot_chk=%llu fast_m=%u code_gen=%u stores=%llu irqctx=%llu "
                 "ls_sup=%d ls_mode=%d idle_skip=%d ovl=%d txt_div=%u kb_clean=%llu kb_mism=%llu\n",
                 s_sc.window_no, s_sc.warming ? 0 : int(s_sc.pass + 1), via, g_dirty_safe_resume_pc,
                 psx_compiled_irq_resume_pc(), psx_last_irq_check_pc(),
                 (unsigned long long)psx_last_irq_check_cycle(), (unsigned long long)psx_interrupt_total_checks(),
                 psx_interrupt_fast_maintenance(), g_dirty_ram_code_gen, (unsigned long long)g_guest_store_count,
                 (unsigned long long)g_irqctx_seq, g_ls_suppress_record, g_ls_mode, g_idle_skip_enabled,
                 overlay_loader_registered_count(), dirty_ram_text_diverged_pages(),
                 (unsigned long long)kb.verified_equal, (unsigned long long)kb.verified_different);
    // The load is all or nothing: a refused snapshot leaves the machine as it
    // was, so the guest runs on from where it is.
    if (!boot_state_load_buffer(s_sc.blob, s_sc.blob_len, s_sc.bios, s_sc.entry, cpu)) {
        sc_cancel("snap load failed");
        return;
    }
    psx_cycles_resync_after_restore(cpu);
    interrupts_resync_after_restore();
    interrupts_set_cycles_since_vblank(s_sc.snap_csv);
    frame_count_set(s_sc.snap_host_f);
    overlay_loader_clear_lazy_miss();
    spu_cd_audio_reset();
    psx_frontend_on_rb_snap_loaded();
    gpu_vblank_release_present_flush_guard();
    gpu_vblank_clear_deferred_present();
    s_sc.replay_idx = 0;
    const uint32_t span = s_sc.cfg.span;
    if (s_sc.warming) {
        set_phase(k_replaying);
        std::fprintf(stderr, "kelvane: selfcheck win#%u ambient-prime begin pc=0x%08x span=%u via=%s\n", s_sc.window_no,
                     cpu->pc, span, via);
        psx_scheduler_resume_at(cpu->pc);
    }
    if (s_sc.pass == 0) {
        s_sc.warm = s_sc.cold = s_sc.drift = 0;
        s_sc.warm_first = s_sc.cold_first = s_sc.drift_first = 0;
        s_sc.drift_parts[0] = '\0';
        s_sc.post_valid = false;
    }
    s_sc.pass++;
    set_phase(k_replaying);
    StateDigestSet now;
    sc_capture(&now);
    RowRegs regs;
    sc_regs_of(&regs);
    if (s_sc.pass == 1) {
        s_sc.post = now;
        s_sc.post_valid = true;
        s_sc.post_regs = regs;
        s_sc.post_host_f = g_frame_count;
        std::fprintf(stderr,
                     "kelvane: selfcheck win#%u replay#1 begin pc=0x%08x span=%u post_load core=%08x ram=%08x cpu=%08x "
                     "clk=%08x cyc=%llu host_f=%llu ovl=%d freeze=%d\n",
                     s_sc.window_no, cpu->pc, span, now.core, now.ram, now.cpu, now.clk,
                     (unsigned long long)regs.cycles, (unsigned long long)g_frame_count,
                     overlay_loader_registered_count(), overlay_loader_load_frozen());
    } else if (s_sc.post_valid) {
        char parts[132];
        const int n = sc_diff_parts(s_sc.post, now, parts, sizeof parts);
        const StateDigestSet& p = s_sc.post;
        std::fprintf(stderr,
                     "kelvane: selfcheck win#%u replay#%d begin pc=0x%08x span=%u post_load %s parts=%s core=%08x/%08x "
                     "ram=%08x/%08x cpu=%08x/%08x clk=%08x/%08x cyc=%llu/%llu host_f=%llu/%llu ovl=%d freeze=%d\n",
                     s_sc.window_no, int(s_sc.pass), cpu->pc, span, n ? "MISMATCH" : "MATCH", n ? parts : "-", p.core,
                     now.core, p.ram, now.ram, p.cpu, now.cpu, p.clk, now.clk, (unsigned long long)s_sc.post_regs.cycles,
                     (unsigned long long)regs.cycles, (unsigned long long)s_sc.post_host_f,
                     (unsigned long long)g_frame_count, overlay_loader_registered_count(), overlay_loader_load_frozen());
        char label[64];
        if (n) {
            std::snprintf(label, sizeof label, "win#%u post_load", s_sc.window_no);
            sc_dump_gpr_diff(label, s_sc.post_regs.gpr, regs.gpr);
        } else if (std::memcmp(s_sc.post_regs.gpr, regs.gpr, sizeof regs.gpr) != 0) {
            std::snprintf(label, sizeof label, "win#%u post_load_gpr", s_sc.window_no);
            sc_dump_gpr_diff(label, s_sc.post_regs.gpr, regs.gpr);
        }
        if (s_sc.post_regs.pc != regs.pc)
            std::fprintf(stderr, "kelvane: selfcheck win#%u post_load PC 0x%08x vs 0x%08x\n", s_sc.window_no,
                         s_sc.post_regs.pc, regs.pc);
    }
    psx_scheduler_resume_at(cpu->pc);
}

void sc_apply_rows(const Row& row) {
    for (int port = 0; port < 8; ++port) {
        // Works on a copy, so correcting an out-of-range type does not alter the recorded row.
        // Ports with no pad noted in that frame are skipped.
        PsxNetPad pad = row.pads[port];
        if (!pad.present) continue;
        if (pad.type > 3) pad.type = 0;
        psx_pad_apply_to_sio(port, &pad);
    }
}

void sc_replay_step(void) {
    if (savestate_pending()) {
        sc_cancel("user savestate during replay");
        return;
    }
    const uint32_t span = s_sc.cfg.span;
    const uint32_t idx = s_sc.replay_idx;
    const Row& rec = s_sc.rec[idx];
    sc_apply_rows(rec);
    StateDigestSet now;
    sc_capture(&now);
    RowRegs regs;
    sc_regs_of(&regs);
    if (s_sc.warming) {
        if (++s_sc.replay_idx < span) return;
        if (s_sc.prime_left) s_sc.prime_left--;
        if (s_sc.prime_left > 0) {
            std::fprintf(stderr, "kelvane: selfcheck win#%u ambient-prime pass done (%u left)\n", s_sc.window_no,
                         s_sc.prime_left);
        } else {
            std::fprintf(stderr, "kelvane: selfcheck win#%u ambient-prime done — starting counted resims\n",
                         s_sc.window_no);
            s_sc.warming = false;
            s_sc.pass = 0;
        }
        sc_to_load_pending();
        return;
    }
    char parts[132];
    char label[64];
    if (s_sc.pass == 1) {
        s_sc.ref[idx].digests = now;
        std::memcpy(s_sc.ref[idx].pads, rec.pads, sizeof rec.pads);
        s_sc.ref_regs[idx] = regs;
        if (sc_diff_parts(rec.digests, now, parts, sizeof parts)) {
            if (!s_sc.drift++) {
                s_sc.drift_first = idx;
                std::snprintf(s_sc.drift_parts, sizeof s_sc.drift_parts, "%s", parts);
            }
        }
    } else if (s_sc.pass == 2) {
        if (sc_diff_parts(s_sc.ref[idx].digests, now, parts, sizeof parts)) {
            if (!s_sc.cold++) {
                s_sc.cold_first = idx;
                std::fprintf(stderr, "kelvane: selfcheck win#%u COLD idx=%u parts=%s raw_pc=%08x/%08x\n", s_sc.window_no,
                             idx, parts, s_sc.ref_regs[idx].pc, regs.pc);
                std::snprintf(label, sizeof label, "win#%u cold idx=%u", s_sc.window_no, idx);
                sc_dump_gpr_diff(label, s_sc.ref_regs[idx].gpr, regs.gpr);
                interrupts_log_last_vblank_irqctx(label);
            }
        }
        s_sc.ref[idx].digests = now;
        s_sc.ref_regs[idx] = regs;
    } else {
        if (sc_diff_parts(s_sc.ref[idx].digests, now, parts, sizeof parts)) {
            const StateDigestSet& r = s_sc.ref[idx].digests;
            const RowRegs& rr = s_sc.ref_regs[idx];
            const bool first = s_sc.warm++ == 0;
            if (first) {
                s_sc.warm_first = idx;
                std::snprintf(s_sc.last_fail_parts, sizeof s_sc.last_fail_parts, "%s", parts);
            }
            std::fprintf(stderr,
                         "kelvane: selfcheck win#%u DIVERGE idx=%u parts=%s core=%08x/%08x ram=%08x/%08x cpu=%08x/%08x "
                         "clk=%08x/%08x av=%08x/%08x cd=%08x/%08x sioT=%08x/%08x cyc=%llu/%llu d_cyc=%lld csv=%u/%u "
                         "host_f=%llu raw_pc=%08x/%08x\n",
                         s_sc.window_no, idx, parts, r.core, now.core, r.ram, now.ram, r.cpu, now.cpu, r.clk, now.clk,
                         r.av, now.av, r.cd, now.cd, r.sioT, now.sioT, (unsigned long long)rr.cycles,
                         (unsigned long long)regs.cycles, (long long)(regs.cycles - rr.cycles), rr.csv, regs.csv,
                         (unsigned long long)g_frame_count, rr.pc, regs.pc);
            if (first) {
                std::snprintf(label, sizeof label, "win#%u idx=%u", s_sc.window_no, idx);
                sc_dump_gpr_diff(label, rr.gpr, regs.gpr);
                interrupts_log_last_vblank_irqctx(label);
            }
        }
    }
    if (++s_sc.replay_idx < span) return;
    if (s_sc.pass == 1 && s_sc.cfg.fault) {
        const uint32_t at = span / 2;
        s_sc.ref[at].digests.ram ^= 1;
        std::fprintf(stderr, "kelvane: selfcheck win#%u fault injected idx=%u\n", s_sc.window_no, at);
    }
    if (s_sc.pass < 3) {
        sc_to_load_pending();
        return;
    }
    sc_report();
    sc_free_blob();
    s_sc.load_after_present = false;
    set_phase(k_idle);
    s_sc.next_window = s_sc.boundary + s_sc.cfg.interval;
}

}  // namespace

// Writes up to 12 differing registers as "rN=ref/now" and returns how many were written. An entry
// takes at most 22 characters, so 12 need 264 and fit the caller's 512-byte buffer.
extern "C" int psx_selfcheck_gpr_diff_text(const uint32_t* ref, const uint32_t* now, char* out, size_t size) {
    if (!out || !size) return 0;
    out[0] = '\0';
    int count = 0;
    size_t used = 0;
    for (int r = 0; r < 32 && count < 12; ++r) {
        if (ref[r] == now[r]) continue;
        const int w = std::snprintf(out + used, size - used, "%sr%d=%08x/%08x", count ? " " : "", r, ref[r], now[r]);
        // An entry that does not fit ends the list and is not counted, though its cut-off,
        // terminated text stays in the buffer.
        if (w < 0 || size_t(w) >= size - used) break;
        used += size_t(w);
        ++count;
    }
    return count;
}

// Reads the settings from the environment and forces each number into a range the state machine
// can work with, so later code uses them unchecked.
extern "C" void psx_selfcheck_read_settings(SelfcheckSettings* out) {
    if (!out) return;
    *out = {};
    out->on = env_flag("PSX_RB_SELFCHECK", ENV_NONZERO, 0);
    uint32_t v = env_u32("PSX_RB_SELFCHECK_INTERVAL", 600);
    out->interval = v <= 120 ? 120 : (v > 1000000 ? 1000000 : v);
    v = env_u32("PSX_RB_SELFCHECK_SPAN", 32);
    // 0 to 4 give 4, and 200 gives 120, the size of the row tables.
    out->span = v < 5 ? 4 : (v > k_max_span ? k_max_span : v);
    out->fault = env_u32("PSX_RB_SELFCHECK_FAULT", 0) != 0;
    v = env_u32("PSX_RB_SELFCHECK_PRIME", 1);
    out->prime = v > 4 ? 4 : v;
    out->mash = env_u32("PSX_RB_SELFCHECK_MASH", 0) != 0;
    v = env_u32("PSX_RB_SELFCHECK_MASH_RATE", 75);
    out->mash_rate = v == 0 ? 1 : (v > 100 ? 100 : v);
    v = env_u32("PSX_RB_SELFCHECK_MASH_SEED", 0xC0FFEE);
    out->mash_seed = v == 0 ? 1 : v;
}

extern "C" void psx_selfcheck_init(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_pc) {
    SelfcheckSettings cfg;
    psx_selfcheck_read_settings(&cfg);
    if (!cfg.on) return;
    if (!psx_hle_scheduler_enabled()) {
        std::fprintf(stderr, "kelvane: selfcheck disabled — requires the HLE scheduler (rewind longjmp)\n");
        return;
    }
    s_sc.cpu = cpu;
    s_sc.bios = bios_checksum;
    s_sc.entry = entry_pc;
    s_sc.cfg = cfg;
    sc_reset_mash();
    set_phase(k_idle);
    s_sc.next_window = k_first_window;
    if (g_idle_skip_enabled != 0) {
        g_idle_skip_enabled = 0;
        std::fprintf(stderr, "kelvane: selfcheck — idle_skip forced off\n");
    }
    std::fprintf(stderr, "kelvane: selfcheck enabled interval=%u span=%u fault=%d prime=%u mash=%d rate=%u seed=%u\n",
                 cfg.interval, cfg.span, cfg.fault, cfg.prime, cfg.mash, cfg.mash_rate, cfg.mash_seed);
}

extern "C" int psx_selfcheck_enabled(void) { return s_sc.phase != k_off; }
extern "C" int psx_selfcheck_resim_active(void) { return s_sc.phase >= k_recording; }
extern "C" int psx_selfcheck_replay_input(void) { return s_sc.phase >= k_load_pending; }
extern "C" int psx_selfcheck_input_locked(void) { return s_sc.phase >= k_recording; }
extern "C" int psx_selfcheck_defer_present(void) { return s_sc.phase >= k_armed; }

extern "C" void psx_selfcheck_note_pad(int port, uint16_t buttons, uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3,
                                       uint8_t type) {
    // Pads are staged while armed too, because the snapshot can be taken after a frame's pads were
    // noted; those pads still belong to the first recorded row.
    if ((s_sc.phase != k_armed && s_sc.phase != k_recording) || port < 0 || port > 7) return;
    s_sc.staged[port] = PsxNetPad{buttons, {s0, s1, s2, s3}, type, 1};
}

// Supplies generated pad input up to the end of recording. It returns 0 once replay begins, when
// the recorded rows drive the pads.
extern "C" int psx_selfcheck_mash_override(uint16_t* word) {
    if (!s_sc.cfg.mash || s_sc.phase < k_idle || s_sc.phase > k_recording) return 0;
    // One draw per boundary: further calls in the same frame get the same word, so the input does
    // not depend on how often it is asked for.
    if (s_sc.latched_boundary != s_sc.boundary) {
        s_sc.latched_boundary = s_sc.boundary;
        if (s_sc.hold) {
            s_sc.hold--;
        } else {
            uint32_t x = s_sc.rng;
            auto draw = [&x]() {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                if (x == 0) x = 0xA5A5A5A5u;
                return x;
            };
            static const uint16_t k_buttons[12] = {0x0010, 0x0040, 0x0080, 0x0020, 0x1000, 0x2000,
                                                   0x4000, 0x8000, 0x0400, 0x0800, 0x0100, 0x0200};
            uint16_t next;
            const uint32_t r = draw();
            // With a rate of 75, remainders 0 to 74 press buttons and 75 to 99 release them all.
            if (r % 100 < s_sc.cfg.mash_rate) {
                const uint32_t count = draw() % 3 + 1;
                uint16_t pressed = 0;
                for (uint32_t i = 0; i < count; ++i) pressed |= k_buttons[draw() % 12];
                if (draw() % 100 < 8) pressed |= 0x0008;
                // Pad words are active low: pressing 0x0040 and 0x4000 gives 0x4040, which is sent
                // as 0xBFBF. The same button may be drawn twice, so fewer than count bits can be
                // set.
                next = uint16_t(~pressed);
                // Boundaries to keep the word after this one: a press lasts 2 to 4 boundaries in
                // total, a release 1 to 3.
                s_sc.hold = draw() % 3 + 1;
            } else {
                next = 0xFFFF;
                s_sc.hold = draw() % 3;
            }
            s_sc.rng = x;
            // Counts changes of the word; drawing the same word again is not an edge.
            if (next != s_sc.mash_word) s_sc.edges++;
            s_sc.mash_word = next;
        }
    }
    if (word) *word = s_sc.mash_word;
    return 1;
}

extern "C" void psx_selfcheck_finish_frame(int hold) {
    const Phase phase = s_sc.phase;
    if (phase == k_off) return;
    if (psx_netplay_active()) {
        std::fprintf(stderr, "kelvane: selfcheck off (netplay active)\n");
        sc_free_blob();
        overlay_loader_set_load_freeze(0);
        set_phase(k_off);
        return;
    }
    if (phase == k_replaying) psx_scheduler_top_level_resume_clear();
    s_sc.boundary++;
    switch (phase) {
    case k_idle:
        if (!hold && s_sc.boundary >= s_sc.next_window && fntrace_is_game_started() && !gpu_display_is_depth24() &&
            !savestate_pending()) {
            s_sc.window_no++;
            std::memset(s_sc.staged, 0, sizeof s_sc.staged);
            overlay_loader_set_load_freeze(1);
            set_phase(k_armed);
            s_sc.arm_deadline = s_sc.boundary + k_deadline;
        }
        break;
    case k_armed:
        std::memset(s_sc.staged, 0, sizeof s_sc.staged);
        if (s_sc.boundary > s_sc.arm_deadline) sc_cancel("no BB-edge save opportunity");
        break;
    case k_recording: {
        if (savestate_pending()) {
            sc_cancel("user savestate during record");
            break;
        }
        const uint32_t n = s_sc.boundary - s_sc.snap_boundary;
        if (n >= 1 && n - 1 < s_sc.cfg.span) {
            Row& row = s_sc.rec[n - 1];
            std::memcpy(row.pads, s_sc.staged, sizeof row.pads);
            sc_capture(&row.digests);
        }
        std::memset(s_sc.staged, 0, sizeof s_sc.staged);
        if (n >= s_sc.cfg.span) {
            s_sc.pass = 0;
            s_sc.prime_left = s_sc.cfg.prime;
            s_sc.warming = s_sc.cfg.prime != 0;
            sc_to_load_pending();
        }
        break;
    }
    case k_load_pending:
        if (s_sc.boundary > s_sc.arm_deadline) sc_cancel("no BB-edge load opportunity");
        break;
    case k_replaying: sc_replay_step(); break;
    default: break;
    }
}

extern "C" void psx_selfcheck_poll(CPUState* cpu, uint32_t hint_pc) {
    if (!cpu || (s_sc.phase != k_armed && s_sc.phase != k_load_pending) || psx_netplay_active()) return;
    if (s_sc.phase == k_load_pending) {
        if (!s_sc.load_after_present) {
            s_sc.cpu = cpu;
            sc_do_load("poll");
        }
        return;
    }
    const uint32_t candidates[] = {hint_pc, psx_last_irq_check_pc(), psx_compiled_irq_resume_pc(), cpu->gpr[31], cpu->pc};
    uint32_t pc = 0;
    for (uint32_t c : candidates)
        if (sc_pc_ok(c)) {
            pc = c;
            break;
        }
    if (!pc) return;
    s_sc.cpu = cpu;
    CPUState copy = *cpu;
    copy.pc = pc;
    sc_free_blob();
    if (!boot_state_save_buffer_raw(&copy, s_sc.bios, s_sc.entry, &s_sc.blob, &s_sc.blob_len)) {
        sc_cancel("snap save failed");
        return;
    }
    s_sc.snap_boundary = s_sc.boundary;
    s_sc.snap_csv = interrupts_get_cycles_since_vblank();
    s_sc.snap_host_f = g_frame_count;
    set_phase(k_recording);
    std::fprintf(stderr, "kelvane: selfcheck win#%u snap boundary=%u pc=0x%08x bytes=%zu span=%u csv=%u host_f=%llu%s\n",
                 s_sc.window_no, s_sc.boundary, pc, s_sc.blob_len, s_sc.cfg.span, s_sc.snap_csv,
                 (unsigned long long)s_sc.snap_host_f, pc != hint_pc ? " (picked)" : "");
}

// Call this after psx_selfcheck_finish_frame has ended a recording or replay. When a load is due
// and succeeds, it does not return to the caller.
extern "C" void psx_selfcheck_flush_load(void) {
    if (s_sc.phase == k_load_pending && s_sc.load_after_present && !psx_netplay_active()) sc_do_load("present");
}

// Does a whole frame's work when no frontend drives it. The generated pad is applied and noted
// before the frame is finished, so the recorded row holds both the input and its effect; the load
// comes last because it may not return.
extern "C" void psx_selfcheck_headless_frame(void) {
    if (s_sc.phase == k_off) return;
    uint16_t word = 0xFFFF;
    if (psx_selfcheck_mash_override(&word)) {
        PsxNetPad pad = {word, {0x80, 0x80, 0x80, 0x80}, 0, 1};
        psx_pad_apply_to_sio(0, &pad);
        psx_selfcheck_note_pad(0, word, 0x80, 0x80, 0x80, 0x80, 0);
    }
    psx_selfcheck_finish_frame(0);
    psx_selfcheck_flush_load();
}

// passed and failed add up over all windows, while cold, warm and drift describe the latest
// counted one.
extern "C" void psx_selfcheck_get_stats(SelfcheckStats* out) {
    if (!out) return;
    *out = {};
    out->phase = s_sc.phase;
    out->boundary = s_sc.boundary;
    out->next_window = s_sc.next_window;
    out->window_no = s_sc.window_no;
    out->passed = s_sc.passed;
    out->failed = s_sc.failed;
    out->cold = s_sc.cold;
    out->cold_first = s_sc.cold_first;
    out->warm = s_sc.warm;
    out->warm_first = s_sc.warm_first;
    out->drift = s_sc.drift;
    std::memcpy(out->last_abort, s_sc.last_abort, sizeof out->last_abort);
    std::memcpy(out->last_fail_parts, s_sc.last_fail_parts, sizeof out->last_fail_parts);
}

extern "C" void psx_selfcheck_power_on_reset(void) {
    std::free(s_sc.blob);
    std::memset(&s_sc, 0, sizeof s_sc);
    set_phase(k_off);
}

extern "C" void psx_selfcheck_set_next_window_for_test(uint32_t boundary) { s_sc.next_window = boundary; }
