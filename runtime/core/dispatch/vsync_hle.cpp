// Vsync-query emulation. The game polls the video-sync routine for its frame
// counter in tight loops, most of all while it waits for the CD-ROM; the
// query path is replayed here step for step so guest time, registers and the
// stack frame come out as the compiled routine leaves them.
#include "runtime/core/dispatch/vsync_hle.h"

#include <cstdio>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/include/psx_contract.h"

namespace {

// Answers one guest call natively in two parts: an optional jump of guest time, then a replay of
// the routine's query path. The try entry point compares pc with the configured entry and hands
// over to the enter function, which tests the switch, the mode, precise mode and the pointer
// variables before it writes a guest register, so a result of 0 leaves the call to the compiled
// routine. Configuration, switches, site lists and statistics are file-wide state shared by these
// functions, and the power-on reset puts them all back.
constexpr uint32_t k_gpustat_reg = 0x1F801814u;
constexpr uint32_t k_timer1_count_reg = 0x1F801110u;
constexpr uint32_t k_query_mode = 0xFFFFFFFFu;

// Guest registers the routine touches.
enum : uint32_t {
    r_v0 = 2,
    r_v1 = 3,
    r_a0 = 4,
    r_s0 = 16,
    r_s1 = 17,
    r_sp = 29,
    r_ra = 31
};
constexpr uint32_t bit(uint32_t r) { return 1u << r; }

// Guest addresses. The two pointer variables add a level: the word stored there is itself the
// address of a device register.
struct VsyncConfig {
    uint32_t entry;
    uint32_t counter_var;
    uint32_t gpustat_ptr_var;
    uint32_t timer1_ptr_var;
    uint32_t timer1_cache_var;
};

// The horizon switch gates both site lists, the extra one only the second list, and horizon_any
// drops the site test altogether.
struct VsyncSwitches {
    int enabled = 1;
    int horizon = 1;
    int extra_horizon = 1;
    int horizon_any = 0;
};

// Only the first n entries of ret are valid.
struct SiteList {
    uint32_t n;
    uint32_t ret[PSX_VSYNC_HORIZON_SITES_MAX];
};

VsyncConfig s_config{};
VsyncSwitches s_switches{};
SiteList s_sites{};
SiteList s_extra_sites{};
PsxVsyncQueryStats s_stats{};

bool site_in(const SiteList& l, uint32_t ret) {
    for (uint32_t k = 0; k < l.n; ++k)
        if (l.ret[k] == ret) return true;
    return false;
}

void site_add(SiteList& l, uint32_t ret) {
    // The capacity test keeps n at 48 or less, so the write below stays inside ret.
    if (ret == 0 || site_in(l, ret) || l.n >= PSX_VSYNC_HORIZON_SITES_MAX) return;
    l.ret[l.n++] = ret;
}

// While the CD-ROM loads, a caller that only waits skips to the next device
// event. A distance beyond the window is polled as usual, never clamped: a
// clamped jump would land between events for no gain.
void event_horizon(CPUState* cpu) {
    // r31 still holds the caller's return address here, and that address is what identifies a
    // waiting loop.
    const uint32_t ret = cpu->gpr[r_ra];
    const bool main_site = site_in(s_sites, ret);
    // A site in both lists counts as a main one, so the extra switch cannot stop it.
    const bool extra_site = !main_site && site_in(s_extra_sites, ret);
    if (!s_switches.horizon || !cdrom_load_in_progress()) return;
    if (!(s_switches.horizon_any || main_site || (extra_site && s_switches.extra_horizon))) return;
    uint32_t h = cycles_to_next_event();
    // When the nearest event is too close, the distance to the CD-ROM interrupt is tried instead.
    // With h = 10, a cd of 5000 makes the jump 5000, while a cd of 40 leaves h at 10 and the next
    // test returns.
    if (h < PSX_VSYNC_HORIZON_MIN) {
        const uint32_t cd = cdrom_cycles_to_irq(0xFFFFFFFFu);
        if (cd >= PSX_VSYNC_HORIZON_MIN && cd <= 0xFFFFFFFEu) h = cd;
    }
    // Both limits are inclusive: 65 and 1200000 still jump, 64 and 1200001 do not.
    if (h < PSX_VSYNC_HORIZON_MIN || h > PSX_VSYNC_HORIZON_MAX) return;
    psx_advance_cycles(h);
    // Under horizon_any a caller found in neither list is counted with the main hits.
    if (extra_site) {
        ++s_stats.extra_horizon_hits;
        s_stats.extra_horizon_cycles += h;
    } else {
        ++s_stats.horizon_hits;
        s_stats.horizon_cycles += h;
    }
}

void store_word(CPUState* cpu, uint32_t pc, uint32_t address, uint32_t value) {
    // Set before the write, so code that runs inside it can already see which guest instruction is
    // storing.
    g_debug_last_store_pc = pc;
    cpu->write_word(address, value);
}

// The query path of the compiled routine, instruction by instruction.
void query_path(CPUState* cpu, uint32_t g, uint32_t counter, uint32_t status_var, uint32_t timer_var,
                uint32_t cache_var) {
    uint32_t* r = cpu->gpr;
    // Each fetch covers a 16-byte line and is followed by the charges of at most four
    // instructions. The value a lui would produce is not kept, since the next load overwrites the
    // same register.
    psx_icache_fetch(cpu, g);
    psx_cyc_step(cpu, bit(r_v0));  // lui v0
    r[r_v0] = psx_cyc_load_word(cpu, status_var, r_v0, bit(r_v0));
    psx_cyc_step(cpu, bit(r_v1));  // lui v1
    r[r_v1] = psx_cyc_load_word(cpu, timer_var, r_v1, bit(r_v1));

    psx_icache_fetch(cpu, g + 0x10);
    psx_cyc_step(cpu, bit(r_sp));
    // The 32-byte frame is really written because the epilogue reloads r31, s1 and s0 from it.
    // With sp at 0x801FFF00 it becomes 0x801FFEE0, and r31 goes to 0x801FFEF8.
    r[r_sp] -= 32;
    psx_cyc_step(cpu, bit(r_sp) | bit(r_ra));
    store_word(cpu, g + 0x14, r[r_sp] + 24, r[r_ra]);
    psx_cyc_step(cpu, bit(r_s1) | bit(r_sp));
    store_word(cpu, g + 0x18, r[r_sp] + 20, r[r_s1]);
    psx_cyc_step(cpu, bit(r_s0) | bit(r_sp));
    store_word(cpu, g + 0x1C, r[r_sp] + 16, r[r_s0]);

    // The device registers are not read: only their access time is charged.
    psx_icache_fetch(cpu, g + 0x20);
    psx_cyc_load_word_timing_only(cpu, k_gpustat_reg, r_s0, bit(r_v0));
    // Zero can replace the status because s0 is reloaded from the frame before the return. The
    // same holds for s1, computed below from a zero timer value: a cached word of 0x100 gives
    // 0xFF00.
    r[r_s0] = 0;
    psx_cyc_load_word_timing_only(cpu, k_timer1_count_reg, r_v0, bit(r_v1));
    r[r_v0] = 0;
    psx_cyc_step(cpu, bit(r_v1));  // lui v1
    r[r_v1] = psx_cyc_load_word(cpu, cache_var, r_v1, bit(r_v1));

    psx_icache_fetch(cpu, g + 0x30);
    psx_cyc_step(cpu, 0);
    psx_cyc_step(cpu, bit(r_v0) | bit(r_v1));
    r[r_v0] -= r[r_v1];
    psx_cyc_step(cpu, bit(r_a0));
    psx_cyc_step(cpu, bit(r_v0) | bit(r_s1));
    r[r_s1] = r[r_v0] & 0xFFFFu;

    psx_check_interrupts_at(cpu, g + 0x40);
    psx_icache_fetch(cpu, g + 0x40);
    psx_cyc_step(cpu, bit(r_v0));  // lui v0
    // Loaded after the interrupt check, so a counter changed by a handler that ran there is the
    // one returned in v0.
    r[r_v0] = psx_cyc_load_word(cpu, counter, r_v0, bit(r_v0));
    psx_cyc_step(cpu, 0);  // j epilogue
    psx_cyc_step(cpu, 0);  // its delay slot

    psx_check_interrupts_at(cpu, g + 0x130);
    psx_icache_fetch(cpu, g + 0x130);
    r[r_ra] = psx_cyc_load_word(cpu, r[r_sp] + 24, r_ra, bit(r_sp));
    r[r_s1] = psx_cyc_load_word(cpu, r[r_sp] + 20, r_s1, bit(r_sp));
    r[r_s0] = psx_cyc_load_word(cpu, r[r_sp] + 16, r_s0, bit(r_sp));
    psx_cyc_step(cpu, bit(r_sp));
    r[r_sp] += 32;

    psx_icache_fetch(cpu, g + 0x140);
    psx_cyc_step(cpu, bit(r_ra));  // jr ra
    psx_cyc_step(cpu, 0);          // its delay slot
    psx_check_interrupts_at(cpu, r[r_ra]);
    // Written after the last check, so pc ends up as the return address whatever the check did to
    // it.
    cpu->pc = r[r_ra];
}

}  // namespace

extern "C" {

uint32_t psx_vsync_query_hle_configure(uint32_t entry, uint32_t counter_var, uint32_t gpustat_ptr_var,
                                       uint32_t timer1_ptr_var, uint32_t timer1_cache_var) {
    s_config = {entry, counter_var, gpustat_ptr_var, timer1_ptr_var, timer1_cache_var};
    return timer1_cache_var;
}

int psx_vsync_query_hle_try(CPUState* cpu, uint32_t pc) {
    // The zero test keeps an unconfigured entry from matching a pc of 0.
    if (s_config.entry == 0 || pc != s_config.entry) return 0;
    return psx_vsync_query_hle_enter(cpu, pc, s_config.counter_var, s_config.gpustat_ptr_var, s_config.timer1_ptr_var,
                                     s_config.timer1_cache_var);
}

int psx_vsync_query_hle_enter(CPUState* cpu, uint32_t entry, uint32_t counter_var, uint32_t gpustat_ptr_var,
                              uint32_t timer1_ptr_var, uint32_t timer1_cache_var) {
    // Every call ends in exactly one of handled or the three fallback counters, so those four add
    // up to calls.
    ++s_stats.calls;
    // A call refused because the emulation is switched off is counted under fallback_mode too.
    if (!s_switches.enabled || cpu->gpr[r_a0] != k_query_mode) {
        ++s_stats.fallback_mode;
        return 0;
    }
    if (g_precise_mode) {
        ++s_stats.fallback_slice;
        return 0;
    }
    // The replay charges access time for these two fixed registers, so it only fits while the
    // guest's pointers still name them.
    if (cpu->read_word(gpustat_ptr_var) != k_gpustat_reg || cpu->read_word(timer1_ptr_var) != k_timer1_count_reg) {
        ++s_stats.fallback_layout;
        return 0;
    }
    ++s_stats.handled;
    // The jump precedes the replay, so the path loads the counter as it stands after the skipped
    // time.
    event_horizon(cpu);
    query_path(cpu, entry, counter_var, gpustat_ptr_var, timer1_ptr_var, timer1_cache_var);
    return 1;
}

int psx_vsync_query_hle_set_enabled(int on) { return s_switches.enabled = on ? 1 : 0; }
int psx_vsync_query_hle_set_horizon_enabled(int on) { return s_switches.horizon = on ? 1 : 0; }
int psx_vsync_query_hle_set_extra_horizon_enabled(int on) { return s_switches.extra_horizon = on ? 1 : 0; }
int psx_vsync_query_hle_set_horizon_any(int on) { return s_switches.horizon_any = on ? 1 : 0; }

void psx_vsync_query_hle_add_event_horizon_site(uint32_t ret) { site_add(s_sites, ret); }
void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t ret) { site_add(s_extra_sites, ret); }

int psx_vsync_query_hle_stats_json(char* buf, int size) {
    if (!buf || size <= 0) return 0;
    const PsxVsyncQueryStats& s = s_stats;
    // The fallback_slice counter is printed under the key fallback_diagnostic.
    const int n = std::snprintf(
        buf, size_t(size),
        "\"enabled\":%d,\"horizon_enabled\":%d,\"extra_horizon_enabled\":%d,\"horizon_any\":%d,\"calls\":%llu,"
        "\"handled\":%llu,\"fallback_mode\":%llu,\"fallback_diagnostic\":%llu,\"fallback_layout\":%llu,"
        "\"horizon_sites\":%u,\"horizon_hits\":%llu,\"horizon_cycles\":%llu,\"extra_horizon_sites\":%u,"
        "\"extra_horizon_hits\":%llu,\"extra_horizon_cycles\":%llu",
        s_switches.enabled, s_switches.horizon, s_switches.extra_horizon, s_switches.horizon_any,
        (unsigned long long)s.calls, (unsigned long long)s.handled, (unsigned long long)s.fallback_mode,
        (unsigned long long)s.fallback_slice, (unsigned long long)s.fallback_layout, s_sites.n,
        (unsigned long long)s.horizon_hits, (unsigned long long)s.horizon_cycles, s_extra_sites.n,
        (unsigned long long)s.extra_horizon_hits, (unsigned long long)s.extra_horizon_cycles);
    if (n < 0) return 0;
    // snprintf returns the untruncated length. With a size of 100 and 400 characters to print, 99
    // are in the buffer and 99 is returned.
    return n < size ? n : size - 1;
}

void psx_vsync_query_hle_horizon_totals(uint64_t* hits, uint64_t* cycles) {
    if (hits) *hits = s_stats.horizon_hits + s_stats.extra_horizon_hits;
    if (cycles) *cycles = s_stats.horizon_cycles + s_stats.extra_horizon_cycles;
}

void psx_vsync_query_hle_stats(PsxVsyncQueryStats* out) {
    if (out) *out = s_stats;
}

void psx_vsync_query_hle_power_on_reset(void) {
    s_config = {};
    // Empty braces apply the member initialisers, so this gives 1, 1, 1, 0 and not all zeros.
    s_switches = {};
    s_sites = {};
    s_extra_sites = {};
    s_stats = {};
}

}  // extern "C"
