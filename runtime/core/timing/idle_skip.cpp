// Idle-loop skip: a guest loop that only waits (same registers every time, or
// one register or memory word counting down by one, no device access) is
// recognised at the interrupt checks and guest time jumps to the next device
// event instead of running the remaining iterations. A loop counting a
// register is jumped only as far as its own exit test lets it run. A jump
// counts the instructions and the quiet interrupt checks of the passes it
// stands for, as running them would, so the totals never depend on where
// an executor happened to observe the loop.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/idle_exit.h"
#include "runtime/core/timing/cycles_internal.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/irq_internal.h"
#include "runtime/core/timing/irq_quick.h"
#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"
#include "runtime/patches/pgxp.h"
#include "runtime/state/netplay.h"
#include "runtime/state/savestate.h"

int g_idle_skip_enabled = -1;
int g_idle_skip_ext = 0;
int g_idle_skip_held = 0;
int g_idle_note_suppress = 0;
uint64_t g_idle_skip_count = 0;
uint64_t g_idle_skip_cycles = 0;
uint32_t g_idle_skip_last_pc = 0;
uint32_t g_idle_skip_last_quantum = 0;
uint64_t g_idle_activity_seen = 0;
uint32_t g_idle_seen_pc = 0;
bool g_idle_activity_moved = false;
uint32_t g_idle_busy_pc = 0;
uint32_t g_idle_busy_counted_pc = 0;
uint32_t g_idle_snap_pc = 0;
uint64_t g_idle_rest_until = 0;
uint64_t g_idle_rest_clear_until = 0;

namespace {

constexpr uint32_t k_max_quantum = 0x8000;
constexpr uint32_t k_streak_cap = 999999;
constexpr int k_confirm_streak = 3;
// Observations in a row whose registers moved as no waiting loop's do, or
// unlike the pass before, after which the loop counts as busy until the
// device deadline of then.
constexpr uint32_t k_busy_refuted = 4;
// The fewest observations' passes a counting loop's jump is made for: a
// jump shorter than this many times the passes spent confirming it costs
// more in notes than the passes it saves.
constexpr uint64_t k_worth_observations = 64;
// The pattern of a loop whose registers, moved by one observation, the next
// turns back: a wait of two observations, jumped by an even number of them.
constexpr int32_t k_pair_back = -3;
// Guest time runs in periods of k_rest_period cycles from cycle 0. A period
// in which nothing looked like a wait by the end of its first k_rest_window
// cycles (a loop coming back as it left, a pass slower than k_rest_slow_pass
// that may yet, a jump of k_rest_worth cycles or more) rests for the rest of
// it: no notes, and the chain runs as with the skip off. A function of guest
// time and the notes that matter alone, so every executor rests alike; a
// wait that starts in a rest is skipped from the next period on.
constexpr uint64_t k_rest_period = 0x20000;
constexpr uint64_t k_rest_window = 0x2000;
constexpr uint64_t k_rest_slow_pass = 0x400;
constexpr uint64_t k_rest_worth = 0x200;
// The samples a rest leaves: the first transfer after it moved, as the
// chain sees it and the notes take it.
constexpr uint32_t k_rest_seen_pc = 1;

// The tracked loop and the pattern of its last iteration.
struct IdleTracking {
    uint32_t pc;  // 0 = none
    uint32_t gpr[32];
    uint32_t hi, lo;
    // The registers one observation before the last (have_prev): a wait of
    // two passes turns them back every other one.
    uint32_t prev_gpr[32];
    uint32_t prev_hi, prev_lo;
    bool have_prev;
    int have_snap;
    uint64_t last_cycle;
    uint64_t last_stores;
    uint64_t last_mmio;
    // The guest instructions and quiet checks (entries, empty ones, the fast
    // path's count) at the last note, and whether they were up to date there:
    // a chain's quick note holds its instructions in its own count.
    uint64_t last_insns, last_entries, last_empty;
    uint32_t last_fast;
    bool counts_known;
    // What one observation of the pattern ran (known: measured between two
    // up-to-date notes; an unknown one matches any).
    uint64_t obs_insns;
    uint32_t obs_checks;
    bool obs_known;
    uint32_t edges;
    uint32_t quantum;
    int32_t progress_reg;  // -1 none changes, -2 no valid pattern, k_pair_back: back after two
    uint32_t progress_delta;
    int mem_progress;
    int64_t store_addr;  // -1 none
    uint32_t store_val;
    uint32_t iter_edges;
    uint32_t streak;
    uint32_t refuted;     // observations in a row that repeat no pattern
    uint64_t busy_until;  // while g_idle_busy_pc is this loop's
    // The exit of the counting loop last read (for pc, reg and delta).
    int exit_state;  // 0 unread, 1 read, -1 not a loop whose exit is read
    IdleLoopExit exit;
    PgxpGprShadows shadows;  // the registers' shadows at the last observation (PGXP CPU mode)
};

IdleTracking idle_power_on() {
    IdleTracking t{};
    t.progress_reg = -2;
    t.store_addr = -1;
    return t;
}

IdleTracking s_idle = idle_power_on();

struct IdleConfig {
    PsxIdleHostWriteFn host_write;
    int* track_switch;
    uint32_t* last_addr;
    uint32_t* last_val;
    uint32_t sites[PSX_IDLE_MAX_COUNTER_SITES];
    uint32_t site_n;
};

int s_dummy_switch = 0;
uint32_t s_dummy_addr = 0;
uint32_t s_dummy_val = 0;

IdleConfig config_power_on() {
    IdleConfig c{};
    c.track_switch = &s_dummy_switch;
    c.last_addr = &s_dummy_addr;
    c.last_val = &s_dummy_val;
    return c;
}

IdleConfig s_cfg = config_power_on();

// The end of the rest period in which a note last found something promising
// (0: none; a period's end is never 0, so the first period rests as any).
uint64_t s_promising_until = 0;

// The end of the rest period count falls in.
uint64_t rest_period_end(uint64_t count) { return (count & ~(k_rest_period - 1)) + k_rest_period; }

void note_promising(uint64_t count) { s_promising_until = rest_period_end(count); }

// A promise one observation makes alone (a loop back at its head after a slow
// pass, or with its registers as they were) stands until the loop bears it
// out (its pattern again, or a pass as slow) or is found no wait (marked busy,
// or left for another loop before it was): the chain leaves out the notes of
// transfers to other pcs, so a loop left and entered again between two notes
// can look at its head like one of those passes. What was promised before it.
bool s_promise_tentative = false;
uint64_t s_promised_before = 0;
// The slow pass promised for (0: none); a pass as slow bears it out.
uint64_t s_promised_pass = 0;

void note_promising_tentatively(uint64_t count, uint64_t slow_pass = 0) {
    if (!s_promise_tentative) s_promised_before = s_promising_until;
    s_promise_tentative = true;
    s_promised_pass = slow_pass;
    note_promising(count);
}

void promise_borne_out(void) { s_promise_tentative = false; }

// The promise taken back: a rest is asked for again at the next note.
void promise_taken_back(void) {
    if (!s_promise_tentative) return;
    s_promise_tentative = false;
    s_promising_until = s_promised_before;
    g_idle_rest_clear_until = 0;
}

// The front end sets both globals directly too, so a switch reset takes them
// back to unread however they were set.
void forget_switches(void) {
    g_idle_skip_enabled = -1;
    g_idle_skip_ext = 0;
}

void read_env(void) {
    if (g_idle_skip_enabled >= 0) return;
    env_on_reset(forget_switches);
    g_idle_skip_enabled = env_flag("PSX_IDLE_SKIP", ENV_FIRST_1, 0);
    g_idle_skip_ext = env_flag("PSX_IDLE_SKIP_EXT", ENV_FIRST_1, 0);
}

// The loops marked busy lately, each until its own count: a loop that another
// loop's notes took the place of (an inner loop beside another, a rest) finds
// its mark again when it comes back, unobserved. A counting loop marked for
// an exit too near to pay for a jump keeps its exit as read: it is busy again
// only while the count it comes back with leaves it as near (a routine that
// counts a few passes here and many there is jumped where it counts many).
// g_idle_busy_pc is the one at hand, the chain's.
constexpr uint32_t k_busy_marks = 4;
struct BusyMark {
    uint32_t pc;  // 0: none
    bool counted;
    uint64_t until;
    IdleLoopExit exit;  // while counted
};
BusyMark s_busy_marks[k_busy_marks];
uint32_t s_busy_next = 0;
bool s_busy_marked = false;   // a mark was kept since the marks were last forgotten

void forget_busy_marks(void) {
    for (BusyMark& b : s_busy_marks) b.pc = 0;
    s_busy_next = 0;
    g_idle_busy_counted_pc = 0;
    s_busy_marked = false;
}

void keep_busy_mark(uint32_t pc, uint64_t until, const IdleLoopExit* counted) {
    BusyMark* at = nullptr;
    for (BusyMark& b : s_busy_marks)
        if (b.pc == pc) at = &b;
    if (!at) {
        at = &s_busy_marks[s_busy_next];
        s_busy_next = (s_busy_next + 1) % k_busy_marks;
    }
    at->pc = pc;
    s_busy_marked = true;
    at->until = until;
    at->counted = counted != nullptr;
    if (counted) at->exit = *counted;
}
// A loop is observed again from its next note on (unless its mark holds).
void forget_busy(void) {
    g_idle_busy_pc = 0;
    g_idle_busy_counted_pc = 0;
    s_idle.refuted = 0;
}

// Whether the loop at pc is busy at count, its registers as cpu holds them at
// its head: the one at hand, or one whose mark holds, which becomes the one
// at hand. Any other note forgets the one at hand.
bool busy_at(const CPUState* cpu, uint32_t pc, uint64_t count) {
    if (g_idle_busy_pc) {
        if (pc == g_idle_busy_pc && count < s_idle.busy_until && !g_idle_busy_counted_pc) return true;
        forget_busy();
    }
    if (!s_busy_marked) return false;
    for (BusyMark& b : s_busy_marks) {
        if (b.pc != pc) continue;
        if (count >= b.until || (b.counted && idle_loop_exit_observations(b.exit, cpu) >= k_worth_observations)) {
            b.pc = 0;
            return false;
        }
        g_idle_busy_pc = pc;
        s_idle.busy_until = b.until;
        g_idle_busy_counted_pc = b.counted ? pc : 0u;
        return true;
    }
    return false;
}

void forget_loop(void) {
    forget_busy();
    s_idle.pc = 0;
    s_idle.streak = 0;
    s_idle.have_snap = 0;
    g_idle_snap_pc = 0;
    s_idle.edges = 0;
    s_idle.exit_state = 0;
}

// The instruction and check counts at a note whose counts are up to date.
void save_run_counts(bool known) {
    s_idle.last_insns = g_dirty_ram_insns_run;
    s_idle.last_entries = g_irq_stats.cp_entries;
    s_idle.last_empty = g_irq_stats.cp_fast_empty;
    s_idle.last_fast = g_irq.fast_maintenance;
    s_idle.counts_known = known;
}

void save_counters(uint64_t count) {
    s_idle.last_cycle = count;
    s_idle.last_stores = g_guest_store_count;
    s_idle.last_mmio = g_mmio_access_count;
}

void save_registers(const CPUState* cpu) {
    s_idle.have_prev = false;
    std::memcpy(s_idle.gpr, cpu->gpr, sizeof s_idle.gpr);
    s_idle.hi = cpu->hi;
    s_idle.lo = cpu->lo;
}

void restart(uint32_t pc, uint64_t count) {
    if (pc != s_idle.pc) {
        forget_busy();
        promise_taken_back();
    }
    s_idle.pc = pc;
    s_idle.streak = 0;
    s_idle.have_snap = 0;
    g_idle_snap_pc = 0;
    s_idle.store_addr = -1;
    s_idle.store_val = 0;
    s_idle.edges = 0;
    s_idle.exit_state = 0;  // its words may have changed since
    save_counters(count);
}

bool is_counter_site(uint32_t pc) {
    for (uint32_t i = 0; i < s_cfg.site_n; ++i)
        if (s_cfg.sites[i] == pc) return true;
    return false;
}

bool trackable_store_address(uint32_t addr) {
    if (addr & 3) return false;
    const uint32_t phys = addr & 0x1FFFFFFFu;
    return phys < 0x800000u || (phys >= 0x1F800000u && phys < 0x1F800400u);
}

// Register comparison: -1 nothing changed, 1-31 the one register that
// changed (by *delta), -2 anything else.
int32_t compare_registers(const CPUState* cpu, uint32_t* delta) {
    if (cpu->hi != s_idle.hi || cpu->lo != s_idle.lo) return -2;
    int32_t changed = -1;
    for (int r = 1; r < 32; ++r) {
        if (cpu->gpr[r] == s_idle.gpr[r]) continue;
        if (changed != -1) return -2;
        changed = r;
    }
    *delta = changed > 0 ? cpu->gpr[changed] - s_idle.gpr[changed] : 0;
    return changed;
}

// The loop at the tracked pc counts as busy from count on: until the device
// deadline of then, and no sooner than the end of the rest period after its
// own, since a loop refuted once repeats its moves at each deadline (a spin's
// toggle, a short inner countdown) and observing it again there, or in the
// next period's window, costs more than it finds.
// (counted: the exit a counting loop is marked for, as read.)
void mark_busy(uint64_t count, const IdleLoopExit* counted = nullptr) {
    promise_taken_back();
    g_idle_busy_pc = s_idle.pc;
    const uint64_t period_end = rest_period_end(count) + k_rest_period;
    s_idle.busy_until = psx_next_service_cycle > period_end ? psx_next_service_cycle : period_end;
    g_idle_busy_counted_pc = counted ? s_idle.pc : 0u;
    keep_busy_mark(s_idle.pc, s_idle.busy_until, counted);
}

// The observations a counting loop may be jumped, as its exit test reads
// (0 when its words are not a loop that test is read for).
uint64_t counting_loop_room(const CPUState* cpu, int32_t reg, uint32_t delta) {
    IdleTracking& t = s_idle;
    if (t.exit_state == 0 || t.exit.pc != t.pc || t.exit.reg != reg || t.exit.step * t.exit.passes_per_obs != delta) {
        t.exit_state = idle_loop_exit_read(cpu, t.pc, reg, delta, &t.exit) ? 1 : -1;
        if (t.exit_state < 0) {
            t.exit.pc = t.pc;
            t.exit.reg = reg;
            t.exit.step = delta;
            t.exit.passes_per_obs = 1;
        }
    }
    return t.exit_state > 0 ? idle_loop_exit_observations(t.exit, cpu) : 0;
}

// The tracked loop's first pass back at its head: the pattern later passes are
// held against.
void take_snapshot(const CPUState* cpu, uint64_t count, int64_t st_addr, uint32_t st_val, bool counts_known) {
    if (count - s_idle.last_cycle >= k_rest_slow_pass) note_promising_tentatively(count, count - s_idle.last_cycle);
    save_run_counts(counts_known);
    save_registers(cpu);
    s_idle.store_addr = st_addr;
    s_idle.store_val = st_val;
    s_idle.edges = 0;
    s_idle.last_cycle = count;
    s_idle.last_stores = g_guest_store_count;
    s_idle.streak = 0;
    s_idle.have_snap = 1;
    g_idle_snap_pc = s_idle.pc;
}

// One observation at the tracked loop's head with a snapshot in hand.
void observe_iteration(CPUState* cpu, uint64_t count, int64_t st_addr, uint32_t st_val) {
    uint32_t delta = 0;
    int32_t progress = compare_registers(cpu, &delta);
    // Registers back as they were two observations ago (one toggled, or
    // more), neither observation storing: each pair to come leaves them so.
    // (Not in PGXP CPU mode, where a jump would leave their shadows behind.)
    const bool pgxp_cpu = psx_pgxp_interp_live() && pgxp_cpu_mode();
    const bool pair = progress != -1 && !pgxp_cpu && s_idle.have_prev && st_addr < 0 && s_idle.store_addr < 0 &&
                      cpu->hi == s_idle.prev_hi && cpu->lo == s_idle.prev_lo &&
                      std::memcmp(cpu->gpr, s_idle.prev_gpr, sizeof s_idle.prev_gpr) == 0;
    if (pair) {
        progress = k_pair_back;
        delta = 0;
    }
    int mem = 0;
    if (progress != -2) {
        if (st_addr < 0) {
            if (s_idle.store_addr >= 0) progress = -2;
        } else if (st_addr == s_idle.store_addr && st_val >= 2 && st_val == s_idle.store_val - 1 &&
                   (progress < 0 || (cpu->gpr[progress] == st_val && delta == 0xFFFFFFFFu))) {
            mem = 1;
        } else {
            progress = -2;
        }
    }

    // A jump moves no shadow, while in PGXP CPU mode a pass may leave a
    // register's value and move its shadow (a 0 with a fraction added into
    // a sum): it is made only where every shadow but the counted register's
    // stood since the observation before, and that one carries nothing.
    bool shadows_stood = true;
    if (pgxp_cpu) [[unlikely]] {
        PgxpGprShadows now;
        pgxp_gpr_shadows(&now);
        for (int32_t r = 0; r < 34; ++r)
            shadows_stood &= r == progress || (std::memcmp(&now.v[r], &s_idle.shadows.v[r], sizeof now.v[r]) == 0 &&
                                               std::memcmp(&now.s[r], &s_idle.shadows.s[r], sizeof now.s[r]) == 0);
        s_idle.shadows = now;
        if (mem || (progress >= 0 && psx_pgxp_reg_carries(uint32_t(progress), cpu->gpr[progress])))
            shadows_stood = false;
    }

    const uint64_t quantum64 = count - s_idle.last_cycle;
    // What this observation ran: its instructions, and its checks when each
    // was a quiet one (entered, empty, on the fast path).
    const bool known = s_idle.counts_known;
    const uint64_t insns = g_dirty_ram_insns_run - s_idle.last_insns;
    const uint32_t checks = g_irq.fast_maintenance - s_idle.last_fast;
    const bool quiet = g_irq_stats.cp_entries - s_idle.last_entries == checks &&
                       g_irq_stats.cp_fast_empty - s_idle.last_empty == checks;
    save_run_counts(true);
    const bool same_run = !known || !s_idle.obs_known || (insns == s_idle.obs_insns && checks == s_idle.obs_checks);
    bool confirmed = false;
    if (progress == -2 || quantum64 < 1 || quantum64 > k_max_quantum) {
        // A loop whose registers keep moving as no wait's do is left to run
        // unobserved (the chain takes its passes without the note) until the
        // device deadline, where the check's note looks at it again.
        if (progress == -2 && ++s_idle.refuted >= k_busy_refuted) mark_busy(count);
        s_idle.streak = 0;
        s_idle.quantum = 0;
        s_idle.progress_delta = 0;
        s_idle.mem_progress = 0;
        s_idle.progress_reg = -2;
    } else {
        const uint32_t quantum = uint32_t(quantum64);
        const bool repeats = quantum == s_idle.quantum && progress == s_idle.progress_reg &&
                             delta == s_idle.progress_delta && mem == s_idle.mem_progress &&
                             s_idle.edges == s_idle.iter_edges && same_run;
        if (s_promised_pass != 0 ? quantum64 == s_promised_pass : repeats) promise_borne_out();
        if (progress == -1 || progress == k_pair_back || mem) note_promising_tentatively(count);
        if (repeats) {
            s_idle.refuted = 0;
            if (s_idle.streak <= k_streak_cap) {
                confirmed = s_idle.streak >= uint32_t(k_confirm_streak);
                s_idle.streak++;
            } else {
                confirmed = true;
            }
        } else {
            // A pattern unlike the last one confirms nothing either: a loop
            // whose moves never repeat (a register toggled, a step that
            // alternates) is refuted as one whose moves no wait makes.
            if (++s_idle.refuted >= k_busy_refuted) mark_busy(count);
            s_idle.quantum = quantum;
            s_idle.progress_reg = progress;
            s_idle.progress_delta = delta;
            s_idle.mem_progress = mem;
            s_idle.iter_edges = s_idle.edges;
            s_idle.streak = 1;
        }
        if (known) {
            s_idle.obs_insns = insns;
            s_idle.obs_checks = checks;
            s_idle.obs_known = true;
        } else {
            s_idle.obs_known = false;
        }
    }

    s_idle.store_addr = st_addr;
    s_idle.store_val = st_val;
    const uint32_t edges = s_idle.edges;
    s_idle.edges = 0;
    std::memcpy(s_idle.prev_gpr, s_idle.gpr, sizeof s_idle.prev_gpr);
    s_idle.prev_hi = s_idle.hi;
    s_idle.prev_lo = s_idle.lo;
    save_registers(cpu);
    s_idle.have_prev = true;
    save_counters(count);

    if (!confirmed) {
        // A counting loop whose own exit comes before a jump could pay is
        // busy from its first observation: entered anew each time with a few
        // passes to go (a short delay inside a busy routine), it would
        // otherwise be observed pass by pass and never confirmed.
        // (One whose exit is not read at all waits an observation more, but
        // in PGXP CPU mode: the next may turn its register back.)
        if (progress >= 0 && !mem && s_idle.streak >= 1 &&
            counting_loop_room(cpu, progress, delta) < k_worth_observations &&
            (s_idle.exit_state > 0 || s_idle.streak >= 2 || pgxp_cpu))
            mark_busy(count, s_idle.exit_state > 0 ? &s_idle.exit : nullptr);
        return;
    }
    if (edges && !mem) return;
    // The observation jumped must be one measured, of quiet checks alone.
    if (!known || !quiet) return;
    if (!shadows_stood) return;

    // The devices' next event, counted from now rather than from where they
    // were last caught up. The jump stops short of it: the pass that reaches
    // it runs, so the event (an interrupt, the frame's end) finds the loop,
    // its counts and its cycle as without the skip.
    uint32_t budget = devices_cycles_to_next_idle_event();
    const uint64_t lag = count - psx_cycles_devices_synced_cycle();
    if (lag >= budget) return;
    budget -= uint32_t(lag);
    // A cycle sampler reads the machine at the device service its cycle falls
    // to, and each service measures where the next comes: the jump stops
    // short of the next deadline, so the passes reach every service (and
    // every sample) where they would without the skip.
    if (psx_cycle_sample_period && psx_cycle_sample_hook) {
        const uint64_t dl = psx_next_service_cycle;
        if (dl <= count) return;
        if (dl - count < budget) budget = uint32_t(dl - count);
    }
    const uint32_t q = s_idle.quantum;
    if (q >= budget) return;
    uint32_t n = (budget - 1) / q;
    if (progress == k_pair_back) n &= ~1u;
    if (mem) {
        // A counter site's word counts down to 0 with its register.
        const uint32_t r = progress >= 0 ? cpu->gpr[progress] : st_val;
        const uint32_t cap = st_val < 2 || r == 0 ? 0 : (r < st_val ? r : st_val) - 1;
        if (n > cap) n = cap;
    } else if (progress >= 0) {
        const uint64_t room = counting_loop_room(cpu, progress, delta);
        if (room < k_worth_observations) {
            // Its exit is not one read here, or comes before a jump would pay
            // for the observing: left to run unobserved, as a busy loop.
            mark_busy(count, s_idle.exit_state > 0 ? &s_idle.exit : nullptr);
            return;
        }
        if (n > room) n = uint32_t(room);
    }
    if (n == 0 || uint64_t(q) * n > PSX_IDLE_MAX_SKIP_CYCLES) return;

    if (mem) {
        if (progress >= 0) cpu->gpr[progress] -= n;
        s_cfg.host_write(uint32_t(st_addr), st_val - n);
    } else if (progress >= 0) {
        idle_loop_exit_land(s_idle.exit, cpu, n);
    }
    const uint64_t jumped_insns = insns * n;
    // The checks' counts as the passes make them; the host polls every
    // 0x4000th of them would make are left to the checks that run, as the
    // skip's time is.
    const uint32_t jumped_checks = checks * n;
    g_dirty_ram_insns_run += jumped_insns;
    g_last_dirty_irq_pump_insns += jumped_insns;
    g_irq_stats.cp_entries += jumped_checks;
    g_irq_stats.cp_fast_empty += jumped_checks;
    g_irq.fast_maintenance += jumped_checks;
    save_run_counts(true);
    promise_borne_out();
    g_idle_skip_count++;
    g_idle_skip_cycles += uint64_t(q) * n;
    g_idle_skip_last_pc = s_idle.pc;
    g_idle_skip_last_quantum = q;
    psx_advance_cycles(q * n);
    s_idle.streak = 0;
    // (An even jump leaves the observation before as it was.)
    const bool had_prev = s_idle.have_prev;
    save_registers(cpu);
    s_idle.have_prev = had_prev && progress == k_pair_back;
    if (mem) {
        s_idle.store_val = st_val - n;
    } else {
        s_idle.store_addr = -1;
        s_idle.store_val -= n;
    }
    save_counters(psx_get_cycle_count());
    if (uint64_t(q) * n >= k_rest_worth) note_promising(psx_get_cycle_count());
}

// The note once tracking goes on at pc (or extended skipping is possible).
[[gnu::noinline]] void note_observe(CPUState* cpu, uint32_t pc, bool ext) {
    const uint64_t count = psx_cycle_count_now();
    const uint32_t key = s_idle.pc ? s_idle.pc : pc;
    *s_cfg.track_switch = ext ? 1 : 0;
    bool site = false;
    if (ext && is_counter_site(key)) {
        if (s_idle.pc && pc != s_idle.pc && s_idle.edges < PSX_IDLE_MAX_EDGES &&
            g_mmio_access_count == s_idle.last_mmio) {
            s_idle.edges++;  // an inner call edge within the same iteration
            return;
        }
        site = true;
    }

    const uint64_t stores = g_guest_store_count - s_idle.last_stores;
    int64_t st_addr = -1;
    uint32_t st_val = 0;
    if (stores == 1 && site && trackable_store_address(*s_cfg.last_addr)) {
        st_addr = *s_cfg.last_addr;
        st_val = *s_cfg.last_val;
    } else if (stores != 0) {
        restart(pc, count);
        return;
    }

    const bool no_device = g_mmio_access_count == s_idle.last_mmio;
    if (pc == s_idle.pc && s_idle.have_snap && no_device) {
        observe_iteration(cpu, count, st_addr, st_val);
    } else if (pc == s_idle.pc && no_device) {
        take_snapshot(cpu, count, st_addr, st_val, true);
    } else {
        restart(pc, count);
    }
}

}  // namespace

extern "C" int psx_idle_skip_is_enabled(void) {
    // Off stays off whatever else holds; asked at every empty interrupt check.
    if (g_idle_skip_enabled == 0 || g_idle_skip_held) return 0;
    read_env();
    return g_idle_skip_enabled;
}

extern "C" void psx_idle_skip_read_switches(void) { read_env(); }

void psx_idle_skip_hold(int who, bool held) {
    if (held)
        g_idle_skip_held |= who;
    else
        g_idle_skip_held &= ~who;
}

extern "C" void psx_idle_skip_set_host_writer(PsxIdleHostWriteFn fn) { s_cfg.host_write = fn; }

extern "C" void psx_idle_skip_set_store_tracker(int* track_switch, uint32_t* last_addr, uint32_t* last_val) {
    s_cfg.track_switch = track_switch ? track_switch : &s_dummy_switch;
    s_cfg.last_addr = last_addr ? last_addr : &s_dummy_addr;
    s_cfg.last_val = last_val ? last_val : &s_dummy_val;
}

extern "C" void psx_idle_skip_set_store_counter_sites(const uint32_t* sites, int count) {
    s_cfg.site_n = 0;
    if (!sites || count < 0) return;
    const uint32_t n = uint32_t(count) < PSX_IDLE_MAX_COUNTER_SITES ? uint32_t(count) : PSX_IDLE_MAX_COUNTER_SITES;
    for (uint32_t i = 0; i < n; ++i) s_cfg.sites[i] = sites[i];
    s_cfg.site_n = n;
}

namespace {

// Counter sites count the loop's edges: their notes are always the full one.
[[gnu::always_inline]] inline bool counter_sites_track() {
    return g_idle_skip_ext && s_cfg.host_write && s_cfg.track_switch != &s_dummy_switch;
}

// Up to which count from count (none resting) no rest begins: the rest of its
// period's window, or of the period once something promising was seen in it
// (the promising period only moves on; a reset forgets both). 0: one begins.
[[gnu::always_inline]] inline uint64_t rest_clear_until(uint64_t count) {
    const uint64_t start = count & ~(k_rest_period - 1);
    if (count - start < k_rest_window) return start + k_rest_window;
    if (s_promising_until > start) return start + k_rest_period;
    return 0;
}

// Whether the notes rest at count. The first to find a rest forgets the
// tracked loop and leaves the samples so that the transfer after the rest moved.
[[gnu::always_inline]] inline bool idle_resting(uint64_t count) {
    if (count < g_idle_rest_until) return true;
    if (const uint64_t clear = rest_clear_until(count)) [[likely]] {
        g_idle_rest_clear_until = clear;
        return false;
    }
    g_idle_rest_until = rest_period_end(count);
    forget_loop();
    g_idle_seen_pc = k_rest_seen_pc;
    g_idle_activity_seen = ~uint64_t(0);
    g_idle_activity_moved = true;
    return true;
}

// The first note after a rest: the chain leaves it out (its transfer moved).
[[gnu::always_inline]] inline bool idle_after_rest(uint32_t pc) {
    if (g_idle_seen_pc != k_rest_seen_pc) [[likely]]
        return false;
    g_idle_activity_seen = idle_restart_activity();
    g_idle_seen_pc = pc;
    return true;
}

// The note at count, the cycle now.
[[gnu::always_inline]] inline void note_check_at(CPUState* cpu, uint32_t pc, uint64_t count) {
    if (g_ls_replay_active || g_idle_note_suppress || idle_resting(count) || idle_after_rest(pc)) return;
    g_idle_activity_seen = idle_restart_activity();
    g_idle_seen_pc = pc;
    if (pc == 0 || in_exception || g_psx_call_bail || g_precise_mode || g_ls_mode) {
        forget_loop();
        return;
    }
    if (busy_at(cpu, pc, count)) return;
    const bool ext = counter_sites_track();
    // Another pc, a store or a device access since the last note: tracking
    // starts afresh, as below, without the rest (most checks end here, so
    // the rest is out of line).
    if (!ext && (pc != s_idle.pc || g_guest_store_count != s_idle.last_stores ||
                 g_mmio_access_count != s_idle.last_mmio)) {
        *s_cfg.track_switch = 0;
        restart(pc, count);
        return;
    }
    note_observe(cpu, pc, ext);
}

}  // namespace

extern "C" void psx_idle_note_check(CPUState* cpu, uint32_t pc) {
    if (g_ls_replay_active || g_idle_note_suppress || !psx_idle_skip_is_enabled()) return;
    note_check_at(cpu, pc, psx_cycle_count_now());
}

extern "C" void psx_idle_note_check_at(CPUState* cpu, uint32_t pc, uint64_t count) { note_check_at(cpu, pc, count); }

namespace {
[[gnu::always_inline]] inline int note_quick(const CPUState* cpu, uint32_t pc, uint64_t count, bool still) {
    if (g_ls_replay_active || g_idle_note_suppress || idle_resting(count) || idle_after_rest(pc)) return 1;
    g_idle_activity_seen = idle_restart_activity();
    g_idle_seen_pc = pc;
    if (pc == 0 || in_exception || g_psx_call_bail || g_precise_mode || g_ls_mode) {
        forget_loop();
        return 1;
    }
    if (busy_at(cpu, pc, count)) return 1;
    // Counter sites and their edges, and a loop that may be confirmed, take the full note.
    if (counter_sites_track()) return 0;
    if (pc == s_idle.pc && g_guest_store_count == s_idle.last_stores && g_mmio_access_count == s_idle.last_mmio) {
        if (s_idle.have_snap) return 0;
        // A loop back at its head the first time only takes its snapshot,
        // which skips nothing: the chain goes on as after any quiet check.
        *s_cfg.track_switch = 0;
        take_snapshot(cpu, count, -1, 0, false);
        return 1;
    }
    *s_cfg.track_switch = 0;
    restart(pc, count);
    if (still) take_snapshot(cpu, count, -1, 0, false);
    return 1;
}
}  // namespace

extern "C" int psx_idle_note_quick(const CPUState* cpu, uint32_t pc, uint64_t count) {
    return note_quick(cpu, pc, count, false);
}

extern "C" int psx_idle_note_quick_still(const CPUState* cpu, uint32_t pc, uint64_t count) {
    return note_quick(cpu, pc, count, true);
}

uint64_t psx_idle_rest_begin(uint64_t count) {
    idle_resting(count);
    return g_idle_rest_until;
}

bool psx_idle_rest_due(uint64_t count) { return count < g_idle_rest_until || rest_clear_until(count) == 0; }

// The loop tracked is pc's, with no store or device access since its last note.
static bool tracked_unmoved(uint32_t pc) {
    return pc == s_idle.pc && g_guest_store_count == s_idle.last_stores && g_mmio_access_count == s_idle.last_mmio;
}

bool psx_idle_note_is_quick(uint32_t pc, uint64_t count) {
    if (psx_idle_rest_due(count) || counter_sites_track()) return false;
    return !(s_idle.have_snap && tracked_unmoved(pc));
}

bool psx_idle_note_starts(uint32_t pc) {
    if (!tracked_unmoved(pc)) return true;
    if (pc == g_idle_busy_pc) return true;
    if (s_busy_marked)
        for (const BusyMark& b : s_busy_marks)
            if (b.pc == pc) return true;
    return false;
}

bool psx_idle_note_starts_quiet(uint32_t pc, uint64_t count) {
    return !psx_idle_rest_due(count) && !counter_sites_track() && psx_idle_note_starts(pc);
}

void psx_idle_skip_reset_tracking(uint64_t count) {
    s_idle = idle_power_on();
    g_idle_busy_pc = 0;
    g_idle_busy_counted_pc = 0;
    g_idle_snap_pc = 0;
    g_idle_rest_until = 0;
    g_idle_rest_clear_until = 0;
    s_promising_until = 0;
    s_promise_tentative = false;
    s_promised_before = 0;
    s_promised_pass = 0;
    forget_busy_marks();
    s_idle.last_cycle = count;
}

void psx_idle_busy_left(void) { forget_busy(); }

extern "C" void psx_idle_skip_power_on_reset(void) {
    env_on_reset(forget_switches);
    s_idle = idle_power_on();
    s_cfg = config_power_on();
    s_dummy_switch = 0;
    s_dummy_addr = 0;
    s_dummy_val = 0;
    g_idle_note_suppress = 0;
    g_idle_skip_count = 0;
    g_idle_skip_cycles = 0;
    g_idle_skip_last_pc = 0;
    g_idle_skip_last_quantum = 0;
    g_idle_activity_seen = 0;
    g_idle_seen_pc = 0;
    g_idle_activity_moved = false;
    g_idle_busy_pc = 0;
    g_idle_busy_counted_pc = 0;
    g_idle_snap_pc = 0;
    g_idle_rest_until = 0;
    g_idle_rest_clear_until = 0;
    s_promising_until = 0;
    s_promise_tentative = false;
    s_promised_before = 0;
    s_promised_pass = 0;
    forget_busy_marks();
}
