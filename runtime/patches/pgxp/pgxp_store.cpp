// PGXP shadow stores, the generation that invalidates them at once, and the switches.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/host/env.h"
#include "runtime/patches/pgxp/pgxp_internal.h"

namespace Kelvane {

// Holds the PGXP shadows of RAM, scratchpad, CPU and GTE registers, and the settings that decide
// whether they are used. A shadow is live while its generation equals g_pgxp.gen, so stepping that
// one number retires the entries of all stores without touching them. Enabling PGXP or changing
// projection tracking asks for such a step, which is put off while suppression is open.
// g_pgxp_active follows from the enable switch and a suppression depth of zero, and is what the
// quick paths test. Arming a session turns environment, configuration and a one-shot mod request
// into these switches.
PGXPValue* g_ram;
PGXPValue g_scratch[k_pgxp_scratch_entries];
PGXPValue g_gpr[k_pgxp_gpr_count];
PGXPValue g_gte[32];
PGXPValue g_gtc[32];
PGXPScalar g_gpr_s[k_pgxp_gpr_count];
PGXPScalar g_gte_s[32];
PGXPScalar g_gtc_s[32];
PgxpSettings g_pgxp;
PgxpStats g_pgxp_stats;

namespace {

int s_fail_alloc_in;  // test hook: the n-th RAM-store allocation from now fails
struct ProjectiveScope {
    int32_t prev_enabled, prev_cpu_mode, open;
} s_scope;

void* alloc_zeroed(size_t n, size_t size) {
    // A count of 1 fails the very next call and 3 fails the third; the count then rests at 0 and
    // calloc alone decides.
    if (s_fail_alloc_in > 0 && --s_fail_alloc_in == 0) return nullptr;
    return calloc(n, size);
}

void clear_stores(void) {
    if (g_ram) memset(g_ram, 0, sizeof(PGXPValue) * k_pgxp_ram_entries);
    memset(g_scratch, 0, sizeof g_scratch);
    memset(g_gpr, 0, sizeof g_gpr);
    memset(g_gte, 0, sizeof g_gte);
    memset(g_gtc, 0, sizeof g_gtc);
    memset(g_gpr_s, 0, sizeof g_gpr_s);
    memset(g_gte_s, 0, sizeof g_gte_s);
    memset(g_gtc_s, 0, sizeof g_gtc_s);
}

// Generation step; a wrap to 0 wipes the stores so no old entry turns live again.
void step_generation(void) {
    if (++g_pgxp.gen == 0) {
        // clear_stores writes past the per-entry checkpoint log, so the checkpoint side is told
        // before the old contents go.
        pgxp_checkpoint_mark_lossy();
        clear_stores();
        // 0 stays reserved for dead entries: zeroed memory and pgxp_invalidate_word both rely on
        // generation 0 never being current.
        g_pgxp.gen = 1;
    }
}

void invalidate_or_defer(void) {
    if (g_pgxp.suppress != 0) {
        // A single flag is enough: however many requests arrive under suppression, one step at its
        // end retires everything written before.
        g_pgxp.deferred_invalidate = 1;
        return;
    }
    step_generation();
}

// -1 unset, else 0 for empty or a leading '0', 1 otherwise.
int session_switch(const char* name) { return env_flag(name, ENV_NONZERO, -1); }

}  // namespace

// The config generation moves on real changes alone, so repeated calls with the same state cost
// the interpreter nothing. The gate is updated after the new state is stored.
void pgxp_set_active(int32_t on) {
    if (g_pgxp_active == on) return;
    g_pgxp_active = on;
    pgxp_inline_gate_update();
    ++g_psx_pgxp_config_gen;
}

}  // namespace Kelvane

using namespace Kelvane;

uint32_t g_psx_pgxp_config_gen = 0;
int32_t g_pgxp_active = 0;

extern "C" int psx_pgxp_interp_live(void) { return g_pgxp_active; }

extern "C" void pgxp_invalidate_all(void) { invalidate_or_defer(); }

extern "C" void pgxp_invalidate_word(uint32_t address) {
    if (!g_pgxp_active) return;
    // pgxp_ptr_w logs the entry for an open checkpoint before it changes; a null result means the
    // address has no shadow.
    if (PGXPValue* e = pgxp_ptr_w(address)) e->generation = 0;
}

// Allocates on first use and keeps the blocks when switched off. The store ring is optional: if
// its allocation fails, PGXP still turns on. Without the RAM store it can't, so the request turns
// into an off.
extern "C" void pgxp_set_enabled(int on) {
    on = on != 0;
    bool fresh = false;
    if (on && !g_pgxp_ring.entries) {
        g_pgxp_ring.entries = (PgxpStoreRingEntry*)calloc(k_pgxp_store_ring_cap, sizeof(PgxpStoreRingEntry));
        fresh = g_pgxp_ring.entries != nullptr;
        pgxp_store_ring_gate();
    }
    if (on && !g_ram) {
        g_ram = (PGXPValue*)alloc_zeroed(k_pgxp_ram_entries, sizeof(PGXPValue));
        if (g_ram) {
            fresh = true;
        } else {
            fprintf(stderr, "pgxp: no memory for the shadow store; precise geometry stays off\n");
            on = 0;
        }
    }
    // A fresh block forces the full path even when the switch already has this value; otherwise a
    // repeated call must not retire live shadows.
    if (!fresh && g_pgxp.enabled == on) return;
    g_pgxp.enabled = on;
    invalidate_or_defer();
    // Enabling under suppression records the wish only; pgxp_suppress_end raises the active flag
    // later.
    pgxp_set_active(on && g_pgxp.suppress == 0);
}

extern "C" int pgxp_enabled(void) { return g_pgxp.enabled; }
extern "C" int pgxp_active(void) { return g_pgxp_active; }

extern "C" int pgxp_set_cpu_mode(int on) {
    on = on != 0;
    if (on != g_pgxp.cpu_mode) ++g_psx_pgxp_config_gen;  // the interpreter picks its tracked steps by it
    return g_pgxp.cpu_mode = on;
}
extern "C" int pgxp_cpu_mode(void) { return g_pgxp.cpu_mode; }

extern "C" void pgxp_set_projection_tracking(int on) {
    on = on != 0;
    if (on == g_pgxp.projection_tracking) return;
    g_pgxp.projection_tracking = on;
    // Shadows made under the old setting must not be read under the new one, so a change retires
    // them.
    invalidate_or_defer();
}
extern "C" int pgxp_projection_tracking(void) { return g_pgxp.projection_tracking; }
extern "C" void pgxp_set_tolerance(float t) { g_pgxp.tolerance = t; }
extern "C" float pgxp_tolerance(void) { return g_pgxp.tolerance; }
extern "C" void pgxp_set_position_fallback(int on) { g_pgxp.position_fallback = on != 0; }
extern "C" int pgxp_position_fallback(void) { return g_pgxp.position_fallback; }
extern "C" void pgxp_set_preserve_projection(int on) { g_pgxp.preserve_projection = on != 0; }
extern "C" int pgxp_preserve_projection(void) { return g_pgxp.preserve_projection; }
extern "C" void pgxp_set_culling(int on) { g_pgxp.culling = on != 0; }
extern "C" int pgxp_culling(void) { return g_pgxp.culling; }

// Calls nest, and each begin needs its own end. The result is the depth after the call.
extern "C" int pgxp_suppress_begin(void) {
    ++g_pgxp.suppress;
    pgxp_set_active(0);
    return g_pgxp.suppress;
}

extern "C" int pgxp_suppress_end(void) {
    if (g_pgxp.suppress == 0) return 0;
    if (--g_pgxp.suppress == 0) {
        // The postponed step comes before the active flag goes up, so no reader sees the stale
        // shadows as live.
        if (g_pgxp.deferred_invalidate) {
            g_pgxp.deferred_invalidate = 0;
            step_generation();
        }
        pgxp_set_active(g_pgxp.enabled);
    }
    return g_pgxp.suppress;
}

// A render pass that needs projection data forces PGXP and CPU mode on, then puts them back.
extern "C" int pgxp_projective_scope_begin(void) {
    // Scopes don't nest: a second begin returns 0 and changes nothing. Call the end only after a
    // begin that returned 1, or it closes someone else's scope.
    if (s_scope.open) return 0;
    s_scope.prev_enabled = g_pgxp.enabled;
    s_scope.prev_cpu_mode = g_pgxp.cpu_mode;
    if (!g_pgxp.enabled) {
        pgxp_set_enabled(1);
        // Still off after the request means the RAM store could not be had; the scope stays
        // closed.
        if (!g_pgxp.enabled) {
            g_pgxp.cpu_mode = s_scope.prev_cpu_mode;
            return 0;
        }
    }
    g_pgxp.cpu_mode = 1;
    s_scope.open = 1;
    return 1;
}

extern "C" void pgxp_projective_scope_end(void) {
    if (!s_scope.open) return;
    g_pgxp.cpu_mode = s_scope.prev_cpu_mode;
    // PGXP is turned off only if this scope turned it on and nobody has switched it off since. A
    // scope begun with PGXP on leaves the shadows live.
    if (!s_scope.prev_enabled && g_pgxp.enabled) {
        g_pgxp.enabled = 0;
        invalidate_or_defer();
        pgxp_set_active(0);
    }
    s_scope.open = 0;
}

extern "C" void pgxp_mod_request(int32_t on, int32_t cpu, int32_t cull) {
    g_pgxp.mod_request = on != 0;
    // The CPU and culling wishes count only along with the main request, so on = 0 clears all
    // three.
    g_pgxp.mod_request_cpu = on && cpu;
    g_pgxp.mod_request_cull = on && cull;
}

extern "C" int32_t pgxp_mod_requested(int32_t* cpu, int32_t* cull) {
    if (cpu) *cpu = g_pgxp.mod_request_cpu;
    if (cull) *cull = g_pgxp.mod_request_cull;
    return g_pgxp.mod_request;
}

// Reads the request and clears it, so one request serves one session; pgxp_mod_requested looks
// without clearing.
extern "C" int32_t pgxp_mod_request_take(int32_t* cpu, int32_t* cull) {
    const int32_t r = pgxp_mod_requested(cpu, cull);
    pgxp_mod_request(0, 0, 0);
    return r;
}

extern "C" void psx_pgxp_session_arm(PgxpSessionResult* result, const PgxpSessionConfig* cfg, int32_t* report) {
    const PgxpSessionConfig c = cfg ? *cfg : PgxpSessionConfig{0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 0};
    const int eg = session_switch("PSX_GEOMETRY_CORRECTION");
    const int et = session_switch("PSX_PERSPECTIVE_TEXTURING");
    const int ec = session_switch("PSX_PGXP_CPU_MODE");
    const int ek = session_switch("PSX_PGXP_CULLING");
    int32_t rc = 0, rk = 0;
    const int32_t r = pgxp_mod_request_take(&rc, &rk);
    // A set environment switch wins, even as 0 over a mod's request. Under mod_only the
    // configuration is ignored: geometry_correction = 1 with no request gives (1 && 0) || 0 = 0,
    // while a request gives 1.
    const int geometry = eg >= 0 ? eg : ((c.geometry_correction && !c.mod_only) || r);
    const int texture = et >= 0 ? et : c.mod_only ? r : (c.perspective_texturing || r);
    const int cpu = ec >= 0 ? ec : ((r && rc) || (c.cpu_mode && !c.mod_only));
    // Netplay or missing geometry correction forces culling off, even against PSX_PGXP_CULLING.
    // Otherwise the environment decides, then the mod; the configuration has no say here.
    const int culling = (c.netplay_active || !geometry) ? 0 : ek >= 0 ? ek : (r && rk);
    pgxp_set_tolerance(c.tolerance_set ? c.tolerance : 0.5f);
    pgxp_set_position_fallback(c.position_fallback_set ? c.position_fallback : 1);
    pgxp_set_preserve_projection(c.preserve_projection);
    pgxp_set_culling(culling);
    gte_geometry_correction_set(geometry);
    gpu_texture_correction_set(texture);
    pgxp_set_cpu_mode(cpu);
    if (result) *result = {geometry, texture, cpu, culling};
    if (report) {
        // The raw inputs, not the outcome: the environment entries keep -1 for unset. The caller's
        // array needs room for 12 values.
        const int32_t rep[12] = {c.geometry_correction != 0, c.perspective_texturing != 0, c.cpu_mode != 0, eg, et, ec,
                                 ek, r, rc, rk, c.mod_only != 0, c.netplay_active != 0};
        memcpy(report, rep, sizeof rep);
    }
}

extern "C" void psx_pgxp_session_reset(void) { pgxp_mod_request(0, 0, 0); }

extern "C" void pgxp_power_on_reset(void) {
    pgxp_checkpoint_power_on();
    pgxp_gte_power_on();
    // The RAM store stays allocated; its zero pages come back cheaply from a fresh block.
    free(g_ram);
    // A null g_ram makes clear_stores skip the RAM part, and makes the next pgxp_set_enabled(1)
    // allocate a zeroed store.
    g_ram = nullptr;
    clear_stores();
    // This also puts the generation back to its starting value, where old entries could match
    // again had clear_stores not wiped them.
    g_pgxp = {};
    g_pgxp_stats = {};
    s_scope = {};
    if (g_pgxp_ring.entries) memset(g_pgxp_ring.entries, 0, sizeof(PgxpStoreRingEntry) * k_pgxp_store_ring_cap);
    g_pgxp_ring.seq = 0;
    s_fail_alloc_in = 0;
    pgxp_set_active(0);
}

extern "C" void pgxp_get_stats(uint64_t* out27) {
    // Copies the whole PgxpStats, so the caller's array must be at least that large.
    if (out27) memcpy(out27, &g_pgxp_stats, sizeof g_pgxp_stats);
}

// Compared as bytes: no padding may hide in them.
static_assert(sizeof(PGXPValue) == 36 && sizeof(PGXPScalar) == 16);

extern "C" void pgxp_gpr_shadows(PgxpGprShadows* out) {
    memset(out, 0, sizeof *out);
    for (uint32_t r = 0; r < 34; ++r) {
        if (g_gpr[r].generation == g_pgxp.gen) {
            out->v[r] = g_gpr[r];
            out->v[r].generation = 1;
        }
        if (g_gpr_s[r].generation == g_pgxp.gen) {
            out->s[r] = g_gpr_s[r];
            out->s[r].generation = 1;
        }
    }
}

extern "C" int32_t pgxp_test_suppress_depth(void) { return g_pgxp.suppress; }
extern "C" int32_t pgxp_test_active(void) { return g_pgxp_active; }
extern "C" uint32_t pgxp_test_generation(void) { return g_pgxp.gen; }
extern "C" void pgxp_test_set_generation(uint32_t gen) { g_pgxp.gen = gen; }
extern "C" void pgxp_test_fail_allocation(int n) { s_fail_alloc_in = n; }
extern "C" const PGXPValue* pgxp_test_word(uint32_t address) { return pgxp_ptr(address); }
extern "C" const PGXPValue* pgxp_test_gpr(uint32_t index) { return index < 34 ? &g_gpr[index] : nullptr; }
extern "C" const PGXPScalar* pgxp_test_gpr_scalar(uint32_t index) { return index < 34 ? &g_gpr_s[index] : nullptr; }
extern "C" const PGXPValue* pgxp_test_gte(uint32_t index) { return index < 32 ? &g_gte[index] : nullptr; }
extern "C" const PGXPScalar* pgxp_test_gte_scalar(uint32_t index) { return index < 32 ? &g_gte_s[index] : nullptr; }

// For space 0 the index is a guest address, for 1 a CPU register, for 2 a GTE data register. A
// dead entry still returns 1 with its old contents, so check live; any output pointer may be null.
extern "C" int pgxp_debug_shadow(int32_t space, uint32_t index, int32_t* live, uint32_t* value, uint32_t* flags,
                                 int32_t* x16, int32_t* y16, uint32_t* z) {
    const PGXPValue* e = space == 0 ? pgxp_ptr(index)
                         : space == 1 ? (index < 34 ? &g_gpr[index] : nullptr)
                         : space == 2 ? (index < 32 ? &g_gte[index] : nullptr)
                                      : nullptr;
    if (!e) return 0;
    if (live) *live = e->generation == g_pgxp.gen;
    if (value) *value = e->value;
    if (flags) *flags = e->flags;
    if (x16) *x16 = e->x16;
    if (y16) *y16 = e->y16;
    if (z) *z = e->z;
    return 1;
}

extern "C" int pgxp_test_seed_word(uint32_t address, const PGXPValue* v) {
    PGXPValue* e = pgxp_ptr_w(address);
    if (!e || !v) return 0;
    *e = *v;
    // The seed becomes live whatever generation the caller's copy carried.
    e->generation = g_pgxp.gen;
    return 1;
}

extern "C" void pgxp_test_seed_gpr(uint32_t index, const PGXPValue* v) {
    // Register 0 is refused, since it reads as zero on this CPU.
    if (index == 0 || index >= 34 || !v) return;
    g_gpr[index] = *v;
    g_gpr[index].generation = g_pgxp.gen;
}
