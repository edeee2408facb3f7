// The PGXP hooks' common cases, inline for the interpreter's lean steps: a
// call per load and store would cost more than the step. Everything else
// stays behind the hooks in runtime/patches/pgxp.h.
#pragma once
#include <bit>
#include <cmath>
#include <cstddef>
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
// The registers' shadows and scalars, HI and LO after the 32 registers.
constexpr int k_pgxp_hi = 32, k_pgxp_lo = 33, k_pgxp_gpr_count = 34;
extern PGXPValue g_gpr[k_pgxp_gpr_count];
extern PGXPScalar g_gpr_s[k_pgxp_gpr_count];

constexpr uint16_t k_pgxp_x = 0x01, k_pgxp_y = 0x02, k_pgxp_z = 0x04, k_pgxp_proj = 0x08;
constexpr uint16_t k_pgxp_round_x = 0x10, k_pgxp_round_y = 0x20, k_pgxp_unclamped = 0x40;
extern PGXPValue g_scratch[k_pgxp_scratch_entries];
// Open checkpoints: while any is, a written entry is logged first (out of line).
extern int32_t g_pgxp_ck_depth;
// g_pgxp_active with no checkpoint open: the inline cases below apply.
extern int32_t g_pgxp_inline_ok;
// g_pgxp_inline_ok with no reader of the store ring: the inline SW forms
// that write no ring entry apply.
extern int32_t g_pgxp_inline_store_ok;
void pgxp_inline_gate_update(void);
// The store ring (allocated with the RAM store), its sequence, and what
// each entry records as its frame and pc (a zero word while no tool names
// one). kept: the ring exists and a reader may ask for it
// (pgxp_store_ring_record); while it is 0 a store records nothing, as
// nobody could read it back, and with a reader one records out of line.
struct PgxpStoreRing {
    PgxpStoreRingEntry* entries;
    uint64_t seq;
    const uint32_t* trace_pc;
    const int32_t* trace_frame;
    int32_t kept;
    int32_t reader;
};
extern PgxpStoreRing g_pgxp_ring;

// A shadow written whole, its words as stored: field stores after a zeroed
// copy would cost twice the stores.
static_assert(offsetof(PGXPValue, y16) == 4 && offsetof(PGXPValue, z) == 8 && offsetof(PGXPValue, flags) == 10 &&
              offsetof(PGXPValue, value) == 12 && offsetof(PGXPValue, generation) == 16 &&
              offsetof(PGXPValue, projection) == 20 && sizeof(PGXPValue) == 36);
static_assert(std::endian::native == std::endian::little);
[[gnu::always_inline]] inline void put_shadow(PGXPValue& d, uint32_t x16, uint32_t y16, uint32_t flags, uint32_t v,
                                              uint32_t gen) {
    const uint64_t xy = uint64_t(y16) << 32 | x16, fv = uint64_t(v) << 32 | flags << 16;
    std::memcpy(&d.x16, &xy, sizeof xy);
    std::memcpy(&d.z, &fv, sizeof fv);
    d.generation = gen;
    std::memset(d.projection, 0, sizeof d.projection);
}
// The x16 and y16 words (x16 the low one) of v's integer halves f (bits 0-1) precise.
[[gnu::always_inline]] inline uint64_t pgxp_class_xy(uint32_t v, uint32_t f) {
    static constexpr uint64_t k_halves[4] = {0, 0xFFFF0000u, 0xFFFF000000000000u, 0xFFFF0000FFFF0000u};
    return (uint64_t(v) << 16 | uint64_t(v) << 32) & k_halves[f & 3u];
}
inline bool pgxp_live(const PGXPValue& v) { return v.generation == g_pgxp.gen; }
inline PGXPValue pgxp_invalid(uint32_t v) {
    PGXPValue r{};
    r.value = v;
    r.generation = g_pgxp.gen;
    return r;
}

inline bool pgxp_scalar_live(const PGXPScalar& s, uint32_t v) { return s.generation == g_pgxp.gen && s.value == v; }
// A register's shadow the empty one for v, and no scalar.
inline void pgxp_put_empty(PGXPValue& e, PGXPScalar& s, uint32_t v) {
    e = pgxp_invalid(v);
    s.generation = 0;
}
// What a LUI of v leaves its register: both halves precise and whole.
[[gnu::always_inline]] inline void pgxp_put_lui_shadow(PGXPValue& d, uint32_t v) {
    put_shadow(d, 0, v & 0xFFFF0000u, k_pgxp_x | k_pgxp_y, v, g_pgxp.gen);
}
inline PGXPValue pgxp_lui_shadow(uint32_t v) {
    PGXPValue d;
    pgxp_put_lui_shadow(d, v);
    return d;
}
// The shadow of v's plain integer halves: both precise, nothing else.
[[gnu::always_inline]] inline void pgxp_put_integer_shadow(PGXPValue& d, uint32_t v) {
    put_shadow(d, v << 16, v & 0xFFFF0000u, k_pgxp_x | k_pgxp_y, v, g_pgxp.gen);
}
// (Sign- or zero-extended: v + 0x8000 falls in one range, so one compare.)
inline bool pgxp_is_16bit(uint32_t v) { return v + 0x8000u <= 0x17FFFu; }
// floor(x) as an integer, exact for |x| < 2^63: every scalar a store keeps,
// scaled by 65536, is far inside. No libm call, and a caller free of calls
// needs no frame. floor(x / 65536) is then this >> 16.
[[gnu::always_inline]] inline int64_t pgxp_floor_i64(double x) {
    const int64_t t = int64_t(x);
    return t - int64_t(double(t) > x);
}
// What a store keeps of a scalar m for a value whose half is iv: m's 16.16
// half (the double between keeps int32_t(std::floor)'s answer out of range),
// and whether m's floor is other than iv.
struct PgxpHalf16 {
    int32_t half;
    bool rounded;
};
[[gnu::always_inline]] inline PgxpHalf16 pgxp_half16(double m, int32_t iv) {
    const int64_t f = pgxp_floor_i64(m * 65536.0);
    return {int32_t(double(f)), (f >> 16) != iv};
}

// x * 2^n for |n| < 32: the product by an exact power of two rounds as
// ldexp does, without the library call.
[[gnu::always_inline]] inline double pgxp_times_pow2(double x, int n) {
    double p;
    const uint64_t bits = uint64_t(1023 + n) << 52;
    std::memcpy(&p, &bits, sizeof p);
    return x * p;
}

// A live entry that holds nothing but its value v: what a copy of it gives
// is the empty shadow for v. Its flags go first: most entries that are not
// empty have some.
inline bool pgxp_empty_of(const PGXPValue& e, uint32_t v) {
    static_assert(sizeof(PGXPValue) == 36 && offsetof(PGXPValue, z) == 8 && offsetof(PGXPValue, value) == 12 &&
                  offsetof(PGXPValue, generation) == 16 && offsetof(PGXPValue, projection) == 20);
    const char* const b = reinterpret_cast<const char*>(&e);
    uint64_t zfv, xy, p[2];
    std::memcpy(&zfv, b + 8, 8);  // z, flags, value
    if (zfv != uint64_t(v) << 32) return false;
    std::memcpy(&xy, b, 8);
    std::memcpy(p, b + 20, 16);
    return e.generation == g_pgxp.gen && (xy | p[0] | p[1]) == 0;
}
// Dead, or the empty shadow for v: a load of v from it leaves the empty one.
inline bool pgxp_dead_or_empty(const PGXPValue& e, uint32_t v) {
    const char* const b = reinterpret_cast<const char*>(&e);
    if (e.generation != g_pgxp.gen) return true;
    uint64_t zfv, xy, p[2];
    std::memcpy(&zfv, b + 8, 8);
    if (zfv != uint64_t(v) << 32) return false;
    std::memcpy(&xy, b, 8);
    std::memcpy(p, b + 20, 16);
    return (xy | p[0] | p[1]) == 0;
}

// Entry of a guest address past the first 8 MB of RAM's segment or with
// bit 30 set, or null when it has no shadow. KSEG2 has none: the bus drops
// its stores and reads 0 there, whatever RAM word its low bits name.
inline PGXPValue* pgxp_ptr_far(uint32_t address) {
    if (address >= 0xC0000000) return nullptr;
    if ((address & 0x1FFFFC00) == 0x1F800000) return &g_scratch[(address >> 2) & 0xFF];
    const uint32_t p = address & 0x1FFFFFFF;
    if (p <= 0x7FFFFF) return &g_ram[(p & g_psx_ram_mask) >> 2];  // the upper KUSEG's RAM
    if (p <= 0xFFFFFF) return &g_ram[0x200000 + ((p - 0x800000) >> 2)];
    if (p - 0x1F000000 <= 0xFFFFF) return &g_ram[0x400000 + ((p - 0x1F000000) >> 2)];
    return nullptr;
}
// pgxp_ptr while PGXP is active: g_ram is then allocated (pgxp_set_enabled
// turns it on only with its store, which stays until power-on), so RAM, by
// far the most used, needs no test of it.
// The entry of the RAM word at the aligned byte offset off (under
// g_psx_ram_mask) while PGXP is active.
[[gnu::always_inline]] inline PGXPValue* pgxp_ram_entry(uint32_t off) {
    // The word's byte offset times 9 is its entry's (36 bytes a word): two steps fewer than index times 36.
    static_assert(sizeof(PGXPValue) == 9 * 4);
    PGXPValue* const e = reinterpret_cast<PGXPValue*>(reinterpret_cast<char*>(g_ram) + size_t(off) * 9);
    if (!e) __builtin_unreachable();  // the callers' test of it goes
    return e;
}
inline PGXPValue* pgxp_ptr_active(uint32_t address) {
    if (!(address & 0x5F800000)) [[likely]]  // RAM outside KSEG2
        return pgxp_ram_entry((address & g_psx_ram_mask) & ~3u);
    return pgxp_ptr_far(address);
}
// The same with RAM's entry in the caller's own code and the rest out of
// line: a bare run's half and byte stores (a call of the whole cost them as
// much again; in the lean steps' runners it moved their registers).
[[gnu::noinline]] inline PGXPValue* pgxp_ptr_far_out(uint32_t address) { return pgxp_ptr_far(address); }
[[gnu::always_inline]] inline PGXPValue* pgxp_ptr_active_in(uint32_t address) {
    if (!(address & 0x5F800000)) [[likely]]
        return pgxp_ram_entry((address & g_psx_ram_mask) & ~3u);
    return pgxp_ptr_far_out(address);
}
// pgxp_ptr_active of a word's address; Ram: the caller found it in RAM
// outside KSEG2 and aligned, at the byte offset off (address & g_psx_ram_mask).
template <bool Ram> [[gnu::always_inline]] inline PGXPValue* pgxp_word_entry(uint32_t address, uint32_t off) {
    if constexpr (Ram) return pgxp_ram_entry(off);
    return pgxp_ptr_active(address);
}
// Entry of a guest address, or null when the address has no shadow.
inline PGXPValue* pgxp_ptr(uint32_t address) {
    if (g_ram) [[likely]]
        return pgxp_ptr_active(address);
    if (address < 0xC0000000 && (address & 0x1FFFFC00) == 0x1F800000) return &g_scratch[(address >> 2) & 0xFF];
    return nullptr;
}

// A live shadow copied to a place whose value is v loses what v no longer matches.
inline void pgxp_validate(PGXPValue& s, uint32_t v) {
    if (v != s.value) s.flags &= uint16_t(~(k_pgxp_proj | k_pgxp_unclamped));
    if (((v ^ s.value) & 0xFFFF) && (s.flags & k_pgxp_x)) s.flags &= uint16_t(~(k_pgxp_x | k_pgxp_z | k_pgxp_round_x));
    if (((v ^ s.value) >> 16) && (s.flags & k_pgxp_y)) s.flags &= uint16_t(~(k_pgxp_y | k_pgxp_z | k_pgxp_round_y));
    s.value = v;
}
// A validated copy of a live source, which itself also drops what no longer matches (memory, GTE).
inline PGXPValue pgxp_copy_in_place(PGXPValue& src, uint32_t v) {
    if (!pgxp_live(src)) return pgxp_invalid(v);
    pgxp_validate(src, v);
    return src;
}

[[gnu::cold]] void pgxp_store_ring_append(uint32_t address, uint32_t value, uint8_t op, uint8_t reg, uint8_t src_live,
                                         uint16_t src_flags, uint16_t dst_flags, int32_t x16, int32_t y16);
// xy: x16 in the low word, y16 in the high one.
[[gnu::always_inline]] inline void pgxp_store_ring_put_xy(uint32_t address, uint32_t value, uint8_t op, uint8_t reg,
                                                          uint8_t src_live, uint16_t src_flags, uint16_t dst_flags,
                                                          uint64_t xy) {
    if (g_pgxp_ring.kept) [[unlikely]]
        pgxp_store_ring_append(address, value, op, reg, src_live, src_flags, dst_flags, int32_t(uint32_t(xy)),
                               int32_t(uint32_t(xy >> 32)));
}
inline void pgxp_store_ring_put(uint32_t address, uint32_t value, uint8_t op, uint8_t reg, uint8_t src_live,
                                uint16_t src_flags, uint16_t dst_flags, int32_t x16, int32_t y16) {
    pgxp_store_ring_put_xy(address, value, op, reg, src_live, src_flags, dst_flags,
                           uint64_t(uint32_t(x16)) | uint64_t(uint32_t(y16)) << 32);
}

}  // namespace Kelvane

// True when a byte load into rt != 0 leaves rt the empty shadow for its
// value with no scalar, which the caller may then write later as
// psx_pgxp_regs_untracked does; false: the caller runs psx_pgxp_load.
inline bool psx_pgxp_byte_load_leaves_empty(void) { return g_pgxp_active != 0; }

// psx_pgxp_store_empty for a SW from rt while no checkpoint is open and
// nothing reads the store ring; false leaves the store to that hook.
// Ram as for pgxp_word_entry (off: the word's RAM offset). ok: the gate
// (g_pgxp_inline_store_ok for the store forms, g_pgxp_inline_ok for the
// others) where the caller holds it, as a bare run does for its steps.
template <bool Ram = false>
inline bool psx_pgxp_sw_empty([[maybe_unused]] uint32_t rt, uint32_t addr, uint32_t v, uint32_t off = 0,
                              bool ok = Kelvane::g_pgxp_inline_store_ok) {
    using namespace Kelvane;
    if (!ok) return false;
    if (PGXPValue* const e = pgxp_word_entry<Ram>(addr, off)) [[likely]]
        put_shadow(*e, 0, 0, 0, v, g_pgxp.gen);
    return true;
}

// psx_pgxp_store's SH with no checkpoint open (the entry needs no log). Src:
// rt (not r0) gives the word what its shadow and scalar hold, else rt is r0
// or holds the empty shadow and no scalar, which give it nothing.
// An SH's entry e at addr with v's half in its value: the flags of the word's
// other half kept, those of the half stored returned clear for the caller.
[[gnu::always_inline]] inline uint32_t pgxp_half_merge(PGXPValue* e, uint32_t addr, uint32_t v) {
    using namespace Kelvane;
    const uint32_t high = (addr >> 1) & 1, sh = high * 16;
    if (e->generation != g_pgxp.gen) *e = pgxp_invalid(0);
    e->value = (e->value & ~(0xFFFFu << sh)) | ((v & 0xFFFFu) << sh);
    e->z = 0;
    return e->flags & (high ? 0xFF91u : 0xFFA2u);
}

template <bool Src>
[[gnu::always_inline]] inline void pgxp_store_half(uint32_t rt, uint32_t addr, uint32_t v, PGXPValue* e) {
    using namespace Kelvane;
    const uint32_t gen = g_pgxp.gen, high = (addr >> 1) & 1;
    uint32_t fl = pgxp_half_merge(e, addr, v);
    const uint32_t value = e->value;
    uint8_t live = rt != 0;
    uint16_t src_flags = 0;
    if constexpr (Src) {
        const PGXPValue& r = g_gpr[rt];
        const PGXPScalar& sc = g_gpr_s[rt];
        const uint32_t own = k_pgxp_x << high, round = k_pgxp_round_x << high;
        int32_t& half = high ? e->y16 : e->x16;
        const int32_t iv = int16_t(v);
        bool done = false;
        if (g_pgxp.cpu_mode && sc.generation == gen && (sc.value & 0xFFFFu) == (v & 0xFFFFu)) {
            const double ww = sc.scalar;
            // An integer scalar, the commonest, is its own floor: no call for it.
            if (ww == double(iv)) {
                half = int32_t(uint32_t(iv) << 16);
                fl |= own;
                done = true;
            } else if (ww - iv > -1.0 && ww - iv < 2.0) {
                const PgxpHalf16 h = pgxp_half16(ww, iv);
                half = h.half;
                fl |= own;
                if (h.rounded) fl |= round;
                done = true;
            }
        }
        live = r.generation == gen;
        src_flags = r.flags;
        if (!done && live && (src_flags & k_pgxp_x) && !(src_flags & k_pgxp_unclamped) &&
            (r.value & 0xFFFFu) == (v & 0xFFFFu)) {
            half = r.x16;
            fl |= own;
            if (src_flags & k_pgxp_round_x) fl |= round;
        }
    }
    e->flags = uint16_t(fl);
    uint64_t xy;
    std::memcpy(&xy, e, 8);
    pgxp_store_ring_put_xy(addr, value, 41, uint8_t(rt), live, src_flags, uint16_t(fl), xy);
}
// psx_pgxp_store's and psx_pgxp_store_empty's SH of v from rt at addr while
// no checkpoint is open (false leaves it to those hooks); Src as for
// pgxp_store_half, rt's shadow already out; ok as for psx_pgxp_sw_empty.
template <bool Src>
inline bool psx_pgxp_sh_inline(uint32_t rt, uint32_t addr, uint32_t v, bool ok = Kelvane::g_pgxp_inline_ok) {
    using namespace Kelvane;
    if (!ok) return false;
    if (PGXPValue* const e = pgxp_ptr_active_in(addr)) pgxp_store_half<Src>(rt, addr, v, e);
    return true;
}
// pgxp_store_half<true>'s SH of v from rt != 0 whose shadow is of the kind
// c (psx_pgxp_put_class's, a scalar it has written already) though not
// written yet, while nothing reads the store ring (g_pgxp_inline_store_ok):
// such a source is live and holds v, so the half it stores is precise where
// its low half is, or where its scalar is v and v fits 16 bits signed (the
// two give the same half).
[[gnu::always_inline]] inline void psx_pgxp_sh_kind(uint32_t addr, uint32_t v, uint32_t c) {
    using namespace Kelvane;
    PGXPValue* const e = pgxp_ptr_active_in(addr);
    if (!e) [[unlikely]]
        return;
    const uint32_t high = (addr >> 1) & 1;
    uint32_t fl = pgxp_half_merge(e, addr, v);
    if ((c & 1u) || ((c & 4u) && v == uint32_t(int32_t(int16_t(v))) && g_pgxp.cpu_mode)) {
        (high ? e->y16 : e->x16) = int32_t(v << 16);
        fl |= uint32_t(k_pgxp_x) << high;
    }
    e->flags = uint16_t(fl);
}
// psx_pgxp_sh_kind's SH (c 0: a source of the empty kind, as
// pgxp_store_half<false> stores it with no reader of the store ring) at
// the RAM word's entry e, the half at the byte offset off: the half goes
// into the value in place, and z with the flags in one word (z's and the
// stored half's cleared), as a tracked run's RAM half stores do.
[[gnu::always_inline]] inline void psx_pgxp_sh_kind_at(PGXPValue* e, uint32_t off, uint32_t v, uint32_t c) {
    using namespace Kelvane;
    static_assert(offsetof(PGXPValue, z) + 2 == offsetof(PGXPValue, flags) && k_pgxp_x == 1 && k_pgxp_y == 2);
    static constexpr uint32_t k_keep[2] = {0xFFA2u << 16, 0xFF91u << 16};
    const uint32_t high = (off >> 1) & 1;
    if (e->generation != g_pgxp.gen) [[unlikely]]
        *e = pgxp_invalid(0);
    char* const b = reinterpret_cast<char*>(e);
    std::memcpy(b + offsetof(PGXPValue, value) + high * 2, &v, 2);  // (little-endian: v's low half)
    uint32_t zf;
    std::memcpy(&zf, b + offsetof(PGXPValue, z), 4);
    zf &= k_keep[high];
    if ((c & 1u) || ((c & 4u) && v == uint32_t(int32_t(int16_t(v))) && g_pgxp.cpu_mode)) {
        const uint32_t half = v << 16;
        std::memcpy(b + high * 4, &half, 4);
        zf |= (1u + high) << 16;  // k_pgxp_x << high
    }
    std::memcpy(b + offsetof(PGXPValue, z), &zf, 4);
}

// pgxp_sb_put at the word's entry e (null: no shadow), addr's low bits the byte's.
[[gnu::always_inline]] inline void pgxp_sb_put_at(PGXPValue* e, uint32_t addr, uint32_t v) {
    using namespace Kelvane;
    if (!e || e->generation != g_pgxp.gen) return;
    // The byte of the value the store writes, in place (the host is little-endian as the guest).
    reinterpret_cast<uint8_t*>(&e->value)[addr & 3] = uint8_t(v);
    e->flags &= (addr & 2) ? 0xFF91 : 0xFFA2;
    e->z = 0;
}
// psx_pgxp_sb_inline's store past its gate.
[[gnu::always_inline]] inline void pgxp_sb_put(uint32_t addr, uint32_t v) {
    pgxp_sb_put_at(Kelvane::pgxp_ptr_active_in(addr), addr, v);
}
// psx_pgxp_store's SB of v at addr while no checkpoint is open (false leaves
// it to that hook): a live word takes the byte into its value and loses the
// precise half the byte falls in and its depth; a dead one stays so. The
// source's shadow plays no part, nor does the ring. ok as for psx_pgxp_sw_empty.
inline bool psx_pgxp_sb_inline(uint32_t addr, uint32_t v, bool ok = Kelvane::g_pgxp_inline_ok) {
    if (!ok) return false;
    pgxp_sb_put(addr, v);
    return true;
}

// psx_pgxp_store's SWL or SWR that writes part of its word at addr while no
// checkpoint is open (false leaves it to that hook): the word's shadow dies.
// As for an SB, the source's shadow plays no part, nor does the ring.
inline bool psx_pgxp_store_part_inline(uint32_t addr) {
    using namespace Kelvane;
    if (!g_pgxp_inline_ok) return false;
    if (PGXPValue* const e = pgxp_ptr_active(addr)) e->generation = 0;
    return true;
}

// True when a load into rt != 0 leaves rt the empty shadow for its value
// with no scalar, which the caller may then write later as
// psx_pgxp_regs_untracked does; false: the caller runs psx_pgxp_load.
// An LW of v does when the word's shadow is not live or is the empty one for
// v, as a store from a register without a shadow leaves it (with a
// checkpoint open the hook logs the word, so it runs).
inline bool psx_pgxp_word_load_leaves_empty(uint32_t addr, uint32_t v) {
    using namespace Kelvane;
    if (!g_pgxp_inline_ok) return false;
    const PGXPValue* const e = pgxp_ptr_active(addr);
    return !e || pgxp_dead_or_empty(*e, v);
}
// psx_pgxp_load's LW of v into rt != 0 from the live entry e at its address
// while no checkpoint is open. Out of line: every bare entry carries the test.
[[gnu::noinline]] inline void psx_pgxp_lw_from(uint32_t rt, PGXPValue* e, uint32_t v) {
    using namespace Kelvane;
    g_gpr_s[rt].generation = 0;
    // The word keeps what its copy keeps (pgxp_copy_in_place), a no-op while its value stands.
    if (e->value != v) [[unlikely]]
        pgxp_validate(*e, v);
    g_gpr[rt] = *e;
}
// psx_pgxp_load's LH or LHU of v from addr into rt != 0, without its decode.
void psx_pgxp_half_load(uint32_t rt, uint32_t addr, uint32_t v);
enum : int { k_pgxp_lw_hook = 0, k_pgxp_lw_empty = 1, k_pgxp_lw_done = 2 };
// An LW of v into rt != 0: k_pgxp_lw_empty where psx_pgxp_word_load_leaves_empty,
// k_pgxp_lw_done when the hook's work is done here, k_pgxp_lw_hook: the
// caller runs psx_pgxp_load.
inline int psx_pgxp_lw_inline(uint32_t rt, uint32_t addr, uint32_t v) {
    using namespace Kelvane;
    if (!g_pgxp_inline_ok) return k_pgxp_lw_hook;
    PGXPValue* const e = pgxp_ptr_active(addr);
    if (!e || pgxp_dead_or_empty(*e, v)) return k_pgxp_lw_empty;
    // The word's own value (the common case) is lw_from's copy, here: a call costs more than it.
    if (e->value == v) [[likely]] {
        g_gpr_s[rt].generation = 0;
        g_gpr[rt] = *e;
    } else {
        psx_pgxp_lw_from(rt, e, v);
    }
    return k_pgxp_lw_done;
}
// An LW of v into rt != 0 as psx_pgxp_lw_inline takes it, where the word's
// entry holds a kind its value decides alone (psx_pgxp_put_class's, no
// scalar): that kind, rt's shadow not written; else -1 with the load's work
// done, -3 the same where the entry held v (rt's copy of it is then of no
// such kind: psx_pgxp_class_of's test is the one made here), or -2: the
// caller runs psx_pgxp_load.
// Ram and ok as for psx_pgxp_sw_empty.
template <bool Ram = false>
inline int psx_pgxp_lw_class(uint32_t rt, uint32_t addr, uint32_t v, uint32_t off = 0,
                             bool ok = Kelvane::g_pgxp_inline_ok) {
    using namespace Kelvane;
    if (!ok) return -2;
    PGXPValue* const e = pgxp_word_entry<Ram>(addr, off);
    if (!e || e->generation != g_pgxp.gen) return 0;
    const char* const b = reinterpret_cast<const char*>(e);
    uint32_t zf;
    uint64_t xy, p[2];
    std::memcpy(&zf, b + 8, 4);  // z and the flags
    // A word a register with no shadow stored holds all zeros but its value
    // and generation, the commonest kind by far: tested first, it needs no
    // halves made from v.
    if (e->value == v && zf == 0) [[likely]] {
        std::memcpy(&xy, b, 8);
        std::memcpy(p, b + 20, 16);
        if ((xy | p[0] | p[1]) == 0) [[likely]]
            return 0;
    } else if (e->value == v && (zf & ~(uint32_t(3) << 16)) == 0) {
        // The value against the register's, then z 0 and no flag past the halves' in one test.
        const uint32_t f = zf >> 16;
        if (f > 3u) __builtin_unreachable();
        const uint64_t want = pgxp_class_xy(v, f);
        std::memcpy(&xy, b, 8);
        std::memcpy(p, b + 20, 16);
        if (((xy ^ want) | p[0] | p[1]) == 0) return int(f);
    }
    if (e->value == v) [[likely]] {
        g_gpr_s[rt].generation = 0;
        g_gpr[rt] = *e;
        return -3;
    }
    psx_pgxp_lw_from(rt, e, v);
    return -1;
}
// The kind psx_pgxp_half_load leaves rt for an LH or LHU of v from addr
// (psx_pgxp_put_class's), e the entry of addr's word: the upper half's sign
// alone, or both where the halfword's entry holds its integer precise; -1
// where it takes another half from the entry (the caller runs that hook).
[[gnu::always_inline]] inline int psx_pgxp_half_class_at(const PGXPValue* e, uint32_t addr, uint32_t v) {
    using namespace Kelvane;
    if (!e || e->generation != g_pgxp.gen || (e->flags & k_pgxp_unclamped)) return 2;
    const uint32_t ef = e->flags;
    uint32_t x16, round;
    if (addr & 2) {
        if (!(ef & k_pgxp_y) || (e->value >> 16) != (v & 0xFFFFu)) return 2;
        x16 = uint32_t(e->y16);
        round = ef & k_pgxp_round_y;
    } else {
        if (!(ef & k_pgxp_x) || (e->value & 0xFFFFu) != (v & 0xFFFFu)) return 2;
        x16 = uint32_t(e->x16);
        round = ef & k_pgxp_round_x;
    }
    return !round && x16 == v << 16 ? 3 : -1;
}
// The same of addr's entry; active: g_pgxp_active, where the caller knows it.
inline int psx_pgxp_half_load_class(uint32_t addr, uint32_t v, bool active = g_pgxp_active) {
    if (!active) return 2;
    return psx_pgxp_half_class_at(Kelvane::pgxp_ptr_active(addr), addr, v);
}
// psx_pgxp_store without its shortcuts (psx_pgxp_sw_from, an SH's own
// form): what they must match.
void psx_pgxp_store_whole(uint32_t w, uint32_t addr, uint32_t v);
// psx_pgxp_sw_from's cases past its common one: a source that is dead or
// holds another value.
void psx_pgxp_sw_from_rest(uint32_t rt, PGXPValue* e, uint32_t addr, uint32_t v);
// The hook's SW of a 16-bit v whose scalar decides its word (the scalar
// live, no checkpoint open), any scalar: a fraction's floor in 16.16.
void psx_pgxp_sw_scalar(uint32_t rt, PGXPValue* e, uint32_t addr, uint32_t v);
// The hook's SW of a 16-bit v whose scalar decides its word, where that
// scalar is v itself (most are: a counter, an index) and rt's shadow is dead
// or made for v: the word's integer shadow. False, nothing written, for the
// rest (a fraction, a shadow to validate first).
inline bool psx_pgxp_sw_integer(uint32_t rt, PGXPValue* e, uint32_t addr, uint32_t v) {
    using namespace Kelvane;
    const PGXPValue& src = g_gpr[rt];
    const uint32_t gen = g_pgxp.gen;
    const bool live = src.generation == gen;
    if (g_gpr_s[rt].scalar != double(int32_t(v)) || (live && src.value != v)) return false;
    pgxp_put_integer_shadow(*e, v);
    pgxp_store_ring_put_xy(addr, v, 43, uint8_t(rt), live, src.flags, k_pgxp_x | k_pgxp_y,
                           uint64_t(v & 0xFFFF0000u) << 32 | (v << 16));
    return true;
}
// psx_pgxp_store's SW of v from rt != 0 into the entry e at addr while no
// checkpoint is open. Ring: false where the caller knows nothing reads the
// store ring (g_pgxp_inline_store_ok), whose entry the copy then skips the test for.
template <bool Ring = true>
[[gnu::always_inline]] inline void psx_pgxp_sw_from(uint32_t rt, PGXPValue* e, uint32_t addr, uint32_t v) {
    using namespace Kelvane;
    // The value first: a pointer never has the scalar that decides. A
    // fraction goes straight to the hook's case, its entry found already.
    if (v == uint32_t(int32_t(int16_t(v))) && g_pgxp.cpu_mode && pgxp_scalar_live(g_gpr_s[rt], v)) [[unlikely]] {
        if (!psx_pgxp_sw_integer(rt, e, addr, v)) psx_pgxp_sw_scalar(rt, e, addr, v);
        return;
    }
    const PGXPValue& src = g_gpr[rt];
    if (!pgxp_live(src) || src.value != v) [[unlikely]]
        return psx_pgxp_sw_from_rest(rt, e, addr, v);
    uint64_t xy;
    std::memcpy(&xy, &src, 8);
    const uint32_t fl = src.flags;
    *e = src;
    if constexpr (Ring) pgxp_store_ring_put_xy(addr, v, 43, uint8_t(rt), 1, uint16_t(fl), uint16_t(fl), xy);
}
// psx_pgxp_sw_kind's SW of a kind of halves f alone (no scalar): its
// halves' shadow, with no test of the gate (the caller holds it).
// Ram as for psx_pgxp_sw_empty.
template <bool Ram = false>
[[gnu::always_inline]] inline void psx_pgxp_sw_halves(uint32_t addr, uint32_t v, uint32_t f, uint32_t off = 0) {
    using namespace Kelvane;
    if (PGXPValue* const e = pgxp_word_entry<Ram>(addr, off)) [[likely]] {
        const uint64_t xy = pgxp_class_xy(v, f);
        put_shadow(*e, uint32_t(xy), uint32_t(xy >> 32), f, v, g_pgxp.gen);
    }
}
// psx_pgxp_sw_kind's shadow of v of the kind c at its word's entry e.
[[gnu::always_inline]] inline void pgxp_sw_kind_put(PGXPValue& e, uint32_t v, uint32_t c) {
    using namespace Kelvane;
    // psx_pgxp_sw_integer's form takes the integer shadow, whatever the source's halves.
    const uint32_t fl = (c & 4u) && v == uint32_t(int32_t(int16_t(v))) && g_pgxp.cpu_mode ? 3u : c & 3u;
    const uint64_t xy = pgxp_class_xy(v, fl);
    put_shadow(e, uint32_t(xy), uint32_t(xy >> 32), fl, v, g_pgxp.gen);
}
// psx_pgxp_sw_from's SW of v from rt != 0 whose shadow is of the kind c
// (psx_pgxp_put_class's; a scalar it has written already, no other live)
// though not written yet; false leaves the store to the caller, which
// writes the shadow first (a checkpoint open, a reader of the store ring).
// Ram and ok as for psx_pgxp_sw_empty.
template <bool Ram = false>
inline bool psx_pgxp_sw_kind([[maybe_unused]] uint32_t rt, uint32_t addr, uint32_t v, uint32_t c,
                             uint32_t off = 0, bool ok = Kelvane::g_pgxp_inline_store_ok) {
    using namespace Kelvane;
    if (!ok) return false;
    PGXPValue* const e = pgxp_word_entry<Ram>(addr, off);
    if (!e) [[unlikely]]
        return true;
    pgxp_sw_kind_put(*e, v, c);
    return true;
}
// psx_pgxp_sw_from's SW of v from rt != 0 that holds the empty shadow for v,
// live, and a scalar for v above it by less than one (a fraction a shift
// left), under the store forms' gate: a 16-bit v's word takes the scalar's
// 16.16 half as psx_pgxp_sw_scalar makes it, any other v's the empty shadow,
// with neither the shadow nor the range looked at. Ram as for psx_pgxp_sw_empty.
template <bool Ram = false>
[[gnu::always_inline]] inline void psx_pgxp_sw_fraction(uint32_t rt, uint32_t addr, uint32_t v, uint32_t off = 0) {
    using namespace Kelvane;
    PGXPValue* const e = pgxp_word_entry<Ram>(addr, off);
    if (!e) [[unlikely]]
        return;
    const uint32_t gen = g_pgxp.gen;
    if (v != uint32_t(int32_t(int16_t(v)))) return put_shadow(*e, 0, 0, 0, v, gen);
    // pgxp_half16's, with nothing to ask: the scalar's floor is v, so is its
    // 16.16 half's (>> 16), never rounded; and a 16-bit v keeps that half
    // inside 32 bits.
    const int64_t half = pgxp_floor_i64(g_gpr_s[rt].scalar * 65536.0);
    put_shadow(*e, uint32_t(half), v & 0xFFFF0000u, 0x03u, v, gen);
}
// A SW of v from rt != 0: psx_pgxp_store's work while no checkpoint is
// open; false leaves the store to that hook (tracking off or a checkpoint open).
// Ram and ok as for psx_pgxp_sw_empty.
template <bool Ram = false>
inline bool psx_pgxp_sw_shadow(uint32_t rt, uint32_t addr, uint32_t v, uint32_t off = 0,
                               bool ok = Kelvane::g_pgxp_inline_ok) {
    using namespace Kelvane;
    if (!ok) return false;
    if (PGXPValue* const e = pgxp_word_entry<Ram>(addr, off)) psx_pgxp_sw_from(rt, e, addr, v);
    return true;
}

// psx_pgxp_sw_shadow's SW from rt != 0, rt's shadow out, where the caller
// holds g_pgxp_inline_store_ok (the inline forms on, nothing reading the
// store ring): no gate or ring test of its own.
// Ram as for psx_pgxp_sw_empty.
template <bool Ram = false>
[[gnu::always_inline]] inline void psx_pgxp_sw_out(uint32_t rt, uint32_t addr, uint32_t v, uint32_t off = 0) {
    if (PGXPValue* const e = Kelvane::pgxp_word_entry<Ram>(addr, off)) psx_pgxp_sw_from<false>(rt, e, addr, v);
}

// psx_pgxp_reg_carries for r < 32 or HI/LO: r's shadow has a precise half
// or r a scalar for v, which CPU mode's arithmetic carries.
inline bool psx_pgxp_reg_carries_inline(uint32_t r, uint32_t v) {
    using namespace Kelvane;
    const PGXPValue& s = g_gpr[r];
    return (pgxp_live(s) && (s.flags & (k_pgxp_x | k_pgxp_y))) || pgxp_scalar_live(g_gpr_s[r], v);
}
// r (1..33) holds the empty shadow for v and no scalar for it: a step that
// copies or combines it carries nothing of it, as one from a plain step's
// result would not.
inline bool psx_pgxp_reg_empty(uint32_t r, uint32_t v) {
    using namespace Kelvane;
    return pgxp_empty_of(g_gpr[r], v) && !pgxp_scalar_live(g_gpr_s[r], v);
}
// True when psx_pgxp_muldiv of a from rs (1..31), whose shadow and scalar
// the store holds as they stand, makes LO no scalar: the hook then leaves HI
// and LO nothing but the empty shadows of their values, which the caller may
// write later (psx_pgxp_hilo_empty), and reads no other register.
inline bool psx_pgxp_muldiv_quiet(uint32_t rs, uint32_t a) {
    using namespace Kelvane;
    const PGXPValue& e = g_gpr[rs];
    return !g_pgxp.cpu_mode || !(pgxp_scalar_live(g_gpr_s[rs], a) || (pgxp_live(e) && (e.flags & 3) == 3));
}
// The scalar scalar_of finds for v in a register that holds the kind c
// (psx_pgxp_put_class's): its own, or the one 16-bit halves make.
[[gnu::always_inline]] inline bool psx_pgxp_class_scalar(uint32_t v, uint32_t c, double* out) {
    if (c & 4u) {
        *out = double(int32_t(v));
        return true;
    }
    if ((c & 3u) != 3u || !Kelvane::pgxp_is_16bit(v)) return false;
    *out = int32_t(v << 16) / 65536.0 + (v >= 0x8000 && v <= 0xFFFF ? 65536.0 : 0.0);
    return true;
}
// CPU mode's scalar of LO after the multiply or divide w of a and b that
// left lo there, from rs's scalar (has_a: A) and rt's (has_b: B); false for none.
[[gnu::always_inline]] inline bool psx_pgxp_muldiv_lo_scalar(uint32_t w, uint32_t lo, uint32_t a, uint32_t b,
                                                             bool has_a, double A, bool has_b, double B,
                                                             double* out) {
    const uint32_t fn = w & 63, rt = (w >> 16) & 31;
    const bool unsig = fn == 0x19 || fn == 0x1B;
    if (!has_a || (unsig && (int32_t(a) < 0 || int32_t(b) < 0))) return false;
    if (!has_b) B = rt ? double(unsig ? double(b) : double(int32_t(b))) : 0.0;
    if (fn == 0x18 || fn == 0x19) {
        const int64_t p = unsig ? int64_t(uint64_t(a) * uint64_t(b)) : int64_t(int32_t(a)) * int32_t(b);
        if (unsig ? uint64_t(p) != lo : p != int64_t(int32_t(lo))) return false;
        *out = A * B;
    } else {
        if (b == 0 || B == 0.0 || (a == 0x80000000u && b == 0xFFFFFFFFu)) return false;
        *out = A / B;
    }
    return true;
}
// psx_pgxp_muldiv of w whose sources rs and rt hold the kinds ca and cb for
// a and b, whether written yet or not; it reads neither. The HI (1) and LO
// (2) it leaves to be written as psx_pgxp_hilo_empty writes them (both where
// rs's kind makes the step quiet, psx_pgxp_muldiv_quiet's case); LO written
// here when it takes a scalar.
// A kind's scalar is its value (psx_pgxp_class_scalar: a 16-bit value's
// halves make the value too), and so is the one muldiv_scalar takes for rt
// without one (r0's 0.0 among them): which kind rt holds changes nothing,
// and the product's or quotient's scalar is the values' own, taken as such.
[[gnu::always_inline]] inline uint8_t psx_pgxp_muldiv_kinds(uint32_t w, uint32_t lo, uint32_t a, uint32_t b,
                                                            uint32_t ca, uint32_t) {
    using namespace Kelvane;
    if (!(ca & 4u) && ((ca & 3u) != 3u || !pgxp_is_16bit(a))) return 3;
    if (!g_pgxp_active || !g_pgxp.cpu_mode) return 3;
    double S;
    if (!psx_pgxp_muldiv_lo_scalar(w, lo, a, b, true, double(int32_t(a)), true, double(int32_t(b)), &S)) return 3;
    g_gpr[k_pgxp_lo] = pgxp_invalid(lo);
    g_gpr_s[k_pgxp_lo] = {S, lo, g_pgxp.gen};
    return 1;
}
// CPU mode's MFHI or MFLO of v into rd (1..31) from s (k_pgxp_hi or
// k_pgxp_lo) holding the empty shadow for v and a scalar for it, as a
// multiply or divide of known kinds leaves LO (psx_pgxp_muldiv_kinds): what
// the ALU hook makes of it. 4 where that is the kind of the scalar v itself
// (the caller notes it; the bytes the same), 0 where it is written here (a
// fraction, a product past 32 bits), -1 where the hook decides.
[[gnu::always_inline]] inline int psx_pgxp_move_scalar(uint32_t s, uint32_t rd, uint32_t v) {
    using namespace Kelvane;
    if (!g_pgxp_active || !g_pgxp.cpu_mode) return -1;
    const PGXPScalar& sc = g_gpr_s[s];
    if (!pgxp_scalar_live(sc, v) || !pgxp_empty_of(g_gpr[s], v)) return -1;
    const double whole = double(int32_t(v));
    if (std::memcmp(&sc.scalar, &whole, sizeof whole) == 0) return 4;
    g_gpr[rd] = pgxp_invalid(v);
    g_gpr_s[rd] = sc;
    return 0;
}
// What a quiet psx_pgxp_muldiv (psx_pgxp_muldiv_quiet) writes of HI
// (which & 1) and LO (which & 2), from their values hi and lo.
[[gnu::noinline]] inline void psx_pgxp_hilo_empty(uint32_t hi, uint32_t lo, uint32_t which) {
    using namespace Kelvane;
    if (!g_pgxp_active) return;
    if (which & 1) pgxp_put_empty(g_gpr[k_pgxp_hi], g_gpr_s[k_pgxp_hi], hi);
    if (which & 2) pgxp_put_empty(g_gpr[k_pgxp_lo], g_gpr_s[k_pgxp_lo], lo);
}
// The ALU hook's LUI of v into rt != 0, in either mode.
inline void psx_pgxp_lui(uint32_t rt, uint32_t v) {
    using namespace Kelvane;
    if (!g_pgxp_active) return;
    pgxp_put_lui_shadow(g_gpr[rt], v);
    g_gpr_s[rt].generation = 0;
}

// A register's shadow and scalar of a kind its value v decides alone, c:
// the integer halves c & 3 (as v << 16 and v & 0xFFFF0000) precise, and with
// c & 4 a scalar that is v itself; nothing else.
[[gnu::always_inline]] inline void psx_pgxp_put_class(uint32_t r, uint32_t v, uint32_t c) {
    using namespace Kelvane;
    const uint32_t gen = g_pgxp.gen;
    put_shadow(g_gpr[r], c & 1u ? v << 16 : 0u, c & 2u ? v & 0xFFFF0000u : 0u, c & 3u, v, gen);
    if (c & 4u) g_gpr_s[r] = {double(int32_t(v)), v, gen};
    else g_gpr_s[r].generation = 0;
}
// r's stored shadow and scalar for its value v as such a kind, where
// psx_pgxp_put_class would write them again byte for byte (Scalar false:
// the scalar aside, which nothing reads without CPU mode); -1 for anything else.
template <bool Scalar> inline int psx_pgxp_class_of(uint32_t r, uint32_t v) {
    using namespace Kelvane;
    const PGXPValue& e = g_gpr[r];
    const PGXPScalar& sc = g_gpr_s[r];
    const uint32_t gen = g_pgxp.gen, f = e.flags;
    if (e.generation != gen || e.value != v || e.z != 0 || f > 3u) return -1;
    if (uint32_t(e.x16) != (f & 1u ? v << 16 : 0u) || uint32_t(e.y16) != (f & 2u ? v & 0xFFFF0000u : 0u)) return -1;
    uint64_t p[2];
    std::memcpy(p, e.projection, sizeof p);
    if (p[0] | p[1]) return -1;
    if (!Scalar || sc.generation != gen || sc.value != v) return int(f);
    // Bit for bit: a copy or sum of -0.0 keeps its sign.
    const double iv = double(int32_t(v));
    return std::memcmp(&sc.scalar, &iv, sizeof iv) == 0 ? int(f | 4u) : -1;
}
// r holds a live scalar for its value v other than v itself (a sum past 32
// bits, a fraction: an accumulator's, a hash's), which rules out every such
// kind (psx_pgxp_class_of's -1) whatever the shadow.
inline bool psx_pgxp_scalar_apart(uint32_t r, uint32_t v) {
    using namespace Kelvane;
    const PGXPScalar& sc = g_gpr_s[r];
    if (sc.generation != g_pgxp.gen || sc.value != v) return false;
    // Bit for bit, as psx_pgxp_class_of compares it.
    const double iv = double(int32_t(v));
    return std::memcmp(&sc.scalar, &iv, sizeof iv) != 0;
}

// psx_pgxp_alu's AND, OR, XOR, NOR (neither an OR with r0), ANDI, ORI or
// XORI of word w while tracking is on, where the caller found a source's
// shadow of more than its value's integer halves (pgxp_integer_flags below 0):
// that test not made again. a, b as the hook takes them (b unread for an
// immediate). The kind its value decides (psx_pgxp_put_class's c) where the
// result is of one (no half carried: a hash's), else -1.
int psx_pgxp_bitwise_apart(uint32_t w, uint32_t result, uint32_t a, uint32_t b);
// CPU mode's ADDIU, ADDU, SUBU and shifts as psx_pgxp_alu makes them while
// tracking is on, with the word's operands a and b as it takes them; a
// register whose bit is in known holds the empty shadow for its value and no
// scalar, whatever the store says (one the interpreter has yet to write).
// Op and Fn name the kind, whatever w's own bits say: ADDIU 0x09 (its
// immediate not 0), else by function ADDU (neither source r0), SUBU (rt not
// r0), SLL, SRL, SRA, the variable shifts as the constant ones; the word
// writes a register.
template <uint32_t Op, uint32_t Fn>
void psx_pgxp_cpu_arith(uint32_t w, uint32_t result, uint32_t a, uint32_t b, uint64_t known);
extern template void psx_pgxp_cpu_arith<0x09, 0>(uint32_t, uint32_t, uint32_t, uint32_t, uint64_t);
extern template void psx_pgxp_cpu_arith<0, 0x21>(uint32_t, uint32_t, uint32_t, uint32_t, uint64_t);
extern template void psx_pgxp_cpu_arith<0, 0x23>(uint32_t, uint32_t, uint32_t, uint32_t, uint64_t);
extern template void psx_pgxp_cpu_arith<0, 0x00>(uint32_t, uint32_t, uint32_t, uint32_t, uint64_t);
extern template void psx_pgxp_cpu_arith<0, 0x02>(uint32_t, uint32_t, uint32_t, uint32_t, uint64_t);
extern template void psx_pgxp_cpu_arith<0, 0x03>(uint32_t, uint32_t, uint32_t, uint32_t, uint64_t);
// CPU mode's ADDU (Sub false) or SUBU into d (no r0) of result from a in
// rs and b in rt, as psx_pgxp_cpu_arith makes it, where a source's kind
// may be one its value decides (ka, kb: psx_pgxp_put_class's c, its shadow
// and scalar perhaps not written yet; -1: the store's, its own shadow's): the
// result's shadow and scalar written, and 1 where that scalar is other than
// the result itself (psx_pgxp_scalar_apart), else 0; 2, nothing written,
// where neither source carries anything: the result's is the empty kind.
// -1, nothing written, where a store's source is of a kind the common
// forms leave to the whole one.
template <bool Sub>
int psx_pgxp_addsub_kinds(uint32_t d, uint32_t result, uint32_t rs, uint32_t rt, uint32_t a, uint32_t b, int ka,
                          int kb);
extern template int psx_pgxp_addsub_kinds<false>(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int, int);
extern template int psx_pgxp_addsub_kinds<true>(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int, int);
namespace Kelvane {
// A source of ADDU and SUBU that cpu_addsub takes itself, as one code: its
// precise halves (bits 0-1; none where the shadow is dead, empty or known
// empty), k_sum_derived where the shadow makes a scalar (scalar_of) and
// k_sum_live where it has its own; -1, a shadow of another kind (the general
// form's).
constexpr int k_sum_derived = 4, k_sum_live = 8;
[[gnu::always_inline]] inline int sum_half_src(const PGXPValue& e, const PGXPScalar& sc, uint32_t r, uint32_t v,
                                               uint64_t known, uint32_t gen) {
    if (known >> r & 1) return 0;
    const int l = sc.generation == gen && sc.value == v ? k_sum_live : 0;
    if (e.flags == 0 || e.generation != gen) return l;
    if (e.flags > (k_pgxp_x | k_pgxp_y) || e.value != v) return -1;
    const bool derived =
        e.flags == (k_pgxp_x | k_pgxp_y) && v + 0x8000 <= 0x17FFF && uint32_t(e.y16) == (v & 0xFFFF0000);
    return e.flags | l | (derived ? k_sum_derived : 0);
}
// A source's scalar as scalar_of has it: its own, else one its shadow makes,
// else the value itself (r0: 0).
[[gnu::always_inline]] inline double sum_half_scalar(const PGXPValue& e, const PGXPScalar& sc, uint32_t r, uint32_t v,
                                                     int code) {
    if (code & k_sum_live) return sc.scalar;
    if (code & k_sum_derived) return e.x16 / 65536.0 + (v >= 0x8000 && v <= 0xFFFF ? 65536.0 : 0.0);
    return r ? double(int32_t(v)) : 0.0;
}
}  // namespace Kelvane
// psx_pgxp_addsub_kinds inline, for a caller whose frame would cost more than its work.
template <bool Sub>
[[gnu::always_inline]] inline int psx_pgxp_addsub_kinds_at(uint32_t d, uint32_t result, uint32_t rs, uint32_t rt,
                                                           uint32_t a, uint32_t b, int ka, int kb) {
    using namespace Kelvane;
    if (result != (Sub ? a - b : a + b)) [[unlikely]]
        return -1;
    const uint32_t gen = g_pgxp.gen;
    const PGXPValue &A = g_gpr[rs], &B = g_gpr[rt];
    const PGXPScalar &sa = g_gpr_s[rs], &sb = g_gpr_s[rt];
    // A kind's source codes as sum_half_src would the shadow and scalar the
    // kind writes (psx_pgxp_put_class): its halves, the scalar that is its
    // value, and the one both halves of a 16-bit value make.
    const auto of_kind = [](uint32_t c, uint32_t v) {
        const int l = c & 4u ? k_sum_live : 0;
        if ((c & 3u) == 0) return l;
        return int(c & 3u) | l | ((c & 3u) == 3u && pgxp_is_16bit(v) ? k_sum_derived : 0);
    };
    const int ca = ka >= 0 ? of_kind(uint32_t(ka), a) : sum_half_src(A, sa, rs, a, 1, gen);
    const int cb = kb >= 0 ? of_kind(uint32_t(kb), b) : sum_half_src(B, sb, rt, b, 1, gen);
    if ((ca | cb) < 0) return -1;
    // Sources that carry nothing (psx_pgxp_reg_carries_inline) leave the empty kind.
    if ((ca | cb) == 0) return 2;
    // The scalar first, the shadow after it: d may be a source. (Each scalar
    // and half of a kind is its value's own.)
    int apart = 0;
    if ((ca | cb) & (k_sum_live | k_sum_derived)) {
        const double x = ka >= 0 ? (rs ? double(int32_t(a)) : 0.0) : sum_half_scalar(A, sa, rs, a, ca);
        const double y = kb >= 0 ? (rt ? double(int32_t(b)) : 0.0) : sum_half_scalar(B, sb, rt, b, cb);
        const double S = Sub ? x - y : x + y, iv = double(int32_t(result));
        g_gpr_s[d] = {S, result, gen};
        // Bit for bit, as psx_pgxp_scalar_apart compares it.
        apart = std::memcmp(&S, &iv, sizeof S) != 0;
    } else {
        g_gpr_s[d].generation = 0;
    }
    const uint32_t low = Sub ? (a & 0xFFFFu) - (b & 0xFFFFu) : (a & 0xFFFFu) + (b & 0xFFFFu);
    if (((ca | cb) & (k_pgxp_x | k_pgxp_y)) && low <= 0xFFFF) {
        const uint32_t xa = ka < 0 && (ca & k_pgxp_x) ? uint32_t(A.x16) : a << 16;
        const uint32_t ya = ka < 0 && (ca & k_pgxp_y) ? uint32_t(A.y16) : a & 0xFFFF0000;
        const uint32_t xb = kb < 0 && (cb & k_pgxp_x) ? uint32_t(B.x16) : b << 16;
        const uint32_t yb = kb < 0 && (cb & k_pgxp_y) ? uint32_t(B.y16) : b & 0xFFFF0000;
        put_shadow(g_gpr[d], Sub ? xa - xb : xa + xb, Sub ? ya - yb : ya + yb, 3, result, gen);
    } else {
        put_shadow(g_gpr[d], 0, 0, 0, result, gen);
    }
    return apart;
}
// CPU mode's SLL (Fn 0x00), SRL (0x02) or SRA (0x03) by s (not 16) into d
// (no r0) of result from b in rt, whose shadow and scalar the store holds,
// as psx_pgxp_cpu_arith makes it: 2, nothing written, where the result
// carries no scalar (its kind the empty one); else its scalar and the empty
// shadow written, and 1 where the scalar is other than the result, else 0.
template <uint32_t Fn> int psx_pgxp_shift_kinds(uint32_t d, uint32_t result, uint32_t rt, uint32_t b, uint32_t s);
extern template int psx_pgxp_shift_kinds<0x00>(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
extern template int psx_pgxp_shift_kinds<0x02>(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
extern template int psx_pgxp_shift_kinds<0x03>(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

// CPU mode's ADDIU of result from a in rs (w the word, known as for
// psx_pgxp_cpu_arith) for its commonest sources, in the fewest tests: both
// halves precise and nothing else, with the scalar the source has, the one a
// 16-bit value's halves make (a counter, an index), or none (an address
// built by LUI and ADDIU); the sum's shadow keeps both halves unless the low
// one carried or borrowed. False, nothing written, for the rest (the hook's).
[[gnu::always_inline]] inline bool psx_pgxp_addiu_whole(uint32_t w, uint32_t result, uint32_t a, uint64_t known) {
    using namespace Kelvane;
    const uint32_t rs = (w >> 21) & 31;
    const uint32_t k = uint32_t(int32_t(int16_t(w)));
    // The register-only tests first: they need no load.
    if (((known | 1) >> rs & 1) || result != a + k) return false;
    const PGXPValue& e = g_gpr[rs];
    const uint32_t gen = g_pgxp.gen;
    if (e.flags != (k_pgxp_x | k_pgxp_y) || e.generation != gen || e.value != a) return false;
    const PGXPScalar& sc = g_gpr_s[rs];
    const uint32_t rt = (w >> 16) & 31, xs = uint32_t(e.x16), ys = uint32_t(e.y16);
    // The scalar first, the shadow after it: rt may be rs.
    if (sc.generation == gen && sc.value == a)
        g_gpr_s[rt] = {sc.scalar + int32_t(k), result, gen};
    else if (a + 0x8000 <= 0x17FFF && ys == (a & 0xFFFF0000))
        g_gpr_s[rt] = {int32_t(xs) / 65536.0 + (a - 0x8000 <= 0x7FFF ? 65536.0 : 0.0) + int32_t(k), result, gen};
    else
        g_gpr_s[rt].generation = 0;
    if ((a & 0xFFFFu) + k <= 0xFFFF) put_shadow(g_gpr[rt], xs + (k << 16), ys, 3, result, gen);
    else put_shadow(g_gpr[rt], 0, 0, 0, result, gen);
    return true;
}

// The ALU hook's OR of v from s into d (s, d 1..31; the other source r0),
// in either mode, without its decode.
void psx_pgxp_move(uint32_t d, uint32_t s, uint32_t v);
// psx_pgxp_move's commonest case inline: PGXP active and s live for v, with
// the scalar it has for v or the one its shadow makes; false, nothing
// written, for the rest.
[[gnu::always_inline]] inline bool psx_pgxp_move_common(uint32_t d, uint32_t s, uint32_t v) {
    using namespace Kelvane;
    const PGXPValue& e = g_gpr[s];
    const PGXPScalar& sc = g_gpr_s[s];
    const uint32_t gen = g_pgxp.gen;
    if (!g_pgxp_active || e.generation != gen || e.value != v) return false;
    if (!g_pgxp.cpu_mode || !(sc.generation == gen && sc.value == v)) {
        // No scalar of its own: the one its shadow makes (scalar_of) needs a
        // 16-bit v with both halves, the upper one v's own.
        if (g_pgxp.cpu_mode && (e.flags & 3) == 3 && pgxp_is_16bit(v) && uint32_t(e.y16) == (v & 0xFFFF0000u))
            g_gpr_s[d] = {e.x16 / 65536.0 + (v - 0x8000u <= 0x7FFFu ? 65536.0 : 0.0), v, gen};
        else
            g_gpr_s[d].generation = 0;
    } else {
        g_gpr_s[d] = sc;
    }
    g_gpr[d] = e;
    return true;
}

// An operand of CPU mode's ADDU/SUBU/ADDIU that adds only its integer: r
// holds the empty shadow for v, or the integer one of a v that is no 16-bit
// value (which would give it a scalar), and no scalar. *whole: the integer one.
inline bool psx_pgxp_integer_operand(uint32_t r, uint32_t v, bool* whole) {
    using namespace Kelvane;
    const PGXPValue& s = g_gpr[r];
    if (s.generation != g_pgxp.gen || s.value != v || s.z != 0 || pgxp_scalar_live(g_gpr_s[r], v)) return false;
    uint64_t proj[2];
    std::memcpy(proj, s.projection, sizeof proj);
    if (proj[0] | proj[1]) return false;
    if (s.flags == 0 && s.x16 == 0 && s.y16 == 0) return !(*whole = false);
    return s.flags == (k_pgxp_x | k_pgxp_y) && s.x16 == int32_t(v << 16) && s.y16 == int32_t(v & 0xFFFF0000) &&
           !pgxp_is_16bit(v) && (*whole = true);
}
// The ALU hook's ADDIU, ADDU or SUBU into d of result = a + b or a - b (the
// low halves' sum low), in CPU mode, from operands that add only their
// integers (psx_pgxp_integer_operand), one at least whole: the result's
// shadow is the integer one unless the low halves carried or borrowed,
// else the empty one, and no scalar.
inline void psx_pgxp_integer_result(uint32_t d, uint32_t result, uint32_t low) {
    using namespace Kelvane;
    if (low <= 0xFFFF) pgxp_put_integer_shadow(g_gpr[d], result);
    else put_shadow(g_gpr[d], 0, 0, 0, result, g_pgxp.gen);
    g_gpr_s[d].generation = 0;
}
// Whether a bitwise step's source shadow s may keep a half in any result:
// a live precise half, clamped.
[[gnu::always_inline]] inline bool pgxp_may_carry(const PGXPValue& s) {
    using namespace Kelvane;
    return pgxp_live(s) && (s.flags & (k_pgxp_x | k_pgxp_y)) && !(s.flags & k_pgxp_unclamped);
}
// The same for a source of value a in this result: carry_field's first
// tests (a half of the same integer whose low 11 bits the result kept). A
// hash or a mixed value keeps none.
[[gnu::always_inline]] inline bool pgxp_field_may_carry(const PGXPValue& s, uint32_t a, uint32_t result) {
    using namespace Kelvane;
    const uint32_t f = s.flags, same = a ^ s.value, kept = a ^ result;
    if (!pgxp_may_carry(s)) return false;
    return ((f & k_pgxp_x) && !(same & 0xFFFFu) && !(kept & 0x7FFu)) ||
           ((f & k_pgxp_y) && !(same >> 16) && !(kept & 0x7FF0000u));
}
// The precise halves (bits 0-1) of a source shadow s of a bitwise step that
// holds nothing but its value v's own integer halves: 0 where s is dead or
// has no flags, -1 for any other kind (the hook's general form decides).
inline int pgxp_integer_flags(const PGXPValue& s, uint32_t v) {
    using namespace Kelvane;
    const uint32_t f = s.flags;
    if (s.generation != g_pgxp.gen || f == 0) return 0;
    if (f > (k_pgxp_x | k_pgxp_y) || s.value != v) return -1;
    if ((f & k_pgxp_x) && uint32_t(s.x16) != v << 16) return -1;
    if ((f & k_pgxp_y) && uint32_t(s.y16) != (v & 0xFFFF0000u)) return -1;
    return int(f);
}
// The precise halves of a bitwise step's result r from sources of those
// kinds (fa, fb as pgxp_integer_flags has them, of values a and b; ORI with
// ori): a half stays precise where a source's does and the low 11 bits of
// that half are the result's (where they differ the hook drops it), or where
// it is zero. The result's shadow then holds nothing but its own integer
// halves and no scalar, as the hook's general form leaves it.
// (Always in line: the kinds' steps and the steady runs' guards ask it
// every pass, and a call from their large loops costs more than the answer.)
[[gnu::always_inline]] inline uint32_t pgxp_bitwise_flags_in_line(int fa, uint32_t a, int fb, uint32_t b, uint32_t r,
                                                                  bool ori) {
    using namespace Kelvane;
    uint32_t f = ((r & 0xFFFFu) == 0 || (ori && (a & 0xFFFFu) == 0) ? k_pgxp_x : 0u) | (r <= 0xFFFFu ? k_pgxp_y : 0u);
    const uint32_t ka = uint32_t(fa), kb = uint32_t(fb);
    if (((ka & k_pgxp_x) && !((a ^ r) & 0x7FFu)) || ((kb & k_pgxp_x) && !((b ^ r) & 0x7FFu))) f |= k_pgxp_x;
    if (((ka & k_pgxp_y) && !((a ^ r) & 0x7FF0000u)) || ((kb & k_pgxp_y) && !((b ^ r) & 0x7FF0000u))) f |= k_pgxp_y;
    return f;
}
inline uint32_t pgxp_integer_bitwise_flags(int fa, uint32_t a, int fb, uint32_t b, uint32_t r, bool ori) {
    return pgxp_bitwise_flags_in_line(fa, a, fb, b, r, ori);
}
// pgxp_integer_bitwise_flags where the caller knows the step: what its own
// result gives away goes untested. ka, kb: fa and fb (0-3); an immediate's
// step (zero-extended) reads no kb or b. Two registers' steps keep the
// general form (branches on each source's halves are the fewest steps there).
enum class PgxpBitwise { Reg, Andi, Ori, Xori };
template <PgxpBitwise Op>
[[gnu::always_inline]] inline uint32_t pgxp_bitwise_flags_of(uint32_t ka, uint32_t a, [[maybe_unused]] uint32_t kb,
                                                             [[maybe_unused]] uint32_t b, uint32_t r) {
    if constexpr (Op != PgxpBitwise::Reg) {
        // A zero-extended immediate leaves the high half the source's own
        // (ANDI: none); ORI's low half is precise where the source's is 0.
        uint32_t f = Op == PgxpBitwise::Andi ? 2u : uint32_t(r <= 0xFFFFu) << 1 | (ka & 2u);
        f |= Op == PgxpBitwise::Ori ? uint32_t((a & 0xFFFFu) == 0) : uint32_t((r & 0xFFFFu) == 0);
        if ((ka & 1u) && !((a ^ r) & 0x7FFu)) f |= 1u;
        return f;
    } else {
        return pgxp_bitwise_flags_in_line(int(ka), a, int(kb), b, r, false);
    }
}
// Writes d's shadow (d 1..31) for a bitwise result r whose precise halves are f
// (pgxp_integer_bitwise_flags), with no scalar.
inline void pgxp_integer_bitwise_put(uint32_t d, uint32_t r, uint32_t f) {
    using namespace Kelvane;
    put_shadow(g_gpr[d], f & k_pgxp_x ? r << 16 : 0u, f & k_pgxp_y ? r & 0xFFFF0000u : 0u, f, r, g_pgxp.gen);
    g_gpr_s[d].generation = 0;
}
// A shift of v in r by other than 16 leaves the empty shadow; it carries a
// scalar only where r has one for v or a 16-bit v the shadow makes precise.
inline bool psx_pgxp_shift_quiet(uint32_t r, uint32_t v) {
    using namespace Kelvane;
    const PGXPValue& s = g_gpr[r];
    if (pgxp_scalar_live(g_gpr_s[r], v)) return false;
    return !pgxp_is_16bit(v) || !pgxp_live(s) || (s.flags & (k_pgxp_x | k_pgxp_y)) != (k_pgxp_x | k_pgxp_y);
}
