// PGXP through the GTE: precise projection, the SXY FIFO shadow, MVMVA scalars,
// COP2 transfers, and the precise vertices the GPU asks for.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "runtime/core/cpu/gte_precision.h"
#include "runtime/patches/pgxp/pgxp_internal.h"

namespace Kelvane {
namespace {

// Keeps high-precision twins of GTE registers beside the integer ones, so a vertex can travel from
// projection through register moves and memory to the GPU with its fraction intact. Projection
// pushes a 16.16 position into slots 12 to 15, COP2 moves and stores carry it along, and
// precise_vertex finds it again by address. A twin counts only while it is live and its recorded
// word matches the real one; readers otherwise fall back to integers. Flags set after a push
// belong to the newest entry, so projection details must follow pgxp_gte_push_sxy.
constexpr uint32_t k_sxy0 = 12, k_sxy1 = 13, k_sxy2 = 14, k_sxyp = 15;
// A COP2 transfer's opcode and rs fields, rs 0.
constexpr uint32_t k_cop2_move = 0x12u << 5;
constexpr uint32_t k_miss_cap = 8192;

// The sequence counter never wraps to the capacity; only the index does, so entry 8192 overwrites
// entry 0 and a reader can tell from the count how many were lost.
PgxpMissRingEntry s_miss_ring[k_miss_cap];
uint64_t s_miss_seq;

constexpr uint32_t k_tri_cap = 0x10000;
PgxpTriDetail* s_tri_ring;
uint64_t s_tri_seq;

// Reasons passed by pgxp_load_precise_word: 1 for no live shadow, 2 for a different word, 3 for a
// missing coordinate, 4 for no depth. The entry may be null, in which case its value and flags are
// logged as zero.
void note_miss(uint32_t address, uint32_t packet, const PGXPValue* e, uint8_t live, uint8_t reason) {
    PgxpMissRingEntry& m = s_miss_ring[s_miss_seq % k_miss_cap];
    m = {s_miss_seq, address, packet, e ? e->value : 0u, uint8_t(e ? e->flags : 0), live, reason, 0};
    ++s_miss_seq;
}

// True when the coordinate sits inside the signed 11-bit range and bits 11 and 12 of the half
// repeat its sign. For -3, half 0xFFFD passes but 0x07FD fails, because its upper bits are clear.
inline bool narrow11(int32_t g, uint32_t half) {
    const uint32_t top = (half >> 11) & 3;
    return g >= -1023 && g <= 1022 && top == (g < 0 ? 3u : 0u);
}

// 0 accept, 1 truncation reject, 2 tolerance reject.
int accept(int32_t x16, int32_t y16, int32_t x, int32_t y, uint32_t value, uint16_t flags) {
    // Widened to 64 bits first, since the difference of two 16.16 values can exceed 32 bits.
    const int64_t dx = int64_t(x16) - int64_t(x) * 65536, dy = int64_t(y16) - int64_t(y) * 65536;
    // An unclamped vertex may legitimately lie far from its clamped integer, so the window test is
    // skipped while projection is preserved. The tolerance test below still applies to it.
    if (!((flags & k_pgxp_unclamped) && g_pgxp.preserve_projection)) {
        const struct {
            int64_t p, d;
            int32_t i;
            uint32_t half;
            bool round;
        } axes[2] = {{x16, dx, x, value & 0xFFFF, (flags & k_pgxp_round_x) != 0},
                     {y16, dy, y, value >> 16, (flags & k_pgxp_round_y) != 0}};
        for (const auto& a : axes) {
            if (a.round) {
                // A rounded coordinate may lie less than one pixel below or less than two above
                // its integer.
                if (a.d < -0xFFFF || a.d > 0x1FFFF) return 1;
            } else if (!g_pgxp.preserve_projection || !narrow11(a.i, a.half)) {
                // Without rounding, the integer must be the floor of the precise value: 10.75 is
                // 0xAC000, and shifting right by 16 gives 10.
                if ((a.p >> 16) != a.i) return 1;
            } else if (a.d < -0x3FFFF || a.d > 0x4FFFF) {
                return 1;
            }
        }
    }
    // A negative tolerance turns the distance test off; zero would still demand an exact match on
    // unrounded axes.
    if (g_pgxp.tolerance < 0) return 0;
    const bool rounds[2] = {(flags & k_pgxp_round_x) != 0, (flags & k_pgxp_round_y) != 0};
    const int64_t ds[2] = {dx, dy};
    for (int i = 0; i < 2; ++i) {
        const float e = float(ds[i]) / 65536.0f;
        float err = std::fabs(e);
        // A rounded axis has no error anywhere from 0 to 1 pixel above the integer. Beyond that
        // only the excess counts, so 1.25 gives 0.25 and -0.5 gives 0.5.
        if (rounds[i]) err = e < 0 ? -e : e > 1 ? e - 1 : 0;
        if (err > g_pgxp.tolerance) return 2;
    }
    return 0;
}

// Slots 14 and 15 both stand for the newest entry, so a write to one is copied to the other. The
// older slots are not shifted here.
void fifo_mirror(uint32_t reg) {
    if (reg == k_sxyp) g_gte[k_sxy2] = g_gte[k_sxyp];
    if (reg == k_sxy2) g_gte[k_sxyp] = g_gte[k_sxy2];
}

// Tests for a sign-extended 16-bit value: 0xFFFF8000 passes, 0x0000FFFF does not.
inline bool is_s16(uint32_t v) { return v == uint32_t(int32_t(int16_t(v))); }

// Rebases a precise half to the 11-bit coordinate the GPU decodes from the same half.
int32_t rebase(int32_t p, int32_t c, uint32_t half) {
    const int32_t c11 = int32_t(half << 21) >> 21, c16 = int16_t(half);
    const uint32_t top = (half >> 11) & 0x1F;
    const bool top_copies_sign = top == ((half & 0x8000) ? 0x1Fu : 0u);
    // Half 0x0C05 reads as 3077 in 16 bits but -1019 in 11, so a precise 3077.5 moves by -4096
    // pixels to -1018.5. The unsigned multiply wraps modulo 2^32, which makes the unsigned half
    // give the right shift for negative coordinates too. Where the upper bits only copy the sign,
    // the value stays as it is and accept judges it.
    if (c == c11 && c != c16 && !top_copies_sign) return int32_t(uint32_t(p) + uint32_t(c - int32_t(half)) * 65536u);
    return p;
}

// Returns 2 for a position from the address shadow, 1 for one found by the fallback lookup, and 0
// for the integer position scaled to 16.16. Outputs may be null, and with count false the
// statistics here stay untouched.
int precise_vertex(uint32_t addr, uint32_t word, int32_t x, int32_t y, int32_t* ox, int32_t* oy, uint16_t* oz,
                   bool count) {
    PgxpStats& st = g_pgxp_stats;
    if (count) ++st.lookups;
    int32_t px = 0, py = 0;
    uint16_t z = 0, flags = 0;
    int source = 0;
    // Address 0xFFFFFFFF means the vertex has no memory source, so only the fallback can serve it.
    if (addr != 0xFFFFFFFFu && g_pgxp.enabled) {
        const PGXPValue* e = pgxp_ptr(addr);
        if (e && pgxp_live(*e) && (e->flags & 3)) {
            // An entry with just one precise coordinate is counted as a mismatch as well, because
            // both are needed for a position.
            if ((e->flags & 3) == 3 && e->value == word) {
                px = e->x16;
                py = e->y16;
                z = (e->flags & k_pgxp_z) ? e->z : 0;
                flags = e->flags;
                source = 2;
            } else if (count) {
                ++st.value_mismatch;
            }
        }
    }
    if (!source) {
        const bool found = g_pgxp.position_fallback &&
                           (count ? gte_geometry_correction_lookup(word, &px, &py)
                                  : gte_geometry_correction_lookup_probe(word, &px, &py));
        if (!found) {
            if (count) ++st.native;
            if (ox) *ox = x * 65536;
            if (oy) *oy = y * 65536;
            if (oz) *oz = 0;
            return 0;
        }
        z = 0;
        source = 1;
    }
    // Must come before accept, which compares against the coordinate the GPU decoded rather than
    // the raw 16-bit half.
    px = rebase(px, x, word & 0xFFFF);
    py = rebase(py, y, word >> 16);
    const int a = accept(px, py, x, y, word, flags);
    if (a == 0) {
        if (count) {
            ++(source == 2 ? st.dataflow_hit : st.fallback_hit);
            if (z) ++st.w_valid;
        }
        if (ox) *ox = px;
        if (oy) *oy = py;
        if (oz) *oz = z;
        return source;
    }
    if (count) {
        ++(a == 1 ? st.trunc_reject : st.tolerance_reject);
        ++st.native;
        if (a == 2 && z) ++st.depth_only;
    }
    if (ox) *ox = x * 65536;
    if (oy) *oy = y * 65536;
    // A tolerance reject discards the position but keeps the depth, so a return of 0 can still
    // come with a nonzero z. A window reject means the shadow does not describe this vertex, and
    // its depth goes too.
    if (oz) *oz = a == 2 ? z : 0;
    return 0;
}

// Fetches one 16-bit element from a packed register, x being the low half and y the high one. The
// recorded half must equal the element in use and the precise value must round or truncate to it;
// otherwise out is left unwritten and the caller uses the integer.
bool precise_half(const PGXPValue& s, int high, int32_t element, double* out) {
    const uint16_t fl = high ? k_pgxp_y : k_pgxp_x, rf = high ? k_pgxp_round_y : k_pgxp_round_x;
    if (!pgxp_live(s) || !(s.flags & fl) || int16_t(high ? s.value >> 16 : s.value) != element) return false;
    const double p = (high ? s.y16 : s.x16) / 65536.0;
    if (s.flags & rf) {
        if (!(p > element - 1.0 && p < element + 2.0)) return false;
    } else if (std::floor(p) != double(element)) {
        return false;
    }
    *out = p;
    return true;
}

}  // namespace
}  // namespace Kelvane

using namespace Kelvane;

extern "C" void pgxp_gte_reg_written(uint32_t reg, uint32_t v) {
    if (g_pgxp.suppress || reg > 31) return;
    // A write to 15 pushes the FIFO. The shift runs from oldest to newest, since writing slot 14
    // first would lose the entry that belongs in 13.
    if (reg == k_sxyp) {
        g_gte[k_sxy0] = g_gte[k_sxy1];
        g_gte[k_sxy1] = g_gte[k_sxy2];
        g_gte[k_sxy2] = pgxp_invalid(v);
        g_gte[k_sxyp] = g_gte[k_sxy2];
        return;
    }
    g_gte[reg] = pgxp_invalid(v);
    if (reg == k_sxy2) g_gte[k_sxyp] = g_gte[k_sxy2];
}

extern "C" void pgxp_gte_op_end(uint32_t cmd) {
    // Generation 0 marks a scalar dead. Register 24 loses its scalar after every command, while
    // commands 6, 18, 45 and 46 leave the other scalars standing.
    g_gte_s[24].generation = 0;
    cmd &= 63;
    if (cmd == 6 || cmd == 18 || cmd == 45 || cmd == 46) return;
    for (uint32_t r : {8u, 9u, 10u, 11u, 25u, 26u, 27u}) g_gte_s[r].generation = 0;
}

extern "C" int pgxp_project_precise(int64_t mx, int64_t my, int64_t mz, int32_t shift, int32_t ir1, int32_t ir2,
                                    int32_t sz, uint32_t h, int32_t ofx, int32_t ofy, int64_t num, int64_t den,
                                    int32_t* out_x16, int32_t* out_y16) {
    // Depth carries 12 fraction bits, so this demands a whole depth of at least 1 and keeps the
    // later division away from zero.
    if (shift != 12 || den <= 0 || mz <= 4095) return 0;
    // Exact means that neither coordinate was clamped on its way into IR and that the depth fits
    // 16 bits.
    const bool exact = ir1 == (mx >> 12) && ir2 == (my >> 12) && mz < 0x10000000;
    if (exact) {
        if (sz != (mz >> 12)) return 0;
    } else {
        // Clamped input is usable only with projection preserved, and only when clamping these
        // wide values reproduces the IR and SZ results given. That ties the wide values to the
        // same vertex.
        const int64_t lim = int64_t(1) << 43;
        auto clamp16 = [](int64_t v) { return v < -0x8000 ? -0x8000 : v > 0x7FFF ? 0x7FFF : v; };
        if (!g_pgxp.preserve_projection) return 0;
        if (mx < -lim || mx >= lim || my < -lim || my >= lim || mz < -lim || mz >= lim) return 0;
        if (ir1 != clamp16(mx >> 12) || ir2 != clamp16(my >> 12)) return 0;
        if (sz != (mz >= 0xFFFF000 ? 0xFFFF : (mz >> 12))) return 0;
    }
    // The GTE divide overflows once H reaches twice the depth: with h 200, depth 100 is refused
    // and 101 passes.
    if (int64_t(h) >= 2 * (mz >> 12)) return 0;
    // Both mx and mz have 12 fraction bits, which cancel, leaving a 16.16 result. With mx 4096, mz
    // 409600 and h 150, v is 24 and the product 98304, or 1.5 pixels before the offset.
    const double v = double(h) * 65536.0 / double(mz);
    auto lim = [](double d) {
        d = std::floor(d);
        // Limits the result to about 4096 pixels either way, because converting an out-of-range
        // double to int32_t is undefined.
        return int32_t(d < -268435456.0 ? -268435456.0 : d > 268435455.0 ? 268435455.0 : d);
    };
    if (out_x16) *out_x16 = lim(double(mx) * v * double(num) / double(den) + ofx);
    if (out_y16) *out_y16 = lim(double(my) * v + ofy);
    return exact ? 1 : 2;
}

// Applies the window rules of accept for unrounded axes, without the tolerance or the unclamped
// exemption. Both axes must pass, and the outcome is counted either way.
extern "C" int pgxp_ppp_accept(int32_t x16, int32_t y16, uint32_t sxy) {
    const int32_t p[2] = {x16, y16};
    const uint32_t halves[2] = {sxy & 0xFFFF, sxy >> 16};
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        const int32_t g = int16_t(halves[i]);
        if (!g_pgxp.preserve_projection || !narrow11(g, halves[i])) {
            ok = ok && (p[i] >> 16) == g;
        } else {
            const int64_t d = int64_t(p[i]) - int64_t(g) * 65536;
            ok = ok && d >= -0x3FFFF && d <= 0x4FFFF;
        }
    }
    ++(ok ? g_pgxp_stats.ppp_produced : g_pgxp_stats.ppp_window_fallback);
    return ok;
}

extern "C" void pgxp_gte_push_sxy(int32_t x16, int32_t y16, uint16_t z, uint32_t sxy) {
    if (!g_pgxp_active) return;
    ++g_pgxp_stats.produced;
    g_gte[k_sxy0] = g_gte[k_sxy1];
    g_gte[k_sxy1] = g_gte[k_sxy2];
    PGXPValue& s = g_gte[k_sxy2];
    s.x16 = x16;
    s.y16 = y16;
    s.z = z;
    // Assigning the flags outright drops the unclamped and projection marks left by the previous
    // entry. The old projection array stays in place but is no longer flagged as valid.
    s.flags = z ? 0x07 : 0x03;
    s.value = sxy;
    s.generation = g_pgxp.gen;
    g_gte[k_sxyp] = s;
}

extern "C" void pgxp_gte_mark_unclamped(uint32_t depth) {
    if (!g_pgxp_active) return;
    g_gte[k_sxy2].flags |= k_pgxp_unclamped;
    // The depth shares projection[2] with pgxp_gte_set_projection, so whichever call comes later
    // decides its value. The mirror to slot 15 has to follow both changes.
    g_gte[k_sxy2].projection[2] = float(depth);
    g_gte[k_sxyp] = g_gte[k_sxy2];
}

extern "C" void pgxp_gte_set_projection(const float* p) {
    if (!g_pgxp_active || !g_pgxp.projection_tracking || !p) return;
    memcpy(g_gte[k_sxy2].projection, p, sizeof g_gte[k_sxy2].projection);
    g_gte[k_sxy2].flags |= k_pgxp_proj;
    g_gte[k_sxyp] = g_gte[k_sxy2];
}

// Slots 0 to 3 map to registers 12 to 15. With check zero the recorded word is not compared, so
// the result may belong to an older value.
extern "C" int pgxp_get_gte_sxy_checked(uint32_t slot, uint32_t value, int32_t check, int32_t* x16, int32_t* y16) {
    if (slot > 3) return 0;
    const PGXPValue& s = g_gte[12 + slot];
    if (!pgxp_live(s) || (s.flags & 3) != 3 || (check && s.value != value)) return 0;
    if (x16) *x16 = s.x16;
    if (y16) *y16 = s.y16;
    return 1;
}

extern "C" int pgxp_get_gte_sxy(uint32_t slot, int32_t* x16, int32_t* y16) {
    return pgxp_get_gte_sxy_checked(slot, 0, 0, x16, y16);
}

extern "C" int pgxp_get_gte_projection(uint32_t slot, uint32_t value, float* out) {
    if (!g_pgxp.enabled || !g_pgxp.projection_tracking || slot > 3 || !out) return 0;
    const PGXPValue& s = g_gte[12 + slot];
    if (!pgxp_live(s) || s.value != value || (s.flags & 0x0B) != 0x0B) return 0;
    memcpy(out, s.projection, sizeof s.projection);
    return 1;
}

extern "C" int pgxp_gte_nclip_precise(const uint32_t* sxy, int64_t* out) {
    if (!g_pgxp_active || !sxy) return 0;
    int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        const PGXPValue& s = g_gte[12 + i];
        if (!pgxp_live(s) || (s.flags & 3) != 3 || s.value != sxy[i]) return 0;
        // Uses the same acceptance as drawn vertices, here against the full 16-bit coordinates.
        // One refused vertex refuses the whole triangle, since mixing precise and integer corners
        // could flip the sign.
        if (accept(s.x16, s.y16, int16_t(sxy[i]), int16_t(sxy[i] >> 16), sxy[i], s.flags) != 0) return 0;
        x[i] = s.x16;
        y[i] = s.y16;
    }
    // Two 16.16 factors give an area scaled by 2^32: corners (0,0), (1,0), (0,1) yield 4294967296.
    if (out) *out = (y[2] - y[0]) * (x[1] - x[0]) + (x[0] - x[2]) * (y[1] - y[0]);
    ++g_pgxp_stats.nclip_precise;
    return 1;
}

extern "C" void pgxp_note_nclip(int disagree, int corrected) {
    if (disagree) ++g_pgxp_stats.nclip_disagree;
    if (disagree && corrected) ++g_pgxp_stats.nclip_corrected;
}

namespace Kelvane {
// Every COP2 transfer, load and store, whatever the shadows hold. Not local: it
// keeps the hook's own arguments, so the hook reaches it by a jump.
[[gnu::noinline]] void pgxp_cop2_whole(const uint32_t* regs, uint32_t w, uint32_t v, uint32_t addr) {
    (void)regs;
    const uint32_t rt = (w >> 16) & 31, rd = (w >> 11) & 31, op = w >> 26;
    auto scalar_from = [&](const PGXPScalar& src, uint32_t dst) {
        if (g_pgxp.cpu_mode && pgxp_scalar_live(src, v))
            g_gpr_s[dst] = src;
        else
            g_gpr_s[dst].generation = 0;
    };
    if (op == 0x12) {
        switch ((w >> 21) & 31) {
            case 0:  // MFC2
                // CPU register 0 is hardwired to zero, so it must not gain a shadow.
                if (!rt) return;
                g_gpr[rt] = pgxp_copy_in_place(g_gte[rd], v);
                scalar_from(g_gte_s[rd], rt);
                return;
            case 2:  // CFC2
                if (!rt) return;
                g_gpr[rt] = g_pgxp.cpu_mode ? pgxp_copy_in_place(g_gtc[rd], v) : pgxp_invalid(v);
                scalar_from(g_gtc_s[rd], rt);
                return;
            case 4:  // MTC2
                g_gte[rd] = rt ? pgxp_copy(g_gpr[rt], v) : pgxp_invalid(v);
                g_gte_s[rd].generation = 0;
                // Registers 8 to 11 hold 16-bit values, so a scalar may follow only when the moved
                // word survives that narrowing unchanged.
                if (g_pgxp.cpu_mode && rd >= 8 && rd <= 11 && rt && is_s16(v) && pgxp_scalar_live(g_gpr_s[rt], v))
                    g_gte_s[rd] = g_gpr_s[rt];
                fifo_mirror(rd);
                return;
            case 6:  // CTC2
                if (g_pgxp.cpu_mode && rt) {
                    g_gtc[rd] = pgxp_copy(g_gpr[rt], v);
                    if (pgxp_scalar_live(g_gpr_s[rt], v))
                        g_gtc_s[rd] = g_gpr_s[rt];
                    else
                        g_gtc_s[rd].generation = 0;
                } else {
                    g_gtc[rd] = pgxp_invalid(v);
                    g_gtc_s[rd].generation = 0;
                }
                return;
            default: return;
        }
    }
    if (op == 0x32) {  // LWC2
        PGXPValue* e = pgxp_ptr_w(addr);
        g_gte[rt] = e ? pgxp_copy_in_place(*e, v) : pgxp_invalid(v);
        g_gte_s[rt].generation = 0;
        fifo_mirror(rt);
        return;
    }
    if (op == 0x3A) {  // SWC2
        PGXPValue* e = pgxp_ptr_w(addr);
        if (!e) return;
        // Read before the copy so the ring records the source's state as the store found it.
        const bool src_live = pgxp_live(g_gte[rt]);
        *e = pgxp_copy_in_place(g_gte[rt], v);
        pgxp_store_ring_append(addr, v, 58, uint8_t(rt), src_live, g_gte[rt].flags, e->flags, e->x16, e->y16);
    }
}

}  // namespace Kelvane

// The transfers a frame makes most, from a shadow made for the value moved (or, for
// MFC2, a dead one); anything else takes pgxp_cop2_whole, which validates the copy.
extern "C" void psx_pgxp_cop2(const uint32_t* regs, uint32_t w, uint32_t v, uint32_t addr) {
    (void)regs;
    if (!g_pgxp_active) return;
    // Joins the opcode and rs field, so one compare identifies a transfer. Loads and stores match
    // none of the cases and reach pgxp_cop2_whole at the end.
    const uint32_t sel = w >> 21;
    if (sel == (k_cop2_move | 6)) {  // CTC2
        const uint32_t rt = (w >> 16) & 31, rd = (w >> 11) & 31;
        if (!g_pgxp.cpu_mode || !rt) {
            g_gtc[rd] = pgxp_invalid(v);
            g_gtc_s[rd].generation = 0;
            return;
        }
        if (!psx_pgxp_ctc2_copy(rt, rd, v)) [[unlikely]]
            return pgxp_cop2_whole(regs, w, v, addr);
        return;
    }
    if (sel == (k_cop2_move | 0)) {  // MFC2
        const uint32_t rt = (w >> 16) & 31, rd = (w >> 11) & 31;
        if (!rt) return;
        // Most sources are dead: RTPS writes no shadow for MAC1..3 or SZ3.
        const PGXPValue& src = g_gte[rd];
        if (pgxp_live(src) && src.value != v) [[unlikely]]
            return pgxp_cop2_whole(regs, w, v, addr);
        // A dead source still leaves the destination tagged with the moved word, replacing
        // whatever shadow the CPU register had.
        g_gpr[rt] = pgxp_live(src) ? src : pgxp_invalid(v);
        if (g_pgxp.cpu_mode && pgxp_scalar_live(g_gte_s[rd], v))
            g_gpr_s[rt] = g_gte_s[rd];
        else
            g_gpr_s[rt].generation = 0;
        return;
    }
    if (sel == (k_cop2_move | 4)) {  // MTC2
        const uint32_t rt = (w >> 16) & 31, rd = (w >> 11) & 31;
        const PGXPValue& src = g_gpr[rt];
        // Setting the low bit catches both 14 and 15, which need the mirroring that
        // pgxp_cop2_whole does.
        if (!rt || !pgxp_live(src) || src.value != v || (rd | 1) == k_sxyp) [[unlikely]]
            return pgxp_cop2_whole(regs, w, v, addr);
        g_gte[rd] = src;
        // IR1..3 keep a scalar only for the 16-bit values they hold whole.
        if (rd - 8 <= 3 && g_pgxp.cpu_mode && is_s16(v) && pgxp_scalar_live(g_gpr_s[rt], v))
            g_gte_s[rd] = g_gpr_s[rt];
        else
            g_gte_s[rd].generation = 0;
        return;
    }
    pgxp_cop2_whole(regs, w, v, addr);
}

extern "C" void pgxp_store_gte_reg(uint32_t address, uint32_t reg) {
    if (!g_pgxp_active) return;
    const PGXPValue& s = g_gte[reg & 31];
    // With a dead source the memory shadow is left alone; readers compare its recorded word before
    // using it.
    if (!pgxp_live(s) || !pgxp_ptr(address)) return;
    ++g_pgxp_stats.swc2_stores;
    *pgxp_ptr_w(address) = s;
}

extern "C" int pgxp_load_precise_word(uint32_t addr, uint32_t value, int32_t* x, int32_t* y, uint16_t* z) {
    if (!g_pgxp.enabled) return 0;
    PgxpStats& st = g_pgxp_stats;
    ++st.word_lookups;
    const PGXPValue* e = pgxp_ptr(addr);
    if (!e || !pgxp_live(*e)) {
        ++st.word_untracked;
        note_miss(addr, value, e, 0, 1);
        return 0;
    }
    if (e->value != value) {
        ++st.word_mismatch;
        note_miss(addr, value, e, 1, 2);
        return 0;
    }
    if ((e->flags & 3) != 3) {
        ++st.word_partial;
        note_miss(addr, value, e, 1, 3);
        return 0;
    }
    // Written before the depth test, so a return of 0 for missing depth still hands back a valid
    // position with z set to 0.
    if (x) *x = e->x16;
    if (y) *y = e->y16;
    const uint16_t d = (e->flags & k_pgxp_z) ? e->z : 0;
    if (z) *z = d;
    if (d) {
        ++st.word_hit;
        return 1;
    }
    ++st.word_no_z;
    note_miss(addr, value, e, 1, 4);
    return 0;
}

extern "C" int pgxp_get_precise_vertex(uint32_t addr, uint32_t word, int32_t x, int32_t y, int32_t* ox, int32_t* oy,
                                       uint16_t* oz) {
    return precise_vertex(addr, word, x, y, ox, oy, oz, true);
}

// The caller has only the address: the word is the one the shadow records.
extern "C" int pgxp_probe_precise_vertex(uint32_t addr) {
    const PGXPValue* e = addr != 0xFFFFFFFFu && g_pgxp.enabled ? pgxp_ptr(addr) : nullptr;
    if (!e || !pgxp_live(*e) || (e->flags & 3) != 3) return 0;
    const uint32_t w = e->value;
    // Decodes the coordinates as signed 11-bit fields: word 0x000A07FD gives x -3 and y 10. Null
    // outputs and count false make this a pure query.
    return precise_vertex(addr, w, int32_t(w << 21) >> 21, int32_t(w << 5) >> 21, nullptr, nullptr, nullptr, false);
}

extern "C" int32_t pgxp_get_unclamped_depth(uint32_t addr, uint32_t value) {
    if (!g_pgxp_active || !g_pgxp.preserve_projection) return 0;
    const PGXPValue* e = pgxp_ptr(addr);
    if (!e || !pgxp_live(*e) || e->value != value || (e->flags & 0x44) != 0x44) return 0;
    return int32_t(e->projection[2]);
}

extern "C" int pgxp_load_projection(uint32_t addr, uint32_t value, float* out) {
    if (!g_pgxp.enabled || !g_pgxp.projection_tracking || !out) return 0;
    const PGXPValue* e = pgxp_ptr(addr);
    if (!e || !pgxp_live(*e) || e->value != value || (e->flags & 0x0B) != 0x0B) return 0;
    memcpy(out, e->projection, sizeof e->projection);
    return 1;
}

extern "C" int pgxp_store_flagged_gte_sxy(uint32_t addr, uint32_t reg, uint32_t rv, uint32_t sv) {
    // The register and stored words may differ only outside the low 11 bits of each half, which
    // are the bits that set the drawn position.
    if (!g_pgxp_active || reg < 12 || reg > 15 || (addr & 3) || ((rv ^ sv) & 0x07FF07FF)) return 0;
    const PGXPValue& s = g_gte[reg];
    if (!pgxp_live(s) || s.value != rv || !s.z || (s.flags & 0x07) != 0x07 || !pgxp_ptr(addr)) return 0;
    // Moves the precise value by the same whole pixels as its half, so the fraction survives:
    // 0x0005 stored as 0x0805 adds 2048. A result outside 32 bits is refused before memory is
    // touched.
    const int64_t nx = int64_t(s.x16) + (int64_t(int16_t(sv)) - int16_t(rv)) * 65536;
    const int64_t ny = int64_t(s.y16) + (int64_t(sv >> 16) - int64_t(rv >> 16)) * 65536;
    if (nx != int32_t(nx) || ny != int32_t(ny)) return 0;
    PGXPValue* e = pgxp_ptr_w(addr);
    *e = s;
    e->value = sv;
    e->x16 = int32_t(nx);
    e->y16 = int32_t(ny);
    return 1;
}

extern "C" void pgxp_test_seed_gte_sxy(uint32_t slot, uint32_t value, int32_t x16, int32_t y16, uint16_t z,
                                       int32_t live) {
    if (slot > 3) return;
    // Writes just the one slot; seeding slot 2 does not update its mirror in slot 3.
    PGXPValue& s = g_gte[12 + slot];
    s.x16 = x16;
    s.y16 = y16;
    s.z = z;
    s.flags = z ? 0x07 : 0x03;
    s.value = value;
    s.generation = live ? g_pgxp.gen : 0;
}

extern "C" int pgxp_test_get_gte_sxy(uint32_t slot, uint32_t* value, int32_t* x16, int32_t* y16, uint16_t* z,
                                     int32_t* valid) {
    if (slot > 3) return 0;
    const PGXPValue& s = g_gte[12 + slot];
    if (value) *value = s.value;
    if (x16) *x16 = s.x16;
    if (y16) *y16 = s.y16;
    if (z) *z = s.z;
    if (valid) *valid = pgxp_live(s) && (s.flags & 3);
    return 1;
}

extern "C" void pgxp_gte_power_on(void) {
    memset(s_miss_ring, 0, sizeof s_miss_ring);
    s_miss_seq = 0;
    // The triangle ring keeps its allocation and is only cleared; it may not exist yet.
    if (s_tri_ring) memset(s_tri_ring, 0, sizeof(PgxpTriDetail) * k_tri_cap);
    s_tri_seq = 0;
}

extern "C" void pgxp_note_triangle_detail(const PgxpTriDetail* rec) {
    if (!rec) return;
    if (!s_tri_ring) {
        // About 6 MiB: only runs that draw with geometry correction pay for it.
        s_tri_ring = static_cast<PgxpTriDetail*>(calloc(k_tri_cap, sizeof(PgxpTriDetail)));
        // A failed allocation drops this record without advancing the sequence, and the next call
        // tries again.
        if (!s_tri_ring) return;
    }
    PgxpTriDetail& d = s_tri_ring[s_tri_seq % k_tri_cap];
    d = *rec;
    // Sequence and pass are filled in here, overriding whatever the record brought.
    d.sequence = s_tri_seq;
    d.pass = pgxp_checkpoint_open() ? 1 : 0;
    ++s_tri_seq;
}

// The ring pointer is null until a first triangle is noted. The return value counts all records
// since power-on, so the newest is at (count - 1) modulo the capacity.
extern "C" uint64_t pgxp_tri_ring(const PgxpTriDetail** ring, uint32_t* capacity) {
    if (ring) *ring = s_tri_ring;
    if (capacity) *capacity = k_tri_cap;
    return s_tri_seq;
}

extern "C" uint64_t pgxp_word_miss_ring(const PgxpMissRingEntry** ring, uint32_t* capacity) {
    if (ring) *ring = s_miss_ring;
    if (capacity) *capacity = k_miss_cap;
    return s_miss_seq;
}

extern "C" void pgxp_note_triangle(int n) {
    ++(n >= 3 ? g_pgxp_stats.tri_precise : n >= 1 ? g_pgxp_stats.tri_mixed : g_pgxp_stats.tri_native);
}

extern "C" void pgxp_note_rect_bypass(int all) { ++(all ? g_pgxp_stats.rect_bypass : g_pgxp_stats.rect_partial); }

// Repeats the matrix product in doubles beside the integer one and attaches the result to MAC and
// IR as scalars. Inputs with no precise form take their integer value, and a row gets a scalar
// only if its integer sum reproduces the MAC given.
extern "C" void pgxp_gte_mvmva(const PgxpMvmvaOp* op) {
    if (!g_pgxp_active || !op) return;
    auto clear_outputs = [&] {
        for (int r = 0; r < 3; ++r) {
            g_gte[25 + r] = pgxp_invalid(uint32_t(op->mac[r]));
            g_gte[9 + r] = pgxp_invalid(uint32_t(int32_t(op->ir[r])));
            g_gte_s[25 + r].generation = 0;
            g_gte_s[9 + r].generation = 0;
        }
    };
    if (!g_pgxp.cpu_mode || op->matrix == 3 || op->translation == 2) return clear_outputs();
    bool any = false;
    double m[9], v[3], t[3];
    const int base = op->matrix * 8;
    for (int i = 0; i < 9; ++i) {
        // Nine elements are packed two to a word: element 3 is the high half of word 1, and
        // element 8 the low half of word 4.
        const bool p = precise_half(g_gtc[base + i / 2], i & 1, op->m[i], &m[i]);
        if (!p) m[i] = op->m[i];
        any = any || p;
    }
    for (int k = 0; k < 3; ++k) {
        bool p = false;
        if (op->vector < 3) {
            p = precise_half(g_gte[op->vector * 2 + (k / 2)], k & 1, op->v[k], &v[k]);
        } else {
            // Vector 3 comes from IR, where a full scalar is preferred over the packed half
            // because it holds more of the fraction.
            const PGXPScalar& sc = g_gte_s[9 + k];
            p = pgxp_scalar_live(sc, uint32_t(int32_t(op->v[k])));
            if (p)
                v[k] = sc.scalar;
            else
                p = precise_half(g_gte[9 + k], 0, op->v[k], &v[k]);
        }
        if (!p) v[k] = op->v[k];
        any = any || p;
    }
    for (int r = 0; r < 3; ++r) {
        t[r] = double(op->t[r]);
        if (op->translation > 1) continue;
        const PGXPScalar& sc = g_gtc_s[(op->translation ? 13 : 5) + r];
        // The translation arrives scaled by 4096, so it is shifted back to match the register
        // word, and the scalar is scaled up to join the sum.
        if (pgxp_scalar_live(sc, uint32_t(op->t[r] >> 12))) {
            t[r] = sc.scalar * 4096.0;
            any = true;
        }
    }
    // Must wait until the inputs are read: with vector 3 the source registers 9 to 11 are also
    // outputs, and clearing them earlier would destroy their scalars.
    clear_outputs();
    if (!any) return;
    // Positive and negative overflow bits for each MAC row; an overflowed row has no scalar that
    // would match its wrapped result.
    static const uint32_t k_mac_over[3] = {0x40000000u | 0x08000000u, 0x20000000u | 0x04000000u,
                                           0x10000000u | 0x02000000u};
    static const uint32_t k_ir_sat[3] = {0x01000000u, 0x00800000u, 0x00400000u};
    for (int r = 0; r < 3; ++r) {
        if (op->flag & k_mac_over[r]) continue;
        int64_t isum = op->t[r];
        double psum = t[r];
        for (int c = 0; c < 3; ++c) {
            isum += int64_t(op->m[r * 3 + c]) * op->v[c];
            psum += m[r * 3 + c] * v[c];
        }
        // With one element 4096.5 in place of 4096, times 100 and shift 12, the integer sum gives
        // 100 and the precise one about 100.012. A mismatch here means the operands do not explain
        // the result, so the row stays without a scalar.
        if ((isum >> op->shift) != op->mac[r]) continue;
        const double mac = psum / (op->shift ? 4096.0 : 1.0);
        g_gte_s[25 + r] = {mac, uint32_t(op->mac[r]), g_pgxp.gen};
        // IR takes the scalar only when it was not saturated and equals MAC; a clamped IR no
        // longer represents the precise sum.
        if (!(op->flag & k_ir_sat[r]) && op->ir[r] == op->mac[r])
            g_gte_s[9 + r] = {mac, uint32_t(int32_t(op->ir[r])), g_pgxp.gen};
    }
}
