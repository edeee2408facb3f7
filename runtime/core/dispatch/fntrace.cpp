// Function-trace hook: dispatch tail, stack-domain ring, optional function-entry
// trace, bail notes and game-start detection.
#include "runtime/core/dispatch/fntrace.h"

#include <cstdlib>

#include "runtime/diag/hooks.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/host/env.h"
#include "runtime/patches/text_xlate.h"
#include "runtime/state/savestate.h"

// Records where guest code goes, one call of fntrace_record per turn of the dispatch loop, and
// notices when the game begins. The tail ring takes every dispatch, the stack ring only large
// stack moves, and the function ring only targets chosen by the environment switch or the arm
// list. Sequence counters keep growing and are masked to find a slot, so ring sizes must be powers
// of two. Game start is seen once, after fntrace_set_game_range has given the entry, and sets off
// the steps in mark_started.
PsxDispTailEntry g_disp_tail[PSX_DISP_TAIL_SIZE];
uint64_t g_disp_tail_seq = 0;
PsxSpdomEntry g_spdom_ring[PSX_SPDOM_RING_SIZE];
uint64_t g_spdom_seq = 0;
PsxFnTraceEntry* g_fntrace_ring = nullptr;
uint64_t g_fntrace_seq = 0;
// Stops the function ring so that the entries leading up to a dispatch into the lowest 64 bytes
// are not overwritten.
uint32_t g_insn_log_frozen = 0;

static uint32_t s_game_entry_phys = 0;
uint32_t g_fntrace_game_started = 0;
static uint32_t s_spdom_prev_sp = 0;
static uint64_t s_last_flat = 0;

static uint32_t s_arm_record_all = 0;
static uint32_t s_arm_targets[32];
static uint32_t s_arm_count = 0;
static int s_fntrace_all = -1;  // PSX_FNTRACE_ALL, -1 until read

static void forget_switch(void) { s_fntrace_all = -1; }

static int fntrace_all_switch(void) {
    // Cached because it is asked on each dispatch. The reset callback puts -1 back, so the next
    // call reads the variable anew.
    if (s_fntrace_all < 0) {
        env_on_reset(forget_switch);
        s_fntrace_all = env_flag("PSX_FNTRACE_ALL", ENV_NONZERO, 0);
    }
    return s_fntrace_all;
}

// Compares the full address, so arming 0x80010000 does not match a dispatch to 0xA0010000.
static int armed_target(uint32_t pc) {
    for (uint32_t i = 0; i < s_arm_count; ++i)
        if (s_arm_targets[i] == pc) return 1;
    return 0;
}

static PsxFnTraceEntry* fntrace_ring(void) {
    // ~150 MB: only a run that actually records pays for it.
    if (!g_fntrace_ring)
        g_fntrace_ring = static_cast<PsxFnTraceEntry*>(std::calloc(PSX_FNTRACE_RING_SIZE, sizeof(PsxFnTraceEntry)));
    return g_fntrace_ring;
}

// Runs before the target does, so ra, sp and the argument registers are the values the function is
// entered with.
void fntrace_record(CPUState* cpu, uint32_t pc) {
    mod_runtime_on_dispatch(pc);

    const uint64_t cycle = psx_get_cycle_count();
    PsxDispTailEntry& t = g_disp_tail[g_disp_tail_seq & (PSX_DISP_TAIL_SIZE - 1)];
    t.cycle = cycle;
    t.target = pc;
    t.r31 = cpu->gpr[31];
    t.r29 = cpu->gpr[29];
    ++g_disp_tail_seq;

    const uint32_t sp = cpu->gpr[29];
    // True when the upper 16 bits differ: 0x801FFF00 to 0x801FFE80 is an ordinary frame,
    // 0x801FFF00 to 0x1F8003F0 is a move. A small step across a 64 KiB boundary counts as well.
    // The first dispatch has nothing to compare with.
    if (s_spdom_prev_sp != 0 && (sp ^ s_spdom_prev_sp) >= 0x10000u) {
        const uint32_t pcb = psx_read_word(PSX_GUEST_PCB_PTR);
        PsxSpdomEntry& e = g_spdom_ring[g_spdom_seq & (PSX_SPDOM_RING_SIZE - 1)];
        e.seq = g_spdom_seq;
        e.cycle = cycle;
        e.prev_sp = s_spdom_prev_sp;
        e.new_sp = sp;
        e.target = pc;
        e.r31 = cpu->gpr[31];
        // With no control block pointer in RAM yet, the entry gets 0 rather than whatever lies at
        // address 0.
        e.tcb = pcb ? psx_read_word(pcb) : 0;
        e.frame = (uint32_t)s_frame_count;
        ++g_spdom_seq;
    }
    s_spdom_prev_sp = sp;

    text_xlate_on_dispatch(cpu, pc);

    if (parity_trace_is_armed()) parity_trace_record(PARITY_DISPATCH, pc, cpu->gpr[31], cpu->gpr[29], pc, traps_parity_rw, cpu);

    // The loop has flattened a bail since the last dispatch, so pc here is the address where it
    // carries on.
    if (g_psx_bail_flattened != s_last_flat) {
        s_last_flat = g_psx_bail_flattened;
        psx_bail_record(g_debug_current_func_addr, cpu->gpr[29], pc, cpu->gpr[31]);
    }

    if (!g_fntrace_game_started && s_game_entry_phys) fntrace_maybe_mark_game_started(cpu, pc);

    // The old value is tested below, so the dispatch that causes the freeze is still recorded and
    // later ones are not.
    const uint32_t was_frozen = g_insn_log_frozen;
    if ((pc & 0x1FFFFFC0u) == 0) g_insn_log_frozen = 1;

    const int record = fntrace_all_switch() || s_arm_record_all || armed_target(pc);
    if (record && !was_frozen) {
        PsxFnTraceEntry* ring = fntrace_ring();
        // Without memory for the ring the entry is dropped, and the next recorded dispatch tries
        // the allocation again.
        if (!ring) return;
        PsxFnTraceEntry& f = ring[g_fntrace_seq & (PSX_FNTRACE_RING_SIZE - 1)];
        f.frame = (uint32_t)s_frame_count;
        f.target = pc;
        f.r31 = cpu->gpr[31];
        f.a0 = cpu->gpr[4];
        f.a1 = cpu->gpr[5];
        f.a2 = cpu->gpr[6];
        f.a3 = cpu->gpr[7];
        f.s3 = cpu->gpr[19];
        f.r29 = cpu->gpr[29];
        ++g_fntrace_seq;
    }
}

void fntrace_set_game_range(uint32_t entry, uint32_t) {
    s_game_entry_phys = entry & 0x1FFFFFFFu;
    // A new entry point makes detection start over.
    g_fntrace_game_started = 0;
}

int fntrace_is_game_started(void) { return (int)g_fntrace_game_started; }
int fntrace_game_entry_known(void) { return s_game_entry_phys != 0 ? 1 : 0; }

// Sets the flag alone. The clean-up, drive notice and capture in mark_started do not run for a
// restored state.
int fntrace_restore_game_started(int flag) {
    g_fntrace_game_started = flag ? 1 : 0;
    return (int)g_fntrace_game_started;
}

// The flag goes up first, so a call that comes back here through the two public functions finds
// the start already marked.
static void mark_started(CPUState* cpu) {
    g_fntrace_game_started = 1;
    dirty_ram_clear_image_baseline();
    memory_clear_low_boot_scratch();
    cdrom_notify_game_started();
    boot_state_trigger_capture(cpu);
}

void fntrace_maybe_mark_game_started(CPUState* cpu, uint32_t pc) {
    if (g_fntrace_game_started || !s_game_entry_phys) return;
    const int at_entry = (pc & 0x1FFFFFFFu) == s_game_entry_phys;
    // The entry may never pass through the dispatcher, so intact compiled text in a registered
    // image also counts as a start.
    if (at_entry ||
        (dirty_ram_text_image_registered() && psx_game_address_in_text(pc) && psx_game_text_native_ok(pc)))
        mark_started(cpu);
}

void fntrace_mark_game_started(CPUState* cpu) {
    if (!g_fntrace_game_started) mark_started(cpu);
}

// Two values are commands: 0xFFFFFFFF records all targets and 0 clears the list. Duplicates and
// targets beyond 32 are silently ignored.
void fntrace_arm(uint32_t target) {
    if (target == 0xFFFFFFFFu) {
        s_arm_record_all = 1;
        return;
    }
    if (target == 0) {
        fntrace_arm_clear();
        return;
    }
    if (armed_target(target) || s_arm_count >= 32) return;
    s_arm_targets[s_arm_count++] = target;
}

void fntrace_arm_clear(void) {
    s_arm_record_all = 0;
    s_arm_count = 0;
    for (auto& t : s_arm_targets) t = 0;
}

int fntrace_armed_all(void) { return (int)s_arm_record_all; }
uint32_t fntrace_arm_count(void) { return s_arm_count; }
uint32_t fntrace_arm_get(uint32_t index) { return index < s_arm_count ? s_arm_targets[index] : 0; }

static bool arm_separator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';';
}

// Adds to what is already armed, token by token from left to right. A 0 therefore wipes what came
// before it: "0x80010000 0" ends with nothing armed.
void fntrace_arm_from_text(const char* text) {
    if (!text) return;
    const char* p = text;
    while (*p) {
        while (*p && arm_separator(*p)) ++p;
        if (!*p) break;
        // The 0x20 bit folds case, and the tests stop at the terminator, so nothing past the end
        // is read. "ally" is not taken for "all".
        if ((p[0] | 0x20) == 'a' && (p[1] | 0x20) == 'l' && (p[2] | 0x20) == 'l' && (!p[3] || arm_separator(p[3]))) {
            s_arm_record_all = 1;
            p += 3;
            continue;
        }
        int64_t v = 0;
        const char* end = env_scan_int(p, ENV_BASE_PREFIX, &v);
        if (!end) {
            while (*p && !arm_separator(*p)) ++p;
            continue;
        }
        fntrace_arm(uint32_t(v));
        p = end;
        // A token with trailing junk ("12zz") ends at the next separator.
        while (*p && !arm_separator(*p)) ++p;
    }
}

void fntrace_arm_from_env(const char* name) {
    if (!name) return;
    fntrace_arm_from_text(env_text(name));
}

// Only rewinds the counter; old entries stay in memory until overwritten.
void fntrace_clear(void) { g_fntrace_seq = 0; }

void fntrace_power_on_reset(void) {
    fntrace_arm_clear();
    s_game_entry_phys = 0;
    g_fntrace_game_started = 0;
    s_spdom_prev_sp = 0;
    // Goes with psx_dispatch_power_on_reset, which zeroes the counter this is compared with.
    // Resetting just one of a non-zero pair would record a bail that never happened.
    s_last_flat = 0;
    for (auto& e : g_disp_tail) e = PsxDispTailEntry{};
    for (auto& e : g_spdom_ring) e = PsxSpdomEntry{};
    g_disp_tail_seq = 0;
    g_spdom_seq = 0;
    g_fntrace_seq = 0;
    g_insn_log_frozen = 0;
}

void fntrace_reset_for_test(void) {
    fntrace_power_on_reset();
    // Takes over the current count, so a test need not reset the dispatch counters as well.
    s_last_flat = g_psx_bail_flattened;
}
