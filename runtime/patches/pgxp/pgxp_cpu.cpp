// PGXP tracking through CPU loads, stores, ALU and multiply/divide instructions.
#include <cmath>
#include <cstring>

#include "runtime/patches/pgxp/pgxp_internal.h"

namespace Kelvane {
namespace {

const PGXPValue kNoShadow = {};

inline uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }
inline uint32_t lo16(uint32_t v) { return v & 0xFFFF; }
inline uint32_t hi16(uint32_t v) { return v >> 16; }
inline const PGXPValue& reg(uint32_t r) { return r ? g_gpr[r] : kNoShadow; }
inline void stale_scalar(uint32_t r) {
    if (r) g_gpr_s[r].generation = 0;
}
inline void set_scalar(uint32_t r, double s, uint32_t v) {
    if (r) g_gpr_s[r] = {s, v, g_pgxp.gen};
}
inline void set_reg(uint32_t r, const PGXPValue& v) {
    if (r) g_gpr[r] = v;
}

// A value v as a real number from its register's scalar sc and shadow s,
// when something precise is known about it.
[[gnu::always_inline]] inline bool scalar_of(const PGXPValue& s, const PGXPScalar& sc, uint32_t v, double* out) {
    if (pgxp_scalar_live(sc, v)) {
        *out = sc.scalar;
        return true;
    }
    if (pgxp_live(s) && (s.flags & 3) == 3 && s.value == v && pgxp_is_16bit(v) && uint32_t(s.y16) == (v & 0xFFFF0000)) {
        *out = s.x16 / 65536.0 + (v >= 0x8000 && v <= 0xFFFF ? 65536.0 : 0.0);
        return true;
    }
    return false;
}
// The register's value as a real number, when something precise is known about it.
bool gpr_scalar(uint32_t r, uint32_t v, double* out) {
    return r != 0 && scalar_of(g_gpr[r], g_gpr_s[r], v, out);
}

// The half of src's value that an operation left in place may keep its precise part.
[[gnu::noinline]] bool carry_precise_field(PGXPValue& dst, const PGXPValue& src, uint32_t src_value, uint32_t result,
                                           int half) {
    const uint16_t fl = half ? k_pgxp_y : k_pgxp_x;
    const uint16_t rf = half ? k_pgxp_round_y : k_pgxp_round_x;
    const int sh = half ? 16 : 0;
    const int64_t f = half ? src.y16 : src.x16;
    const int32_t g = int16_t(src_value >> sh);
    const int64_t d = f - int64_t(g) * 65536;
    if (src.flags & rf) {
        if (d < -0xFFFF || d > 0x1FFFF) return false;
    } else {
        const bool narrow = g >= -1023 && g <= 1022 && ((g >> 11) & 3) == ((g < 0) ? 3 : 0);
        if (!g_pgxp.preserve_projection || !narrow) {
            if ((f >> 16) != g) return false;
        } else if (d < -0x3FFFF || d > 0x4FFFF) {
            return false;
        }
    }
    if (((src_value >> sh) & 0x7FF) != ((result >> sh) & 0x7FF)) return false;
    const int64_t nv = f + (int64_t(int16_t(result >> sh)) - g) * 65536;
    if (half)
        dst.y16 = int32_t(nv);
    else
        dst.x16 = int32_t(nv);
    dst.flags |= uint16_t(fl | (src.flags & rf));
    return true;
}

// Inline, the test that nearly always ends it: the half has no precise part of the same integer.
[[gnu::always_inline]] inline bool carry_field(PGXPValue& dst, const PGXPValue& src, uint32_t src_value,
                                               uint32_t result, int half) {
    const uint16_t fl = half ? k_pgxp_y : k_pgxp_x;
    const int sh = half ? 16 : 0;
    if (!pgxp_live(src) || (src.flags & k_pgxp_unclamped) || !(src.flags & fl)) return false;
    if (((src_value >> sh) & 0xFFFF) != ((src.value >> sh) & 0xFFFF)) return false;
    // carry_precise_field's test of the low 11 bits, first: a hash or a
    // mixed value fails it, with no call.
    if (((src_value >> sh) & 0x7FF) != ((result >> sh) & 0x7FF)) return false;
    return carry_precise_field(dst, src, src_value, result, half);
}

bool live_depth(const PGXPValue* v) { return v && pgxp_live(*v) && (v->flags & k_pgxp_z) && v->z != 0; }
// A source of a bitwise operation with a precise half carry_field may keep.
[[gnu::always_inline]] inline bool may_carry(const PGXPValue* v) { return v && pgxp_may_carry(*v); }

PGXPValue alu_bitwise(const PGXPValue* A, uint32_t a, const PGXPValue* B, uint32_t b, uint32_t result) {
    PGXPValue dst = pgxp_invalid(result);
    // Neither source keeps a half: only the result's own zero halves are precise.
    if (!may_carry(A) && !may_carry(B)) {
        if (lo16(result) == 0) dst.flags |= k_pgxp_x;
        if (result <= 0xFFFF) dst.flags |= k_pgxp_y;
        return dst;
    }
    if (!live_depth(A) && live_depth(B)) {
        const PGXPValue* t = A;
        A = B;
        B = t;
        const uint32_t tv = a;
        a = b;
        b = tv;
    }
    int from_x = 0, from_y = 0;  // 1 = A, 2 = B
    if (A && carry_field(dst, *A, a, result, 0))
        from_x = 1;
    else if (B && carry_field(dst, *B, b, result, 0))
        from_x = 2;
    else if (lo16(result) == 0) {
        dst.x16 = 0;
        dst.flags |= k_pgxp_x;
    }
    if (A && carry_field(dst, *A, a, result, 1))
        from_y = 1;
    else if (B && carry_field(dst, *B, b, result, 1))
        from_y = 2;
    else if (result <= 0xFFFF) {
        dst.y16 = 0;
        dst.flags |= k_pgxp_y;
    }
    if (from_x && from_x == from_y && (dst.flags & 3) == 3) {
        const PGXPValue* src = from_x == 1 ? A : B;
        const PGXPValue* other = from_x == 1 ? B : A;
        if (live_depth(src) && !live_depth(other)) {
            dst.z = src->z;
            dst.flags |= k_pgxp_z;
        }
    }
    return dst;
}

uint16_t derived_bits(const PGXPValue& v, uint32_t value) {
    if (!pgxp_live(v) || (v.flags & k_pgxp_unclamped)) return 0;
    uint16_t r = 0;
    if ((v.flags & (k_pgxp_x | k_pgxp_round_x)) == (k_pgxp_x | k_pgxp_round_x) && lo16(value) == lo16(v.value))
        r |= k_pgxp_round_x;
    if ((v.flags & (k_pgxp_y | k_pgxp_round_y)) == (k_pgxp_y | k_pgxp_round_y) && hi16(value) == hi16(v.value))
        r |= k_pgxp_round_y;
    return r;
}

// An operand's half: its precise part when usable, else the integer half.
bool usable_x(const PGXPValue& s, uint32_t a) {
    return pgxp_live(s) && (s.flags & k_pgxp_x) && !(s.flags & k_pgxp_unclamped) && lo16(s.value) == lo16(a);
}
bool usable_y(const PGXPValue& s, uint32_t a) {
    return pgxp_live(s) && (s.flags & k_pgxp_y) && !(s.flags & k_pgxp_unclamped) && hi16(s.value) == hi16(a);
}

// ADDIU's shadow of result = a + k from the source's shadow s.
[[gnu::always_inline]] inline PGXPValue addiu_value(const PGXPValue& s, uint32_t a, int32_t k, uint32_t result) {
    PGXPValue dst = pgxp_invalid(result);
    const uint32_t low = lo16(a) + uint32_t(k);
    if (g_pgxp.cpu_mode && result == a + uint32_t(k) && low <= 0xFFFF && lo16(result) == lo16(low) && pgxp_live(s)) {
        const bool ux = usable_x(s, a), uy = usable_y(s, a);
        if (ux || uy) {
            const int64_t L = ux ? s.x16 : int64_t(lo16(a)) * 65536;
            const int64_t H = uy ? s.y16 : int64_t(a & 0xFFFF0000);
            dst.x16 = int32_t(L + int64_t(k) * 65536);
            dst.y16 = int32_t(H);
            dst.flags = 0x03;
            if (ux) dst.flags |= s.flags & k_pgxp_round_x;
            if (uy) dst.flags |= s.flags & k_pgxp_round_y;
            if ((s.flags & 0x07) == 0x07 && a == s.value && s.z != 0) {
                dst.z = s.z;
                dst.flags |= k_pgxp_z;
            }
        }
    }
    return dst;
}
void addiu_shadow(uint32_t rt, uint32_t rs, uint32_t a, int32_t k, uint32_t result) {
    set_reg(rt, addiu_value(reg(rs), a, k, result));
}

// ADDU's or SUBU's shadow of result from the sources' shadows A and B.
[[gnu::always_inline]] inline PGXPValue addsub_value(const PGXPValue& A, const PGXPValue& B, uint32_t a, uint32_t b,
                                                     uint32_t result, bool sub) {
    PGXPValue dst = pgxp_invalid(result);
    const uint32_t low = sub ? lo16(a) - lo16(b) : lo16(a) + lo16(b);
    const bool ok = sub ? result == a - b && low <= 0xFFFF : result == a + b && low <= 0xFFFF;
    if (!g_pgxp.cpu_mode || !ok) return dst;
    const bool axu = usable_x(A, a), ayu = usable_y(A, a), bxu = usable_x(B, b), byu = usable_y(B, b);
    if (!axu && !ayu && !bxu && !byu) return dst;
    const int64_t xa = axu ? A.x16 : int64_t(lo16(a)) * 65536, ya = ayu ? A.y16 : int64_t(a & 0xFFFF0000);
    const int64_t xb = bxu ? B.x16 : int64_t(lo16(b)) * 65536, yb = byu ? B.y16 : int64_t(b & 0xFFFF0000);
    dst.x16 = int32_t(sub ? xa - xb : xa + xb);
    dst.y16 = int32_t(sub ? ya - yb : ya + yb);
    dst.flags = uint16_t(0x03 | derived_bits(A, a) | derived_bits(B, b));
    auto has_depth = [](const PGXPValue& v, uint32_t val) {
        return pgxp_live(v) && (v.flags & 0x07) == 0x07 && v.value == val && v.z != 0;
    };
    if (has_depth(A, a) && !live_depth(&B)) {
        dst.z = A.z;
        dst.flags |= k_pgxp_z;
    } else if (!sub && has_depth(B, b) && !live_depth(&A)) {
        dst.z = B.z;
        dst.flags |= k_pgxp_z;
    }
    return dst;
}
void addsub_shadow(uint32_t rd, uint32_t rs, uint32_t rt, uint32_t a, uint32_t b, uint32_t result, bool sub) {
    set_reg(rd, addsub_value(reg(rs), reg(rt), a, b, result, sub));
}

// A shift's shadow of result, a shifted by s, from the source's shadow t.
[[gnu::always_inline]] inline PGXPValue shift_value(const PGXPValue& t, uint32_t a, uint32_t s, bool left,
                                                    uint32_t result) {
    PGXPValue dst = pgxp_invalid(result);
    if (g_pgxp.cpu_mode && s == 16 && pgxp_live(t)) {
        if (!left) {
            if ((t.flags & k_pgxp_y) && !(t.flags & k_pgxp_unclamped) && hi16(a) == hi16(t.value)) {
                dst.x16 = t.y16;
                dst.flags = (t.flags & k_pgxp_round_y) ? 0x13 : 0x03;
            } else {
                dst.flags = 0x02;
            }
            dst.y16 = int32_t(result & 0xFFFF0000);
        } else {
            if ((t.flags & k_pgxp_x) && !(t.flags & k_pgxp_unclamped) && lo16(a) == lo16(t.value)) {
                dst.y16 = t.x16;
                dst.flags = (t.flags & k_pgxp_round_x) ? 0x23 : 0x03;
            } else {
                dst.flags = 0x01;
            }
            dst.x16 = 0;
        }
    }
    return dst;
}
void shift_shadow(uint32_t rd, uint32_t rt, uint32_t a, uint32_t s, bool left, uint32_t result) {
    set_reg(rd, shift_value(reg(rt), a, s, left, result));
}

// Scalar side of the ALU hook (CPU mode only); false leaves the destination
// scalar stale. gpr_scalar: what a register's value is as a real number.
template <class Scalar>
[[gnu::always_inline]] inline bool alu_scalar_with(uint32_t w, uint32_t result, uint32_t a, uint32_t b, double* S,
                                                   Scalar&& gpr_scalar) {
    const uint32_t op = w >> 26, rs = rs_of(w), rt = rt_of(w);
    double x = 0.0, y = 0.0;  // gpr_scalar sets each before it is read
    if (op == 0x08 || op == 0x09) {
        const int32_t k = int16_t(w);
        return rs && a + uint32_t(k) == result && gpr_scalar(rs, a, &x) && ((*S = x + k), true);
    }
    if (op != 0) return false;
    const uint32_t fn = w & 63, s = b & 31;
    switch (fn) {
        case 0x00: case 0x04:  // SLL, SLLV
            if (int64_t(int32_t(a)) * (int64_t(1) << s) != int64_t(int32_t(result)) || !gpr_scalar(rt, a, &x))
                return false;
            *S = pgxp_times_pow2(x, int(s));
            return true;
        case 0x02: case 0x06:  // SRL, SRLV
            if (int32_t(a) < 0 || !gpr_scalar(rt, a, &x)) return false;
            *S = pgxp_times_pow2(x, -int(s));
            return true;
        case 0x03: case 0x07:  // SRA, SRAV
            if (!gpr_scalar(rt, a, &x)) return false;
            *S = pgxp_times_pow2(x, -int(s));
            return true;
        case 0x10: case 0x12:  // MFHI, MFLO
        {
            const PGXPScalar& h = g_gpr_s[fn == 0x10 ? k_pgxp_hi : k_pgxp_lo];
            return pgxp_scalar_live(h, result) && ((*S = h.scalar), true);
        }
        case 0x11: case 0x13:  // MTHI, MTLO
            return gpr_scalar(rs, a, &x) && ((*S = x), true);
        case 0x20: case 0x21: case 0x22: case 0x23: {
            const bool sub = fn >= 0x22;
            if (result != (sub ? a - b : a + b)) return false;
            const bool px = gpr_scalar(rs, a, &x), py = gpr_scalar(rt, b, &y);
            if (!px && !py) return false;
            if (!px) x = rs ? double(int32_t(a)) : 0.0;
            if (!py) y = rt ? double(int32_t(b)) : 0.0;
            *S = sub ? x - y : x + y;
            return true;
        }
        case 0x25:  // OR as a move
            if (rt == 0 && rs) return gpr_scalar(rs, result, &x) && ((*S = x), true);
            if (rs == 0 && rt) return gpr_scalar(rt, result, &x) && ((*S = x), true);
            return false;
        default: return false;
    }
}
bool alu_scalar(uint32_t w, uint32_t result, uint32_t a, uint32_t b, double* S) {
    return alu_scalar_with(w, result, a, b, S, gpr_scalar);
}

// An LH or LHU of v from addr into rt != 0: the halfword's precise half
// where its entry has one for it, else only the upper half's sign.
[[gnu::always_inline]] inline void half_load(uint32_t rt, uint32_t addr, uint32_t v) {
    PGXPValue d = pgxp_invalid(v);
    d.y16 = int32_t(v & 0xFFFF0000);
    d.flags = k_pgxp_y;
    const PGXPValue* e = pgxp_ptr(addr);
    const int high = (addr >> 1) & 1;
    const uint16_t fl = high ? k_pgxp_y : k_pgxp_x;
    if (e && pgxp_live(*e) && !(e->flags & k_pgxp_unclamped) && (e->flags & fl) &&
        ((e->value >> (high * 16)) & 0xFFFF) == lo16(v)) {
        d.x16 = high ? e->y16 : e->x16;
        d.flags = uint16_t(0x03 | ((e->flags & (high ? k_pgxp_round_y : k_pgxp_round_x)) ? k_pgxp_round_x : 0));
    }
    g_gpr[rt] = d;
}

}  // namespace
}  // namespace Kelvane

using namespace Kelvane;

extern "C" void psx_pgxp_load(const uint32_t*, uint32_t w, uint32_t addr, uint32_t v) {
    if (!g_pgxp_active) return;
    const uint32_t rt = rt_of(w), op = w >> 26;
    if (rt == 0) return;
    stale_scalar(rt);
    const bool whole = op == 0x23 || (op == 0x22 && (addr & 3) == 3) || (op == 0x26 && (addr & 3) == 0);
    if (whole) {
        PGXPValue* e = pgxp_ptr_w(addr);
        g_gpr[rt] = e ? pgxp_copy_in_place(*e, v) : pgxp_invalid(v);
        return;
    }
    if (op == 0x21 || op == 0x25) return half_load(rt, addr, v);  // LH, LHU
    g_gpr[rt] = pgxp_invalid(v);
}

void psx_pgxp_half_load(uint32_t rt, uint32_t addr, uint32_t v) {
    if (!g_pgxp_active) return;
    g_gpr_s[rt].generation = 0;
    // half_load's shadow.
    const uint32_t gen = g_pgxp.gen;
    uint32_t x16 = 0, fl = k_pgxp_y;
    if (const PGXPValue* e = pgxp_ptr_active(addr); e && e->generation == gen && !(e->flags & k_pgxp_unclamped)) {
        const uint32_t ef = e->flags;
        if (addr & 2) {
            if ((ef & k_pgxp_y) && (e->value >> 16) == lo16(v)) {
                x16 = uint32_t(e->y16);
                fl = k_pgxp_x | k_pgxp_y | ((ef & k_pgxp_round_y) >> 1);
            }
        } else if ((ef & k_pgxp_x) && lo16(e->value) == lo16(v)) {
            x16 = uint32_t(e->x16);
            fl = k_pgxp_x | k_pgxp_y | (ef & k_pgxp_round_x);
        }
    }
    PGXPValue& d = g_gpr[rt];
    d.x16 = int32_t(x16);
    d.y16 = int32_t(v & 0xFFFF0000);
    const uint32_t zf = fl << 16;  // z 0 and the flags
    std::memcpy(&d.z, &zf, 4);
    d.value = v;
    d.generation = gen;
    std::memset(d.projection, 0, sizeof d.projection);
}

namespace {
// src, sc: rt's shadow and scalar (read only where rt is not r0); at: the
// entry pgxp_ptr found for addr.
void store_from(uint32_t w, uint32_t addr, uint32_t v, PGXPValue& src, const PGXPScalar& sc, PGXPValue* at) {
    const uint32_t rt = rt_of(w), op = w >> 26;
    if (op == 0x28) {  // SB
        PGXPValue* e = pgxp_entry_w(at);
        if (!pgxp_live(*e)) return;
        const uint32_t sh = (addr & 3) * 8;
        e->value = (e->value & ~(0xFFu << sh)) | ((v & 0xFF) << sh);
        e->flags &= (addr & 2) ? 0xFF91 : 0xFFA2;
        e->z = 0;
        return;
    }
    if (op == 0x29) {  // SH
        PGXPValue* e = pgxp_entry_w(at);
        const int high = (addr >> 1) & 1;
        const uint32_t sh = high * 16;
        if (!pgxp_live(*e)) *e = pgxp_invalid(lo16(v) << sh);
        e->value = (e->value & ~(0xFFFFu << sh)) | (lo16(v) << sh);
        e->flags &= high ? 0xFF91 : 0xFFA2;
        e->z = 0;
        const uint16_t fl = high ? k_pgxp_y : k_pgxp_x, rf = high ? k_pgxp_round_y : k_pgxp_round_x;
        int32_t& half = high ? e->y16 : e->x16;
        const int32_t iv = int16_t(v);
        bool done = false;
        if (g_pgxp.cpu_mode && rt && sc.generation == g_pgxp.gen && lo16(sc.value) == lo16(v)) {
            const double ww = sc.scalar;
            if (ww - iv > -1.0 && ww - iv < 2.0) {
                const PgxpHalf16 h = pgxp_half16(ww, iv);
                half = h.half;
                e->flags |= fl;
                if (h.rounded) e->flags |= rf;
                done = true;
            }
        }
        const PGXPValue& r = rt ? src : kNoShadow;
        if (!done && rt && pgxp_live(r) && (r.flags & k_pgxp_x) && !(r.flags & k_pgxp_unclamped) &&
            lo16(r.value) == lo16(v)) {
            half = r.x16;
            e->flags |= fl;
            if (r.flags & k_pgxp_round_x) e->flags |= rf;
        }
        pgxp_store_ring_put(addr, e->value, 41, uint8_t(rt), rt && pgxp_live(r), rt ? r.flags : 0, e->flags,
                            e->x16, e->y16);
        return;
    }
    const bool whole = op == 0x2B || (op == 0x2A && (addr & 3) == 3) || (op == 0x2E && (addr & 3) == 0);
    if (whole) {
        PGXPValue* e = pgxp_entry_w(at);
        const bool src_live = rt && pgxp_live(src);
        *e = src_live ? pgxp_copy_in_place(src, v) : pgxp_invalid(v);
        if (g_pgxp.cpu_mode && rt && pgxp_scalar_live(sc, v) && v == uint32_t(int32_t(int16_t(v)))) {
            const double m = sc.scalar;
            const double d = m - double(int32_t(v));
            if (d > -1.0 && d < 2.0) {
                *e = pgxp_invalid(v);
                const PgxpHalf16 h = pgxp_half16(m, int32_t(v));
                e->x16 = h.half;
                e->y16 = int32_t(v & 0xFFFF0000);
                e->flags = h.rounded ? 0x13 : 0x03;
            }
        }
        pgxp_store_ring_put(addr, v, 43, uint8_t(rt), src_live, rt ? src.flags : 0, pgxp_live(*e) ? e->flags : 0,
                            e->x16, e->y16);
        return;
    }
    if (op == 0x2A || op == 0x2E) pgxp_entry_w(at)->generation = 0;
}

// store_from's SW from rt != 0 with no checkpoint open, where CPU mode's
// scalar of a 16-bit v is live (psx_pgxp_sw_scalar). The entry and
// its ring record are made from locals: read back, each field would wait on
// the stores before it.
[[gnu::always_inline]] inline void store_word_scalar(uint32_t rt, uint32_t addr, uint32_t v, PGXPValue* e) {
    PGXPValue& src = g_gpr[rt];
    const uint32_t gen = g_pgxp.gen;
    const bool src_live = src.generation == gen;
    if (src_live && src.value != v) pgxp_validate(src, v);
    const uint16_t src_flags = src.flags;
    const double m = g_gpr_s[rt].scalar, d = m - double(int32_t(v));
    uint32_t x16, fl;
    if (d > -1.0 && d < 2.0) [[likely]] {
        // An integer scalar (d 0) gives the integer shadow this way too.
        const PgxpHalf16 h = pgxp_half16(m, int32_t(v));
        x16 = uint32_t(h.half);
        fl = h.rounded ? 0x13 : 0x03;
    } else {
        *e = src_live ? src : pgxp_invalid(v);
        pgxp_store_ring_put(addr, v, 43, uint8_t(rt), src_live, src_flags, e->flags, e->x16, e->y16);
        return;
    }
    const uint32_t y16 = v & 0xFFFF0000u;
    put_shadow(*e, x16, y16, fl, v, gen);
    pgxp_store_ring_put_xy(addr, v, 43, uint8_t(rt), src_live, src_flags, uint16_t(fl), uint64_t(y16) << 32 | x16);
}

// psx_pgxp_store past its commonest case, out of line so that case needs no
// frame.
[[gnu::noinline]] void store_rest(uint32_t w, uint32_t addr, uint32_t v, PGXPValue* e) {
    const uint32_t rt = rt_of(w), op = w >> 26;
    if (g_pgxp_ck_depth == 0) [[likely]] {
        if (op == 0x29) return rt ? pgxp_store_half<true>(rt, addr, v, e) : pgxp_store_half<false>(0, addr, v, e);
        if (op == 0x2B && rt) {
            psx_pgxp_sw_from(rt, e, addr, v);
            return;
        }
    }
    store_from(w, addr, v, g_gpr[rt], g_gpr_s[rt], e);
}

}  // namespace

[[gnu::noinline]] void psx_pgxp_sw_scalar(uint32_t rt, PGXPValue* e, uint32_t addr, uint32_t v) {
    store_word_scalar(rt, addr, v, e);
}

void psx_pgxp_sw_from_rest(uint32_t rt, PGXPValue* e, uint32_t addr, uint32_t v) {
    PGXPValue& src = g_gpr[rt];
    if (!pgxp_live(src)) {
        const uint16_t stale = src.flags;
        *e = pgxp_invalid(v);
        pgxp_store_ring_put(addr, v, 43, uint8_t(rt), 0, stale, 0, 0, 0);
        return;
    }
    // The source keeps what its copy keeps (pgxp_copy_in_place).
    pgxp_validate(src, v);
    const PGXPValue c = src;
    *e = c;
    pgxp_store_ring_put(addr, v, 43, uint8_t(rt), 1, c.flags, c.flags, c.x16, c.y16);
}

void psx_pgxp_store_whole(uint32_t w, uint32_t addr, uint32_t v) {
    if (!g_pgxp_active) return;
    PGXPValue* const e = pgxp_ptr(addr);
    if (!e) return;
    const uint32_t rt = rt_of(w);
    store_from(w, addr, v, g_gpr[rt], g_gpr_s[rt], e);
}

extern "C" void psx_pgxp_store(const uint32_t*, uint32_t w, uint32_t addr, uint32_t v) {
    if (!g_pgxp_active) return;
    PGXPValue* const e = pgxp_ptr_active(addr);
    if (!e) return;
    // A SW whose CPU-mode scalar decides the word, psx_pgxp_sw_from's own test
    // of it: most stores that get here.
    const uint32_t rt = rt_of(w);
    if ((w >> 26) == 0x2B && g_pgxp_ck_depth == 0) [[likely]] {
        // Its own call: the store of r0 below then needs no frame.
        if (rt && v == uint32_t(int32_t(int16_t(v))) && g_pgxp.cpu_mode && pgxp_scalar_live(g_gpr_s[rt], v))
            return psx_pgxp_sw_scalar(rt, e, addr, v);
        // A SW of r0 (a word cleared), as store_from makes it: the empty shadow.
        if (rt == 0) {
            put_shadow(*e, 0, 0, 0, v, g_pgxp.gen);
            return pgxp_store_ring_put_xy(addr, v, 43, 0, 0, 0, 0, 0);
        }
    }
    store_rest(w, addr, v, e);
}

extern "C" void psx_pgxp_store_empty(uint32_t w, uint32_t addr, uint32_t v) {
    if (!g_pgxp_active) return;
    PGXPValue* const e = pgxp_ptr_active(addr);
    if (!e) return;
    const uint32_t rt = rt_of(w), op = w >> 26;
    if (op == 0x2B) {  // SW: the word's shadow becomes the empty one
        *pgxp_entry_w(e) = pgxp_invalid(v);
        pgxp_store_ring_put(addr, v, 43, uint8_t(rt), rt != 0, 0, 0, 0, 0);
        return;
    }
    if (op == 0x29 && g_pgxp_ck_depth == 0) [[likely]]
        return pgxp_store_half<false>(rt, addr, v, e);
    PGXPValue src = pgxp_invalid(v);
    const PGXPScalar stale{};
    store_from(w, addr, v, src, stale, e);
}

namespace {
// carry_field's first tests for either half of v, a source of value a:
// whether it may keep a half in result. A hash or a mixed value keeps none.
[[gnu::always_inline]] inline bool field_may_carry(const PGXPValue* v, uint32_t a, uint32_t result) {
    return v && pgxp_field_may_carry(*v, a, result);
}
// What the bitwise operations leave d (OR with r0, a move, aside; A or B null
// for r0), most of what the hook sees: no scalar in either mode, and the zero
// halves of a result no source keeps a half of. Flags false: the caller
// found a source of more than integer halves (pgxp_integer_flags) already.
// The kind its value decides (psx_pgxp_put_class's c) where it wrote one,
// else -1.
template <bool Flags = true>
[[gnu::always_inline]] inline int alu_bitwise_into(uint32_t d, const PGXPValue* A, uint32_t a, const PGXPValue* B,
                                                   uint32_t b, uint32_t result, bool ori, uint32_t imm) {
    stale_scalar(d);
    if (d == 0) return -1;
    // (alu_bitwise's result where no field carries, the same bytes: its
    // halves are the value's own, an ORI's immediate the low one)
    const auto own = [&] {
        uint32_t f = (lo16(result) == 0 ? k_pgxp_x : 0u) | (result <= 0xFFFF ? k_pgxp_y : 0u), x = 0;
        if (ori && int16_t(a) == 0 && !(f & k_pgxp_x)) {
            x = imm << 16;
            f |= k_pgxp_x;
        }
        put_shadow(g_gpr[d], x, 0, f, result, g_pgxp.gen);
        return int(f);
    };
    if (!may_carry(A) && !may_carry(B)) [[likely]]
        return own();
    // Sources of integer halves alone (a constant, a masked value): their flags decide.
    if constexpr (Flags) {
        const int fa = A ? pgxp_integer_flags(*A, a) : 0, fb = B ? pgxp_integer_flags(*B, b) : 0;
        if ((fa | fb) >= 0) [[likely]] {
            const uint32_t f = pgxp_integer_bitwise_flags(fa, a, fb, b, result, ori);
            pgxp_integer_bitwise_put(d, result, f);
            return int(f);
        }
    }
    if (!field_may_carry(A, a, result) && !field_may_carry(B, b, result)) return own();
    PGXPValue r = alu_bitwise(A, a, B, b, result);
    if (ori && int16_t(a) == 0 && !(r.flags & k_pgxp_x)) {
        r.x16 = int32_t(imm << 16);
        r.flags |= k_pgxp_x;
    }
    g_gpr[d] = r;
    return -1;
}
}  // namespace

int psx_pgxp_bitwise_apart(uint32_t w, uint32_t result, uint32_t a, uint32_t b) {
    const uint32_t op = w >> 26, rs = rs_of(w), rt = rt_of(w);
    if (op != 0)
        return alu_bitwise_into<false>(rt, rs ? &g_gpr[rs] : nullptr, a, nullptr, 0, result, op == 0x0D, w & 0xFFFF);
    return alu_bitwise_into<false>(rd_of(w), rs ? &g_gpr[rs] : nullptr, a, rt ? &g_gpr[rt] : nullptr, b, result, false,
                                   0);
}

extern "C" PGXPValue pgxp_test_bitwise_general(uint32_t w, uint32_t result, uint32_t a, uint32_t b) {
    const uint32_t op = w >> 26, rs = rs_of(w), rt = rt_of(w);
    const bool imm = op != 0;
    PGXPValue d = alu_bitwise(rs ? &g_gpr[rs] : nullptr, a, imm || !rt ? nullptr : &g_gpr[rt], imm ? 0 : b, result);
    if (op == 0x0D && int16_t(a) == 0 && !(d.flags & k_pgxp_x)) {
        d.x16 = int32_t((w & 0xFFFF) << 16);
        d.flags |= k_pgxp_x;
    }
    return d;
}

extern "C" void psx_pgxp_alu(const uint32_t*, uint32_t w, uint32_t result, uint32_t a, uint32_t b) {
    if (!g_pgxp_active) return;
    const uint32_t op = w >> 26, rs = rs_of(w), rt = rt_of(w);
    const uint32_t fn = w & 63;
    if (op - 0x0C < 3) {  // ANDI, ORI, XORI; ORI's immediate also fills an empty low half of an rs with none
        alu_bitwise_into(rt, rs ? &g_gpr[rs] : nullptr, a, nullptr, 0, result, op == 0x0D, w & 0xFFFF);
        return;
    }
    // AND, OR, XOR, NOR; r0 as a source holds no shadow (OR with it is a move, below).
    if (op == 0 && fn - 0x24 < 4 && ((rs && rt) || fn != 0x25)) {
        alu_bitwise_into(rd_of(w), rs ? &g_gpr[rs] : nullptr, a, rt ? &g_gpr[rt] : nullptr, b, result, false, 0);
        return;
    }
    uint32_t dst = op == 0 ? rd_of(w) : rt;
    if (op == 0 && (fn == 0x11 || fn == 0x13)) dst = fn == 0x11 ? k_pgxp_hi : k_pgxp_lo;
    if (g_pgxp.cpu_mode && dst) {
        double S;
        if (alu_scalar(w, result, a, b, &S))
            set_scalar(dst, S, result);
        else
            stale_scalar(dst);
    } else {
        stale_scalar(dst);
    }
    if (dst == 0) return;
    switch (op) {
        case 0x0F: return set_reg(dst, pgxp_lui_shadow(result));  // LUI
        case 0x08: case 0x09: {  // ADDI, ADDIU
            const int32_t k = int16_t(w);
            if (k == 0) return set_reg(dst, pgxp_copy(reg(rs), result));
            return addiu_shadow(dst, rs, a, k, result);
        }
        case 0x00: break;
        default: return set_reg(dst, pgxp_invalid(result));
    }
    switch (fn) {
        case 0x00: case 0x04: return shift_shadow(dst, rt, a, b & 31, true, result);
        case 0x02: case 0x03: case 0x06: case 0x07: return shift_shadow(dst, rt, a, b & 31, false, result);
        case 0x10: case 0x12: {
            const PGXPValue& h = g_gpr[fn == 0x10 ? k_pgxp_hi : k_pgxp_lo];
            return set_reg(dst, g_pgxp.cpu_mode ? pgxp_copy(h, result) : pgxp_invalid(result));
        }
        case 0x11: case 0x13:
            return set_reg(dst, g_pgxp.cpu_mode && rs ? pgxp_copy(g_gpr[rs], a) : pgxp_invalid(a));
        case 0x20: case 0x21: case 0x22: case 0x23: {
            const bool sub = fn >= 0x22;
            if (rt == 0) return set_reg(dst, pgxp_copy(reg(rs), result));
            if (!sub && rs == 0) return set_reg(dst, pgxp_copy(reg(rt), result));
            return addsub_shadow(dst, rs, rt, a, b, result, sub);
        }
        case 0x25:  // OR with r0, a move (the other bitwise forms went above)
            return set_reg(dst, pgxp_copy(reg(rt == 0 ? rs : rt), result));
        default: return set_reg(dst, pgxp_invalid(result));
    }
}

namespace {
// CPU mode's arithmetic on each source's shadow as the ALU hook reads it, for
// the edges the common forms below leave: a variable shift takes the same
// course as its constant one.
template <uint32_t Op, uint32_t Fn>
[[gnu::noinline]] void cpu_arith_whole(uint32_t w, uint32_t result, uint32_t a, uint32_t b, uint64_t known) {
    w = Op == 0 ? (w & 0x03FFFFC0u) | Fn : (w & 0x03FFFFFFu) | Op << 26;
    const uint32_t op = w >> 26, rs = rs_of(w), rt = rt_of(w), fn = w & 63;
    known |= 1;  // r0 has neither shadow nor scalar
    const auto shadow = [known](uint32_t r) -> const PGXPValue& { return known >> r & 1 ? kNoShadow : g_gpr[r]; };
    const auto scalar = [known](uint32_t r, uint32_t v, double* x) {
        return !(known >> r & 1) && scalar_of(g_gpr[r], g_gpr_s[r], v, x);
    };
    const uint32_t d = op == 0x09 ? rt : rd_of(w);
    PGXPValue dst;
    if (op == 0x09) {
        dst = addiu_value(shadow(rs), a, int16_t(w), result);
    } else if (fn == 0x21 || fn == 0x23) {
        dst = addsub_value(shadow(rs), shadow(rt), a, b, result, fn == 0x23);
    } else {
        const uint32_t s = b & 31;
        const bool left = fn == 0x00;
        // A shift by 16 moves a half even of a live empty shadow: no stand-in for it.
        if (s == 16 && rt != 0 && (known >> rt & 1)) dst = shift_value(pgxp_invalid(a), a, s, left, result);
        else dst = shift_value(shadow(rt), a, s, left, result);
    }
    double S;
    if (alu_scalar_with(w, result, a, b, &S, scalar)) set_scalar(d, S, result);
    else stale_scalar(d);
    g_gpr[d] = dst;
}
// d is no r0: the forms below serve words that write a register.
[[gnu::always_inline]] inline void arith_write(uint32_t d, const PGXPValue& r, bool has_scalar, double S,
                                               uint32_t result) {
    if (has_scalar) g_gpr_s[d] = {S, result, g_pgxp.gen};
    else g_gpr_s[d].generation = 0;
    g_gpr[d] = r;
}

// The common sources first, without the edges' tests: a source whose shadow
// is dead or holds no precise half (class 0), or holds one or both halves of
// its own value precise and nothing else (class 1: an address built by LUI
// and ADDIU, a 16.16 value, a masked one); anything else (-1) takes the whole
// form above. x, y: the halves a sum takes, precise where usable, else the
// value's own.
struct FastSrc {
    int cls = 0;
    int64_t x = 0, y = 0;
    bool has_scalar = false;
    double scalar = 0.0;
};
// Scalar: the scalar is read here (else the caller reads it itself).
template <bool Scalar = true>
[[gnu::always_inline]] inline FastSrc fast_src(uint32_t r, uint32_t v, uint64_t known, uint32_t gen) {
    FastSrc s;
    s.x = int64_t(lo16(v)) * 65536;
    s.y = int64_t(v & 0xFFFF0000);
    if ((known | 1) >> r & 1) return s;
    const PGXPValue& e = g_gpr[r];
    const PGXPScalar& sc = g_gpr_s[r];
    const uint16_t fl = e.flags;
    if (e.generation == gen && fl != 0) {
        if ((fl & ~(k_pgxp_x | k_pgxp_y)) != 0 || e.value != v) {
            s.cls = -1;
            return s;
        }
        s.cls = 1;
        if (fl & k_pgxp_x) s.x = e.x16;
        if (fl & k_pgxp_y) s.y = e.y16;
    }
    if (!Scalar) return s;
    if (sc.generation == gen && sc.value == v) {
        s.has_scalar = true;
        s.scalar = sc.scalar;
    } else if (s.cls == 1 && fl == (k_pgxp_x | k_pgxp_y) && pgxp_is_16bit(v) && uint32_t(e.y16) == (v & 0xFFFF0000)) {
        s.has_scalar = true;
        s.scalar = e.x16 / 65536.0 + (v >= 0x8000 && v <= 0xFFFF ? 65536.0 : 0.0);
    }
    return s;
}

template <bool Sub>
[[gnu::noinline]] void addsub_any(uint32_t w, uint32_t result, uint32_t a, uint32_t b, uint64_t known) {
    const uint32_t rs = rs_of(w), rt = rt_of(w), gen = g_pgxp.gen;
    const FastSrc A = fast_src(rs, a, known, gen), B = fast_src(rt, b, known, gen);
    const bool exact = result == (Sub ? a - b : a + b);
    if ((A.cls | B.cls) < 0 || !exact) [[unlikely]]
        return cpu_arith_whole<0, Sub ? 0x23 : 0x21>(w, result, a, b, known);
    PGXPValue r = pgxp_invalid(result);
    if ((A.cls | B.cls) && (Sub ? lo16(a) - lo16(b) : lo16(a) + lo16(b)) <= 0xFFFF) {
        r.x16 = int32_t(Sub ? A.x - B.x : A.x + B.x);
        r.y16 = int32_t(Sub ? A.y - B.y : A.y + B.y);
        r.flags = k_pgxp_x | k_pgxp_y;
    }
    const double x = A.has_scalar ? A.scalar : rs ? double(int32_t(a)) : 0.0;
    const double y = B.has_scalar ? B.scalar : rt ? double(int32_t(b)) : 0.0;
    arith_write(rd_of(w), r, A.has_scalar || B.has_scalar, Sub ? x - y : x + y, result);
}

// ADDIU from a source whose shadow is dead, empty or holds one or both
// halves of its own value precise and nothing else (nearly every one: an
// address built by LUI and ADDIU, a counter, a 16.16 value), in one pass
// over it: the sum keeps the halves unless the low one carried or
// borrowed, and the scalar the source has or its shadow makes (scalar_of).
// Out of line: cpu_addiu takes the commonest sources itself.
[[gnu::noinline]] void addiu_any(uint32_t w, uint32_t result, uint32_t a, uint64_t known) {
    const uint32_t rs = rs_of(w), rt = rt_of(w), gen = g_pgxp.gen;
    const uint32_t k = uint32_t(int32_t(int16_t(w)));
    uint32_t fl = 0, xs = 0, ys = 0;
    bool has = false;
    double x = 0.0;
    if (!((known | 1) >> rs & 1)) {
        const PGXPValue& e = g_gpr[rs];
        const PGXPScalar& sc = g_gpr_s[rs];
        if (e.generation == gen) fl = e.flags;
        if (fl > (k_pgxp_x | k_pgxp_y) || (fl && e.value != a) || result != a + k) [[unlikely]]
            return cpu_arith_whole<0x09, 0>(w, result, a, 0, known);
        xs = fl & k_pgxp_x ? uint32_t(e.x16) : a << 16;
        ys = fl & k_pgxp_y ? uint32_t(e.y16) : a & 0xFFFF0000;
        if (sc.generation == gen && sc.value == a) {
            has = true;
            x = sc.scalar;
        } else if (fl == (k_pgxp_x | k_pgxp_y) && a + 0x8000 <= 0x17FFF && ys == (a & 0xFFFF0000)) {
            has = true;
            x = int32_t(xs) / 65536.0 + (a - 0x8000 <= 0x7FFF ? 65536.0 : 0.0);
        }
    }
    // The scalar first, the shadow after it: rt may be rs.
    if (has) g_gpr_s[rt] = {x + int32_t(k), result, gen};
    else g_gpr_s[rt].generation = 0;
    if (fl && lo16(a) + k <= 0xFFFF) put_shadow(g_gpr[rt], xs + (k << 16), ys, k_pgxp_x | k_pgxp_y, result, gen);
    else put_shadow(g_gpr[rt], 0, 0, 0, result, gen);
}

// ADDIU's commonest sources (psx_pgxp_addiu_whole) in one call; the rest
// in addiu_any, whose frame costs more than those tests.
[[gnu::always_inline]] inline void cpu_addiu(uint32_t w, uint32_t result, uint32_t a, uint64_t known) {
    if (!psx_pgxp_addiu_whole(w, result, a, known)) [[unlikely]]
        addiu_any(w, result, a, known);
}

template <bool Sub>
[[gnu::always_inline]] inline void cpu_addsub(uint32_t w, uint32_t result, uint32_t a, uint32_t b, uint64_t known) {
    const uint32_t rs = rs_of(w), rt = rt_of(w), gen = g_pgxp.gen;
    known |= 1;
    const PGXPValue &A = g_gpr[rs], &B = g_gpr[rt];
    const PGXPScalar &sa = g_gpr_s[rs], &sb = g_gpr_s[rt];
    const int ca = sum_half_src(A, sa, rs, a, known, gen), cb = sum_half_src(B, sb, rt, b, known, gen);
    if ((ca | cb) < 0 || result != (Sub ? a - b : a + b)) [[unlikely]]
        return addsub_any<Sub>(w, result, a, b, known);
    const uint32_t d = rd_of(w);
    // The scalar first, the shadow after it: d may be a source.
    if ((ca | cb) & (k_sum_live | k_sum_derived)) {
        const double x = sum_half_scalar(A, sa, rs, a, ca), y = sum_half_scalar(B, sb, rt, b, cb);
        g_gpr_s[d] = {Sub ? x - y : x + y, result, gen};  // d is no r0 (the word writes a register)
    } else {
        g_gpr_s[d].generation = 0;
    }
    const uint32_t low = Sub ? lo16(a) - lo16(b) : lo16(a) + lo16(b);
    if (((ca | cb) & (k_pgxp_x | k_pgxp_y)) && low <= 0xFFFF) {
        // The halves the sum takes, precise where the shadow has them (modulo 2^32, as the result keeps them).
        const uint32_t xa = ca & k_pgxp_x ? uint32_t(A.x16) : a << 16;
        const uint32_t ya = ca & k_pgxp_y ? uint32_t(A.y16) : a & 0xFFFF0000;
        const uint32_t xb = cb & k_pgxp_x ? uint32_t(B.x16) : b << 16;
        const uint32_t yb = cb & k_pgxp_y ? uint32_t(B.y16) : b & 0xFFFF0000;
        put_shadow(g_gpr[d], Sub ? xa - xb : xa + xb, Sub ? ya - yb : ya + yb, 3, result, gen);
    } else {
        put_shadow(g_gpr[d], 0, 0, 0, result, gen);
    }
}

// A shift by 16 (a 16-bit value's sign or zero extension, a half moved)
// moves the source's precise half to the other one, else marks the half it
// fills precise; a known source is live and empty. Out of line: the other
// shifts' form stays small.
template <uint32_t Fn> [[gnu::noinline]] void cpu_shift16(uint32_t w, uint32_t result, uint32_t a, uint64_t known) {
    const uint32_t rt = rt_of(w), d = rd_of(w), gen = g_pgxp.gen;
    const bool kn = (known | 1) >> rt & 1;
    const PGXPValue& t = g_gpr[rt];
    const bool live = rt != 0 && (kn || t.generation == gen);
    const uint32_t tf = kn ? 0u : t.flags, tv = kn ? a : t.value;
    const uint32_t tx = uint32_t(t.x16), ty = uint32_t(t.y16);
    double x = 0.0;
    const bool ok = Fn == 0x00 ? int64_t(int32_t(a)) * 65536 == int64_t(int32_t(result)) : Fn == 0x03 || int32_t(a) >= 0;
    const bool has = ok && !kn && scalar_of(t, g_gpr_s[rt], a, &x);
    uint32_t hx = 0, hy = 0, fl = 0;
    if (live) {
        if (Fn == 0x00) {
            if ((tf & k_pgxp_x) && !(tf & k_pgxp_unclamped) && lo16(a) == lo16(tv)) {
                hy = tx;
                fl = tf & k_pgxp_round_x ? 0x23 : 0x03;
            } else {
                fl = 0x01;
            }
        } else {
            if ((tf & k_pgxp_y) && !(tf & k_pgxp_unclamped) && hi16(a) == hi16(tv)) {
                hx = ty;
                fl = tf & k_pgxp_round_y ? 0x13 : 0x03;
            } else {
                fl = 0x02;
            }
            hy = result & 0xFFFF0000;
        }
    }
    // The scalar first, the shadow after it: d may be rt (its fields are read).
    if (has) g_gpr_s[d] = {pgxp_times_pow2(x, Fn == 0x00 ? 16 : -16), result, gen};
    else g_gpr_s[d].generation = 0;
    put_shadow(g_gpr[d], hx, hy, fl, result, gen);
}

// Any shift but one by 16 leaves the empty shadow: only the scalar is left to decide.
template <uint32_t Fn>
[[gnu::always_inline]] inline void cpu_shift(uint32_t w, uint32_t result, uint32_t a, uint32_t s, uint64_t known) {
    if (s == 16) [[unlikely]]
        return g_pgxp.cpu_mode ? cpu_shift16<Fn>(w, result, a, known) : cpu_arith_whole<0, Fn>(w, result, a, s, known);
    const uint32_t rt = rt_of(w);
    double x = 0.0;
    const bool ok = Fn == 0x00 ? int64_t(int32_t(a)) * (int64_t(1) << s) == int64_t(int32_t(result))
                               : Fn == 0x03 || int32_t(a) >= 0;
    const bool has = ok && !((known | 1) >> rt & 1) && scalar_of(g_gpr[rt], g_gpr_s[rt], a, &x);
    arith_write(rd_of(w), pgxp_invalid(result), has, has ? pgxp_times_pow2(x, Fn == 0x00 ? int(s) : -int(s)) : 0.0,
                result);
}
}  // namespace

template <uint32_t Op, uint32_t Fn>
void psx_pgxp_cpu_arith(uint32_t w, uint32_t result, uint32_t a, uint32_t b, uint64_t known) {
    if constexpr (Op == 0x09) cpu_addiu(w, result, a, known);
    else if constexpr (Fn == 0x21 || Fn == 0x23) cpu_addsub<Fn == 0x23>(w, result, a, b, known);
    else cpu_shift<Fn>(w, result, a, b & 31, known);
}
template void psx_pgxp_cpu_arith<0x09, 0>(uint32_t, uint32_t, uint32_t, uint32_t, uint64_t);
template void psx_pgxp_cpu_arith<0, 0x21>(uint32_t, uint32_t, uint32_t, uint32_t, uint64_t);
template void psx_pgxp_cpu_arith<0, 0x23>(uint32_t, uint32_t, uint32_t, uint32_t, uint64_t);
template void psx_pgxp_cpu_arith<0, 0x00>(uint32_t, uint32_t, uint32_t, uint32_t, uint64_t);
template void psx_pgxp_cpu_arith<0, 0x02>(uint32_t, uint32_t, uint32_t, uint32_t, uint64_t);
template void psx_pgxp_cpu_arith<0, 0x03>(uint32_t, uint32_t, uint32_t, uint32_t, uint64_t);

template <bool Sub>
int psx_pgxp_addsub_kinds(uint32_t d, uint32_t result, uint32_t rs, uint32_t rt, uint32_t a, uint32_t b, int ka,
                          int kb) {
    return psx_pgxp_addsub_kinds_at<Sub>(d, result, rs, rt, a, b, ka, kb);
}
template int psx_pgxp_addsub_kinds<false>(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int, int);
template int psx_pgxp_addsub_kinds<true>(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int, int);

template <uint32_t Fn> int psx_pgxp_shift_kinds(uint32_t d, uint32_t result, uint32_t rt, uint32_t b, uint32_t s) {
    // As cpu_shift: the shadow is the empty one, a scalar follows where the value's does.
    const bool ok = Fn == 0x00 ? int64_t(int32_t(b)) * (int64_t(1) << s) == int64_t(int32_t(result))
                               : Fn == 0x03 || int32_t(b) >= 0;
    double x = 0.0;
    if (!ok || !scalar_of(g_gpr[rt], g_gpr_s[rt], b, &x)) return 2;
    const double S = pgxp_times_pow2(x, Fn == 0x00 ? int(s) : -int(s)), iv = double(int32_t(result));
    arith_write(d, pgxp_invalid(result), true, S, result);
    return std::memcmp(&S, &iv, sizeof S) != 0;
}
template int psx_pgxp_shift_kinds<0x00>(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
template int psx_pgxp_shift_kinds<0x02>(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
template int psx_pgxp_shift_kinds<0x03>(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

void psx_pgxp_move(uint32_t d, uint32_t s, uint32_t v) {
    if (!g_pgxp_active) return;
    const PGXPValue& e = g_gpr[s];
    const PGXPScalar& sc = g_gpr_s[s];
    const uint32_t gen = g_pgxp.gen;
    if (!g_pgxp.cpu_mode) stale_scalar(d);
    else if (sc.generation == gen && sc.value == v) set_scalar(d, sc.scalar, v);
    else if (e.generation == gen && (e.flags & 3) == 3 && e.value == v && pgxp_is_16bit(v) &&
             uint32_t(e.y16) == (v & 0xFFFF0000)) [[unlikely]]
        set_scalar(d, e.x16 / 65536.0 + (v >= 0x8000 && v <= 0xFFFF ? 65536.0 : 0.0), v);
    else stale_scalar(d);
    // The copy keeps what its value still matches: all of it while the value stands.
    if (e.generation == gen && e.value == v) [[likely]]
        g_gpr[d] = e;
    else if (e.generation == gen)
        g_gpr[d] = pgxp_copy(e, v);
    else
        put_shadow(g_gpr[d], 0, 0, 0, v, gen);
}

extern "C" void psx_pgxp_regs_untracked(const uint32_t* regs, uint64_t mask) {
    if (!g_pgxp_active) return;
    mask &= 0xFFFFFFFEu;
    const uint32_t gen = g_pgxp.gen;
    while (mask) {
        const uint32_t r = uint32_t(__builtin_ctzll(mask));
        mask &= mask - 1;
        put_shadow(g_gpr[r], 0, 0, 0, regs[r], gen);
        g_gpr_s[r].generation = 0;  // r is never 0 here
    }
}

extern "C" void psx_pgxp_regs_halves(const uint32_t* regs, uint64_t mask) {
    if (!g_pgxp_active) return;
    mask &= 0xFFFFFFFEu;
    while (mask) {
        const uint32_t r = uint32_t(__builtin_ctzll(mask));
        mask &= mask - 1;
        const uint32_t v = regs[r];
        put_shadow(g_gpr[r], 0, 0, (lo16(v) == 0 ? k_pgxp_x : 0u) | (v <= 0xFFFF ? k_pgxp_y : 0u), v, g_pgxp.gen);
        g_gpr_s[r].generation = 0;
    }
}

extern "C" int psx_pgxp_reg_carries(uint32_t r, uint32_t v) {
    if (r == 0 || r >= 32) return 0;
    return psx_pgxp_reg_carries_inline(r, v);
}

namespace {
// CPU mode's scalar of a product or quotient in LO (out of line: PGXP mode
// leaves the hook before it).
[[gnu::noinline]] void muldiv_scalar(uint32_t w, uint32_t lo, uint32_t a, uint32_t b) {
    double A = 0.0, B = 0.0, S;
    const bool has_a = gpr_scalar(rs_of(w), a, &A);
    const bool has_b = gpr_scalar(rt_of(w), b, &B);
    if (psx_pgxp_muldiv_lo_scalar(w, lo, a, b, has_a, A, has_b, B, &S)) g_gpr_s[k_pgxp_lo] = {S, lo, g_pgxp.gen};
}
}  // namespace

extern "C" void psx_pgxp_muldiv(const uint32_t*, uint32_t w, uint32_t hi, uint32_t lo, uint32_t a, uint32_t b) {
    if (!g_pgxp_active) return;
    pgxp_put_empty(g_gpr[k_pgxp_hi], g_gpr_s[k_pgxp_hi], hi);
    pgxp_put_empty(g_gpr[k_pgxp_lo], g_gpr_s[k_pgxp_lo], lo);
    // The scalar needs one for rs (nearly never there): tested before the call.
    const uint32_t rs = rs_of(w);
    if (rs && !psx_pgxp_muldiv_quiet(rs, a)) muldiv_scalar(w, lo, a, b);
}
