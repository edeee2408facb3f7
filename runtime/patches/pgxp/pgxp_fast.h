// The PGXP hooks' common cases, inline for the interpreter's lean steps: a
// call per load and store would cost more than the step. Everything else
// stays behind the hooks in runtime/patches/pgxp.h.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/core/memory/memory.h"
#include "runtime/patches/pgxp.h"

namespace Kelvane {

constexpr uint32_t k_pgxp_ram_entries = 0x440000;
constexpr uint32_t k_pgxp_scratch_entries = 256;
constexpr uint32_t k_pgxp_store_ring_cap = 0x40000;
static_assert((k_pgxp_store_ring_cap & (k_pgxp_store_ring_cap - 1)) == 0);

struct PgxpSettings {
    int32_t enabled = 0;
    uint32_t gen = 1;
    int32_t suppress = 0;
    int32_t deferred_invalidate = 0;
    int32_t cpu_mode = 0;
    int32_t projection_tracking = 0;
    float tolerance = 0.5f;
    int32_t position_fallback = 1;
    int32_t preserve_projection = 0;
    int32_t culling = 0;
    int32_t mod_request = 0, mod_request_cpu = 0, mod_request_cull = 0;
};
extern PgxpSettings g_pgxp;
extern PGXPValue* g_ram;
extern PGXPValue g_scratch[k_pgxp_scratch_entries];
// Open checkpoints: while any is, a written entry is logged first (out of line).
extern int32_t g_pgxp_ck_depth;
// g_pgxp_active with no checkpoint open: the inline cases below apply.
extern int32_t g_pgxp_inline_ok;
void pgxp_inline_gate_update(void);
// Store ring (allocated with the RAM store), its sequence and what each entry
// records as its frame and pc (a zero word while no tool names one).
extern PgxpStoreRingEntry* g_pgxp_store_ring;
extern uint64_t g_pgxp_store_seq;
extern const uint32_t* g_pgxp_trace_pc;
extern const int32_t* g_pgxp_trace_frame;

inline bool pgxp_live(const PGXPValue& v) { return v.generation == g_pgxp.gen; }
inline PGXPValue pgxp_invalid(uint32_t v) {
    PGXPValue r{};
    r.value = v;
    r.generation = g_pgxp.gen;
    return r;
}

// A live entry that holds nothing but its value v: what a copy of it gives
// is the empty shadow for v.
inline bool pgxp_empty_of(const PGXPValue& e, uint32_t v) {
    const PGXPValue n = pgxp_invalid(v);
    return std::memcmp(&e, &n, sizeof n) == 0;
}

// Entry of a guest address, or null when the address has no shadow.
inline PGXPValue* pgxp_ptr(uint32_t address) {
    const uint32_t p = address & 0x1FFFFFFF;
    if ((address & 0x1FFFFC00) == 0x1F800000) return &g_scratch[(address >> 2) & 0xFF];
    if (!g_ram) return nullptr;
    if (p <= 0x7FFFFF) return &g_ram[(p & g_psx_ram_mask) >> 2];
    if (p <= 0xFFFFFF) return &g_ram[0x200000 + ((p - 0x800000) >> 2)];
    if (p >= 0x1F000000 && p <= 0x1F0FFFFF) return &g_ram[0x400000 + ((p - 0x1F000000) >> 2)];
    return nullptr;
}

inline void pgxp_store_ring_put(uint32_t address, uint32_t value, uint8_t op, uint8_t reg, uint8_t src_live,
                                uint16_t src_flags, uint16_t dst_flags, int32_t x16, int32_t y16) {
    PgxpStoreRingEntry* const ring = g_pgxp_store_ring;
    if (!ring) return;
    const uint64_t seq = g_pgxp_store_seq;
    g_pgxp_store_seq = seq + 1;
    PgxpStoreRingEntry& r = ring[seq & (k_pgxp_store_ring_cap - 1)];
    r.sequence = seq;
    r.frame = uint32_t(*g_pgxp_trace_frame);
    r.pc = *g_pgxp_trace_pc;
    r.address = address;
    r.value = value;
    r.opcode = op;
    r.reg = reg;
    r.source_live = src_live;
    r.pad = 0;
    r.source_flags = src_flags;
    r.dest_flags = dst_flags;
    r.x16 = x16;
    r.y16 = y16;
}

}  // namespace Kelvane

// True when a load into rt != 0 leaves rt the empty shadow for its value
// with no scalar, which the caller may then write later as
// psx_pgxp_regs_untracked does; false: the caller runs psx_pgxp_load.
// A byte load always does, an LW of v when the word's shadow is not live or
// is the empty one for v, as a store from a register without a shadow
// leaves it (with a checkpoint open the hook logs the word, so it runs).
inline bool psx_pgxp_byte_load_leaves_empty(void) { return g_pgxp_active != 0; }
inline bool psx_pgxp_word_load_leaves_empty(uint32_t addr, uint32_t v) {
    using namespace Kelvane;
    if (!g_pgxp_inline_ok) return false;
    const PGXPValue* const e = pgxp_ptr(addr);
    return !e || !pgxp_live(*e) || pgxp_empty_of(*e, v);
}

// psx_pgxp_store_empty for a SW from rt while no checkpoint is open; false
// leaves the store to that hook.
inline bool psx_pgxp_sw_empty(uint32_t rt, uint32_t addr, uint32_t v) {
    using namespace Kelvane;
    if (!g_pgxp_inline_ok) return false;
    PGXPValue* const e = pgxp_ptr(addr);
    if (!e) return true;
    *e = pgxp_invalid(v);
    pgxp_store_ring_put(addr, v, 43, uint8_t(rt), rt != 0, 0, 0, 0, 0);
    return true;
}
