// GTE command arithmetic on the working record.
#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_enhance.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/pgxp/pgxp_gte_fast.h"
#include "runtime/patches/widescreen.h"

namespace Kelvane::GTE {

namespace {

// Range of a signed 44-bit sum, -2^43 to 2^43 - 1. A sum one step beyond either end raises a flag
// in mac_check and is then folded back by wrap44.
constexpr int64_t k_mac_max = 0x7FFFFFFFFFFLL;
constexpr int64_t k_mac_min = -0x80000000000LL;

// Bit 19 of the command asks for results shifted right by 12, which removes the fraction of
// products with 1.0 = 0x1000; bit 10 (lm) raises the lower IR limit from -0x8000 to 0.
inline int shift_of(uint32_t command) { return (command & (1u << 19)) ? 12 : 0; }
inline bool lm_of(uint32_t command) { return (command & (1u << 10)) != 0; }

// The left shift is done unsigned so the lost top bits are no signed overflow; the arithmetic
// shift back copies bit 43 upward. 2^43 therefore becomes -2^43.
inline int64_t wrap44(int64_t v) { return (int64_t)((uint64_t)v << 20) >> 20; }

// Overflow test of a running MACn sum, then the 44-bit wrap.
// The helpers raise flags in f: a command keeps FLAG in a local while it runs.
inline int64_t mac_check(uint32_t& f, int n, int64_t acc) {
    if (acc > k_mac_max) f |= 0x80000000u >> n;
    if (acc < k_mac_min) f |= 1u << (28 - n);
    return wrap44(acc);
}

// The numbered accessors expect n in 1..3; a value other than 1 or 2 falls through to the third
// register.
inline void set_mac(GTEState* s, int n, int32_t v) {
    if (n == 1) s->MAC1 = v;
    else if (n == 2) s->MAC2 = v;
    else s->MAC3 = v;
}
inline int32_t get_mac(const GTEState* s, int n) { return n == 1 ? s->MAC1 : n == 2 ? s->MAC2 : s->MAC3; }
inline void set_ir(GTEState* s, int n, int16_t v) {
    if (n == 1) s->IR1 = v;
    else if (n == 2) s->IR2 = v;
    else s->IR3 = v;
}
inline int32_t get_ir(const GTEState* s, int n) { return n == 1 ? s->IR1 : n == 2 ? s->IR2 : s->IR3; }

inline int16_t saturate_ir(uint32_t& f, int n, int32_t v, bool lm) {
    const int32_t lower = lm ? 0 : -0x8000;
    if (v < lower) {
        f |= 1u << (25 - n);
        return (int16_t)lower;
    }
    if (v > 0x7FFF) {
        f |= 1u << (25 - n);
        return 0x7FFF;
    }
    return (int16_t)v;
}

// MACn from an already tested sum, IRn saturated with lm.
inline void store_mac_ir_plain(GTEState* s, int n, int64_t value, int shift, bool lm) {
    const int32_t mac = (int32_t)(value >> shift);
    set_mac(s, n, mac);
    set_ir(s, n, saturate_ir(s->FLAG, n, mac, lm));
}

// MAC carries a colour with four fraction bits: 0xFF0 becomes 0xFF, while 0x1000 becomes 0x100 and
// is clamped to 0xFF with the flag set. Negative values clamp to 0.
inline uint8_t color_channel(GTEState* s, int32_t mac, uint32_t bit) {
    const int32_t c = mac >> 4;
    if (c < 0) {
        s->FLAG |= bit;
        return 0;
    }
    if (c > 0xFF) {
        s->FLAG |= bit;
        return 0xFF;
    }
    return (uint8_t)c;
}

// Moves the colour queue up by one, dropping the old RGB0, and builds the new entry from
// MAC1-MAC3, which must therefore be stored before the call. The fourth byte is copied from RGBC.
inline void push_color(GTEState* s) {
    s->RGB0 = s->RGB1;
    s->RGB1 = s->RGB2;
    s->RGB2.r = color_channel(s, s->MAC1, 1u << 21);
    s->RGB2.g = color_channel(s, s->MAC2, 1u << 20);
    s->RGB2.b = color_channel(s, s->MAC3, 1u << 19);
    s->RGB2.c = s->RGBC.c;
}

inline void mac0_check(GTEState* s, uint32_t& f, int64_t m) {
    if (m > 0x7FFFFFFFLL) f |= 1u << 16;
    if (m < -0x80000000LL) f |= 1u << 15;
    s->MAC0 = (int32_t)m;
}
inline void mac0_check(GTEState* s, int64_t m) { mac0_check(s, s->FLAG, m); }

inline int32_t clamp_flag(uint32_t& f, int64_t v, int64_t lo, int64_t hi, uint32_t bit) {
    if (v < lo) {
        f |= bit;
        return (int32_t)lo;
    }
    if (v > hi) {
        f |= bit;
        return (int32_t)hi;
    }
    return (int32_t)v;
}

// Must run after the last step that can set a flag, since the summary in bit 31 is derived from
// the bits collected so far.
inline void finish_flag(GTEState* s) {
    if (s->FLAG & k_gte_flag_error_mask) s->FLAG |= 0x80000000u;
}

// Copies the vertex, so later register writes cannot change it. An index other than 0 or 1 selects
// the third vertex.
inline void vertex_of(const GTEState* s, int i, GteVertex* v) {
    if (i == 0) *v = GteVertex{s->VX0, s->VY0, s->VZ0};
    else if (i == 1) *v = GteVertex{s->VX1, s->VY1, s->VZ1};
    else *v = GteVertex{s->VX2, s->VY2, s->VZ2};
}

// TR + M·V rows with an overflow test after each of the three additions.
inline int64_t row_sum(uint32_t& f, int n, int64_t t0, int64_t a, int64_t b, int64_t c) {
    int64_t acc = mac_check(f, n, t0 + a);
    acc = mac_check(f, n, acc + b);
    return mac_check(f, n, acc + c);
}

// True when no row sum of a translation (x, y, z) * 0x1000 and three products
// of halves can overflow or wrap: |t * 0x1000| + 3 * 2^30 stays below 2^43.
inline bool rows_never_overflow(int32_t x, int32_t y, int32_t z) {
    constexpr uint32_t k_span = 0x7FF00000u;
    return (uint32_t)x + k_span <= 2 * k_span && (uint32_t)y + k_span <= 2 * k_span &&
           (uint32_t)z + k_span <= 2 * k_span;
}

// The shift by 16 gives the colour the scale that push_color undoes: with the command's shift of
// 12 and IR0 = 0, 0x80 becomes 0x800000, then MAC 0x800, then 0x80 again.
void depth_cue_colors(GTEState* s, GteColor c, uint32_t command) {
    depth_cue_from_mac(s, (int64_t)c.r << 16, (int64_t)c.g << 16, (int64_t)c.b << 16, command);
}

// Multiplies the colour by the light in IR1-IR3 on the same scale as depth_cue_colors: colour 0x80
// with IR 0x1000 gives 0x80000 << 4 = 0x800000, equal to 0x80 << 16.
void depth_cue_of_ir(GTEState* s, uint32_t command) {
    depth_cue_from_mac(s, ((int64_t)s->RGBC.r * s->IR1) << 4, ((int64_t)s->RGBC.g * s->IR2) << 4,
                       ((int64_t)s->RGBC.b * s->IR3) << 4, command);
}

void run_avsz3(GTEState* s) {
    const int64_t m = (int64_t)s->ZSF3 * ((int64_t)s->SZ1 + s->SZ2 + s->SZ3);
    mac0_check(s, m);
    s->OTZ = (uint16_t)clamp_flag(s->FLAG, m >> 12, 0, 0xFFFF, 1u << 18);
}

void run_avsz4(GTEState* s) {
    const int64_t m = (int64_t)s->ZSF4 * ((int64_t)s->SZ0 + s->SZ1 + s->SZ2 + s->SZ3);
    mac0_check(s, m);
    s->OTZ = (uint16_t)clamp_flag(s->FLAG, m >> 12, 0, 0xFFFF, 1u << 18);
}

void run_op(GTEState* s, uint32_t command) {
    const int sh = shift_of(command);
    const bool lm = lm_of(command);
    // Cross product of the rotation diagonal (RT11, RT22, RT33) with IR1-IR3. The three values
    // must be finished before the first store, because the stores overwrite the IR inputs.
    const int64_t v1 = (int64_t)s->IR3 * s->RT22 - (int64_t)s->IR2 * s->RT33;
    const int64_t v2 = (int64_t)s->IR1 * s->RT33 - (int64_t)s->IR3 * s->RT11;
    const int64_t v3 = (int64_t)s->IR2 * s->RT11 - (int64_t)s->IR1 * s->RT22;
    store_mac_ir_plain(s, 1, v1, sh, lm);
    store_mac_ir_plain(s, 2, v2, sh, lm);
    store_mac_ir_plain(s, 3, v3, sh, lm);
}

void run_sqr(GTEState* s, uint32_t command) {
    const int sh = shift_of(command);
    const bool lm = lm_of(command);
    // A square of a 16-bit value is at most 0x40000000, so MAC holds it even with shift 0 and no
    // overflow test is needed; IR may still saturate at 0x7FFF.
    const int64_t v1 = (int64_t)s->IR1 * s->IR1;
    const int64_t v2 = (int64_t)s->IR2 * s->IR2;
    const int64_t v3 = (int64_t)s->IR3 * s->IR3;
    store_mac_ir_plain(s, 1, v1, sh, lm);
    store_mac_ir_plain(s, 2, v2, sh, lm);
    store_mac_ir_plain(s, 3, v3, sh, lm);
}

void run_ncs(GTEState* s, uint32_t command) {
    GteVertex v;
    vertex_of(s, 0, &v);
    gte_ncs_internal(s, &v, command);
}

// Each pass pushes one colour, so afterwards RGB0, RGB1 and RGB2 belong to vertices 0, 1 and 2.
// Flags of the three passes add up.
void run_nct(GTEState* s, uint32_t command) {
    for (int i = 0; i < 3; ++i) {
        GteVertex v;
        vertex_of(s, i, &v);
        gte_ncs_internal(s, &v, command);
    }
}

void run_nccs(GTEState* s, uint32_t command) {
    GteVertex v;
    vertex_of(s, 0, &v);
    gte_nccs_internal(s, &v, command);
}

void run_ncds(GTEState* s, uint32_t command) {
    GteVertex v;
    vertex_of(s, 0, &v);
    gte_ncds_internal(s, &v, command);
}

void run_ncdt(GTEState* s, uint32_t command) {
    for (int i = 0; i < 3; ++i) {
        GteVertex v;
        vertex_of(s, i, &v);
        gte_ncds_internal(s, &v, command);
    }
}

// Starts from whatever IR1-IR3 hold: there is no light_transform step here, unlike in the vertex
// forms.
void run_cc(GTEState* s, uint32_t command) {
    light_color(s, command);
    color_output(s, command);
}

void run_rtps(GTEState* s, uint32_t command, uint32_t site) {
    GteVertex v;
    vertex_of(s, 0, &v);
    gte_rtps_internal(s, &v, true, command, site);
}

// The third vertex alone is passed as last, so MAC0 and IR0 end up describing its depth. SXY0-SXY2
// and SZ1-SZ3 then hold the three results in vertex order.
void run_rtpt(GTEState* s, uint32_t command, uint32_t site) {
    for (int i = 0; i < 3; ++i) {
        GteVertex v;
        vertex_of(s, i, &v);
        gte_rtps_internal(s, &v, i == 2, command, site);
    }
}

}  // namespace

void gte_store_mac_ir(GTEState* s, int n, int64_t value, int shift, bool lm) {
    store_mac_ir_plain(s, n, mac_check(s->FLAG, n, value), shift, lm);
}

namespace {

// Rounds halves away from zero, as the cast itself truncates: -2.5 becomes -3 and 2.5 becomes 3.
inline int64_t nearest(double d) { return (int64_t)(d < 0 ? d - 0.5 : d + 0.5); }

// The three MAC sums of a perspective transform (translation plus rotation times
// the vertex), with the render view or pose applied.
void rtps_sums(GTEState* s, const GteVertex* v, bool projective, int64_t out[3]) {
    const bool matrix_mode = g_render_pose.matrix_mode != 0 && projective;
    int64_t tr[3] = {s->TRX, s->TRY, s->TRZ};
    if (!g_render_rotate && !matrix_mode) {
        tr[0] += g_render_view[0];
        tr[1] += g_render_view[1];
        tr[2] += g_render_view[2];
    }
    out[0] = row_sum(s->FLAG, 1, tr[0] * 0x1000, (int64_t)s->RT11 * v->x, (int64_t)s->RT12 * v->y, (int64_t)s->RT13 * v->z);
    out[1] = row_sum(s->FLAG, 2, tr[1] * 0x1000, (int64_t)s->RT21 * v->x, (int64_t)s->RT22 * v->y, (int64_t)s->RT23 * v->z);
    out[2] = row_sum(s->FLAG, 3, tr[2] * 0x1000, (int64_t)s->RT31 * v->x, (int64_t)s->RT32 * v->y, (int64_t)s->RT33 * v->z);
    if (!g_render_rotate && !matrix_mode) return;
    int64_t r[3];
    if (matrix_mode) {
        const double* m = g_render_pose.camera;
        const double* t = g_render_pose.translation;
        for (int i = 0; i < 3; ++i)
            r[i] = nearest(m[3 * i] * (double)out[0] + m[3 * i + 1] * (double)out[1] + m[3 * i + 2] * (double)out[2] +
                           t[i] * 4096.0);
    } else {
        const int32_t* m = g_render_pose.m;
        for (int i = 0; i < 3; ++i)
            r[i] = ((m[3 * i] * out[0] + m[3 * i + 1] * out[1] + m[3 * i + 2] * out[2]) >> 12) +
                   (int64_t)g_render_view[i] * 4096;
    }
    for (int n = 1; n <= 3; ++n) {
        if (r[n - 1] > k_mac_max) s->FLAG |= 0x80000000u >> n;
        if (r[n - 1] < k_mac_min) s->FLAG |= 1u << (28 - n);
        out[n - 1] = wrap44(r[n - 1]);
    }
}

// Limits a 16.16 coordinate to -4096 up to just below 4096 pixels, so the later cast to int32_t
// loses nothing.
inline int64_t limit_precise(int64_t v) {
    return v < -0x10000000LL ? -0x10000000LL : (v > 0x0FFFFFFFLL ? 0x0FFFFFFFLL : v);
}

// Precise push, projection records and the geometry-cache write of one
// projected vertex; kept out of line so the plain step stays lean.
struct PreciseStep {
    // x and y are the 16.16 screen position before the clamp to the drawing range; s1-s3 are the
    // transformed sums in units of 1/4096. rtps_step fills this struct by position, so the field
    // order matters.
    int64_t x, y, s1, s2, s3;
    int sh;
    bool lm;
    uint32_t heff;
    // The horizontal factor as a fraction; fkind 0 means none applies, and the fraction is then
    // ignored in the projection record.
    int32_t fnum, fden;
    int fkind;
    bool pose_decides, projective;
    double k;
};

[[gnu::noinline]] void precise_step(GTEState* s, int32_t sx, int32_t sy, const PreciseStep& ps) {
    const int64_t x = ps.x, y = ps.y, s1 = ps.s1, s2 = ps.s2, s3 = ps.s3;
    const int sh = ps.sh;
    const bool lm = ps.lm, pose_decides = ps.pose_decides, projective = ps.projective;
    const uint32_t heff = ps.heff;
    const int32_t fnum = ps.fnum, fden = ps.fden;
    const int fkind = ps.fkind;
    const double k = ps.k;
    const GteRenderPose& pose = g_render_pose;
    // The packed word pairs the precise position with the one in SXY2. Casting through uint16_t
    // keeps the sign of a negative x out of the y half: (-1, 0) packs to 0x0000FFFF.
    const uint32_t sxy2 = (uint16_t)sx | ((uint32_t)(uint16_t)sy << 16);
    const int32_t px = (int32_t)limit_precise(x), py = (int32_t)limit_precise(y);
    // The position for the geometry cache starts as the limited fixed-point one and is replaced
    // below when a precise projection is taken.
    int32_t cx = px, cy = py;
    if (pgxp_gte_active()) {
        // x and y already contain the pose here. Projecting again from s1-s3, H and the offsets
        // would lose it, so they are pushed as they are.
        if (pose_decides) {
            pgxp_gte_push_sxy(px, py, s->SZ3, sxy2);
        } else {
            int32_t ox = 0, oy = 0;
            const int r = pgxp_gte_preserves_projection()
                              ? pgxp_project_precise(s1, s2, s3, sh, s->IR1, s->IR2, s->SZ3, heff, s->OFX, s->OFY, fnum,
                                                     fden, &ox, &oy)
                              : 0;
            // Result 2 is used without a further test and also marked with the depth in whole
            // units. Result 1 must pass pgxp_ppp_accept; otherwise the fixed-point position is
            // pushed.
            if (r == 2) {
                cx = ox;
                cy = oy;
                pgxp_gte_push_sxy(ox, oy, s->SZ3, sxy2);
                pgxp_gte_mark_unclamped((uint32_t)(s3 >> 12));
            } else if (r == 1 && pgxp_ppp_accept(ox, oy, sxy2)) {
                cx = ox;
                cy = oy;
                pgxp_gte_push_sxy(ox, oy, s->SZ3, sxy2);
            } else {
                pgxp_gte_push_sxy(px, py, s->SZ3, sxy2);
            }
        }
    }
    // Stores the position multiplied by z, so dividing by z gives the screen point: offset 160,
    // MAC1 100, heff 200 and z 1000 give 180000, hence 180. This needs MAC in whole units, which
    // is why the shift must be on; the factor affects x alone.
    if (!pose_decides && !lm && sh && pgxp_gte_tracks_projection()) {
        const double z = (double)(s3 >> 12);
        double mx = (double)s->MAC1 * (double)heff;
        if (fkind != 0) mx = mx * fnum / fden;
        const float rec[4] = {(float)((double)s->OFX / 65536.0 * z + mx),
                              (float)((double)s->OFY / 65536.0 * z + (double)s->MAC2 * (double)heff), (float)z,
                              (float)((double)heff / 2.0)};
        pgxp_gte_set_projection(rec);
    }
    if (g_geom_enabled) geom_cache_write(sxy2, cx, cy);
    // Same idea for a pose, but from the sums with their fraction and with the pose scale in place
    // of H. Both records are made in one call only when SZ3 is 0, and this one is then set last.
    if (projective && !lm && sh && pgxp_gte_tracks_projection()) {
        const double z = (double)s3 / 4096.0;
        const float rec[4] = {(float)(((double)pose.x_offset + s->OFX) / 65536.0 * z +
                                      ((double)s1 / 4096.0) * k * pose.x_scale / 65536.0),
                              (float)(((double)pose.y_offset + s->OFY) / 65536.0 * z +
                                      ((double)s2 / 4096.0) * k * pose.y_scale / 65536.0),
                              (float)z, 1.0f};
        pgxp_gte_set_projection(rec);
    }
}

}  // namespace

void gte_rtps_internal(GTEState* s, const GteVertex* v, bool last, uint32_t command) {
    gte_rtps_internal(s, v, last, command, k_gte_no_site);
}

namespace {

// Plain is true while no setting can change the arithmetic (the common case):
// the steps of the view, pose and factors then vanish at compile time.
template <bool Plain>
void rtps_step(GTEState* s, const GteVertex* v, bool last, uint32_t command, uint32_t site) {
    const int sh = shift_of(command);
    const bool lm = lm_of(command);
    const bool sandbox = g_gte_replay_sandbox;
    const bool projective = !Plain && g_render_pose.projective != 0 && gpu_render_projective_enabled();
    uint32_t f = 0;  // FLAG's bits, added at the end: nothing reads FLAG before
    int64_t s1, s2, s3;
    if (Plain && rows_never_overflow(s->TRX, s->TRY, s->TRZ)) {
        s1 = (int64_t)s->TRX * 0x1000 + (int64_t)s->RT11 * v->x + (int64_t)s->RT12 * v->y + (int64_t)s->RT13 * v->z;
        s2 = (int64_t)s->TRY * 0x1000 + (int64_t)s->RT21 * v->x + (int64_t)s->RT22 * v->y + (int64_t)s->RT23 * v->z;
        s3 = (int64_t)s->TRZ * 0x1000 + (int64_t)s->RT31 * v->x + (int64_t)s->RT32 * v->y + (int64_t)s->RT33 * v->z;
    } else if constexpr (Plain) {
        s1 = row_sum(f, 1, (int64_t)s->TRX * 0x1000, (int64_t)s->RT11 * v->x, (int64_t)s->RT12 * v->y,
                     (int64_t)s->RT13 * v->z);
        s2 = row_sum(f, 2, (int64_t)s->TRY * 0x1000, (int64_t)s->RT21 * v->x, (int64_t)s->RT22 * v->y,
                     (int64_t)s->RT23 * v->z);
        s3 = row_sum(f, 3, (int64_t)s->TRZ * 0x1000, (int64_t)s->RT31 * v->x, (int64_t)s->RT32 * v->y,
                     (int64_t)s->RT33 * v->z);
    } else {
        int64_t sum[3];
        rtps_sums(s, v, projective, sum);
        s1 = sum[0];
        s2 = sum[1];
        s3 = sum[2];
    }
    s->MAC1 = (int32_t)(s1 >> sh);
    s->MAC2 = (int32_t)(s2 >> sh);
    s->MAC3 = (int32_t)(s3 >> sh);
    s->IR1 = saturate_ir(f, 1, s->MAC1, lm);
    s->IR2 = saturate_ir(f, 2, s->MAC2, lm);
    // IR3's flag looks at the depth in whole units whatever sf and lm say.
    const int64_t depth = s3 >> 12;
    {
        const int32_t lower = lm ? 0 : -0x8000;
        int32_t ir3 = s->MAC3;
        if (ir3 < lower) ir3 = lower;
        if (ir3 > 0x7FFF) ir3 = 0x7FFF;
        s->IR3 = (int16_t)ir3;
        if (depth < -0x8000 || depth > 0x7FFF) f |= 1u << 22;
    }
    s->SZ0 = s->SZ1;
    s->SZ1 = s->SZ2;
    s->SZ2 = s->SZ3;
    s->SZ3 = (uint16_t)clamp_flag(f, depth, 0, 0xFFFF, 1u << 18);

    const uint32_t heff = Plain ? s->H : gte_h_scaled(s->H);
    uint32_t q;
    if (heff < (uint32_t)s->SZ3 * 2) {
        q = gte_divide(heff, s->SZ3);
    } else {
        q = 0x1FFFF;
        f |= 1u << 17;
    }

    int32_t fnum = 1, fden = 1;
    int fkind = 0;
    const int64_t p =
        Plain ? (int64_t)s->IR1 * q : horizontal_factor((int64_t)s->IR1 * q, s->SZ3, site, &fnum, &fden, &fkind);
    if (!sandbox) {
        if (g_dome_probe_on) dome_probe_note(site, s->SZ3);
        if (g_postfx_on) postfx_publish(s->H, s->OFX, s->OFY);
    }

    const GteRenderPose& pose = g_render_pose;
    const bool pose_decides = !Plain && pose.projective != 0 && s->SZ3 != 0;
    int64_t x, y;
    double k = 1.0;
    if (!Plain && pose.reference_h != 0) k = (double)heff / (double)pose.reference_h;
    if (pose_decides) {
        x = (int64_t)s->IR1 * pose.x_scale / s->SZ3;
        y = (int64_t)s->IR2 * pose.y_scale / s->SZ3;
        if (pose.reference_h != 0) {
            x = x * (int64_t)heff / pose.reference_h;
            y = y * (int64_t)heff / pose.reference_h;
        }
        x += (int64_t)s->OFX + pose.x_offset;
        y += (int64_t)s->OFY + pose.y_offset;
    } else {
        x = p + s->OFX;
        y = (int64_t)s->IR2 * q + s->OFY;
    }
    if (!Plain && projective && !lm && sh && s3 >= 4096) {
        x = nearest((double)pose.x_scale * (double)s1 / (double)s3 * k) + s->OFX + pose.x_offset;
        y = nearest((double)pose.y_scale * (double)s2 / (double)s3 * k) + s->OFY + pose.y_offset;
    }
    if (x > 0x7FFFFFFFLL) f |= 1u << 16;
    if (x < -0x80000000LL) f |= 1u << 15;
    if (y > 0x7FFFFFFFLL) f |= 1u << 16;
    if (y < -0x80000000LL) f |= 1u << 15;
    const int32_t sx = clamp_flag(f, x >> 16, -0x400, 0x3FF, 1u << 14);
    const int32_t sy = clamp_flag(f, y >> 16, -0x400, 0x3FF, 1u << 13);
    s->SXY0 = s->SXY1;
    s->SXY1 = s->SXY2;
    s->SXY2 = GteXY{(int16_t)sx, (int16_t)sy};
    s->SXYP = s->SXY2;
    gpu_ws_note_gte_sxy(sx, sy);

    if (!sandbox && (g_geom_enabled | g_pgxp_active) != 0) [[unlikely]] {
        if (Plain && pgxp_gte_projection_untouched()) {
            // precise_step with no pose, no factor and no projection.
            const uint32_t sxy2 = (uint16_t)sx | ((uint32_t)(uint16_t)sy << 16);
            const int32_t px = (int32_t)limit_precise(x), py = (int32_t)limit_precise(y);
            if (pgxp_gte_active()) pgxp_gte_push_sxy(px, py, s->SZ3, sxy2);
            if (g_geom_enabled) geom_cache_write(sxy2, px, py);
        } else {
            const PreciseStep ps{x, y, s1, s2, s3, sh, lm, heff, fnum, fden, fkind, pose_decides, projective, k};
            precise_step(s, sx, sy, ps);
        }
    }

    if (last) {
        const int64_t m = (int64_t)q * s->DQA + s->DQB;
        mac0_check(s, f, m);
        s->IR0 = (int16_t)clamp_flag(f, m >> 12, 0, 0x1000, 1u << 12);
    }
    s->FLAG |= f;
}

}  // namespace

void gte_rtps_internal(GTEState* s, const GteVertex* v, bool last, uint32_t command, uint32_t site) {
    // g_projection_plain must be false as soon as a view, pose, H scale or factor is in use,
    // because the plain instance does not look at them.
    if (g_projection_plain)
        rtps_step<true>(s, v, last, command, site);
    else
        rtps_step<false>(s, v, last, command, site);
}

void gte_nclip(GTEState* s, uint32_t) {
    const int64_t sx0 = s->SXY0.x, sy0 = s->SXY0.y;
    const int64_t sx1 = s->SXY1.x, sy1 = s->SXY1.y;
    const int64_t sx2 = s->SXY2.x, sy2 = s->SXY2.y;
    // Twice the signed area of the triangle, whose sign tells the winding: (0,0), (10,0), (0,10)
    // gives 100, and swapping two points gives -100.
    const int64_t m = sx0 * (sy1 - sy2) + sx1 * (sy2 - sy0) + sx2 * (sy0 - sy1);
    mac0_check(s, m);
    // Runs after mac0_check, so the overflow flags set there come from the integer area even if
    // MAC0 is then replaced.
    const int64_t e = nclip_enhance(s, s->MAC0);
    if (e != s->MAC0) s->MAC0 = (int32_t)e;
}

void light_transform(GTEState* s, const GteVertex* v, uint32_t command) {
    const int sh = shift_of(command);
    const bool lm = lm_of(command);
    // Three 16-bit products stay far below 2^43, so one test of the whole sum is enough. The
    // results are left in IR1-IR3, where light_color expects them.
    gte_store_mac_ir(s, 1, (int64_t)s->L11 * v->x + (int64_t)s->L12 * v->y + (int64_t)s->L13 * v->z, sh, lm);
    gte_store_mac_ir(s, 2, (int64_t)s->L21 * v->x + (int64_t)s->L22 * v->y + (int64_t)s->L23 * v->z, sh, lm);
    gte_store_mac_ir(s, 3, (int64_t)s->L31 * v->x + (int64_t)s->L32 * v->y + (int64_t)s->L33 * v->z, sh, lm);
}

void light_color(GTEState* s, uint32_t command) {
    const int sh = shift_of(command);
    const bool lm = lm_of(command);
    const int64_t i1 = s->IR1, i2 = s->IR2, i3 = s->IR3;
    int64_t r = mac_check(s->FLAG, 1, (int64_t)s->RBK * 0x1000 + s->LR1 * i1);
    r = mac_check(s->FLAG, 1, r + s->LR2 * i2) + s->LR3 * i3;
    int64_t g = mac_check(s->FLAG, 2, (int64_t)s->GBK * 0x1000 + s->LG1 * i1);
    g = mac_check(s->FLAG, 2, g + s->LG2 * i2) + s->LG3 * i3;
    int64_t b = mac_check(s->FLAG, 3, (int64_t)s->BBK * 0x1000 + s->LB1 * i1);
    b = mac_check(s->FLAG, 3, b + s->LB2 * i2) + s->LB3 * i3;
    gte_store_mac_ir(s, 1, r, sh, lm);
    gte_store_mac_ir(s, 2, g, sh, lm);
    gte_store_mac_ir(s, 3, b, sh, lm);
}

void color_output(GTEState* s, uint32_t command) {
    const int sh = shift_of(command);
    const bool lm = lm_of(command);
    // At most 8 + 15 + 4 bits, so the products need no overflow test.
    const int64_t r = ((int64_t)s->RGBC.r * s->IR1) << 4;
    const int64_t g = ((int64_t)s->RGBC.g * s->IR2) << 4;
    const int64_t b = ((int64_t)s->RGBC.b * s->IR3) << 4;
    store_mac_ir_plain(s, 1, r, sh, lm);
    store_mac_ir_plain(s, 2, g, sh, lm);
    store_mac_ir_plain(s, 3, b, sh, lm);
    push_color(s);
}

void depth_cue_from_mac(GTEState* s, int64_t mac1, int64_t mac2, int64_t mac3, uint32_t command) {
    const int sh = shift_of(command);
    const bool lm = lm_of(command);
    const int64_t in[3] = {mac1, mac2, mac3};
    const int64_t fc[3] = {s->RFC, s->GFC, s->BFC};
    for (int n = 1; n <= 3; ++n) {
        const int64_t t = mac_check(s->FLAG, n, fc[n - 1] * 0x1000 - in[n - 1]);
        set_ir(s, n, saturate_ir(s->FLAG, n, (int32_t)(t >> sh), false));
    }
    for (int n = 1; n <= 3; ++n) {
        const int64_t m = wrap44(in[n - 1] + (int64_t)get_ir(s, n) * s->IR0);
        store_mac_ir_plain(s, n, m, sh, lm);
    }
    push_color(s);
}

void gte_ncs_internal(GTEState* s, const GteVertex* v, uint32_t command) {
    light_transform(s, v, command);
    light_color(s, command);
    // Pushes the light itself: the RGBC colour is not multiplied in, though its fourth byte is
    // still copied.
    push_color(s);
}

void gte_ncds_internal(GTEState* s, const GteVertex* v, uint32_t command) {
    light_transform(s, v, command);
    light_color(s, command);
    depth_cue_of_ir(s, command);
}

void gte_nccs_internal(GTEState* s, const GteVertex* v, uint32_t command) {
    light_transform(s, v, command);
    light_color(s, command);
    color_output(s, command);
}

void gte_ncct(GTEState* s, uint32_t command) {
    for (int i = 0; i < 3; ++i) {
        GteVertex v;
        vertex_of(s, i, &v);
        gte_nccs_internal(s, &v, command);
    }
}

void gte_dpcs(GTEState* s, uint32_t command) { depth_cue_colors(s, s->RGBC, command); }

void gte_dpct(GTEState* s, uint32_t command) {
    // Reads RGB0 each time on purpose: every push moves the queue, so the next old colour arrives
    // there. After three passes all three entries have been replaced.
    for (int i = 0; i < 3; ++i) depth_cue_colors(s, s->RGB0, command);
}

void gte_dpcl(GTEState* s, uint32_t command) { depth_cue_of_ir(s, command); }

void gte_intpl(GTEState* s, uint32_t command) {
    // The IR values are shifted into arguments before the callee starts overwriting IR1-IR3.
    depth_cue_from_mac(s, (int64_t)s->IR1 << 12, (int64_t)s->IR2 << 12, (int64_t)s->IR3 << 12, command);
}

void gte_cdp(GTEState* s, uint32_t command) {
    light_color(s, command);
    depth_cue_of_ir(s, command);
}

void gte_mvmva(GTEState* s, uint32_t command) {
    const int sh = shift_of(command);
    const bool lm = lm_of(command);
    const int mx = (int)((command >> 17) & 3);
    const int vx = (int)((command >> 15) & 3);
    const int cv = (int)((command >> 13) & 3);

    int16_t m[9];
    switch (mx) {
        case 0: {
            const int16_t t[9] = {s->RT11, s->RT12, s->RT13, s->RT21, s->RT22, s->RT23, s->RT31, s->RT32, s->RT33};
            for (int i = 0; i < 9; ++i) m[i] = t[i];
            break;
        }
        case 1: {
            const int16_t t[9] = {s->L11, s->L12, s->L13, s->L21, s->L22, s->L23, s->L31, s->L32, s->L33};
            for (int i = 0; i < 9; ++i) m[i] = t[i];
            break;
        }
        case 2: {
            const int16_t t[9] = {s->LR1, s->LR2, s->LR3, s->LG1, s->LG2, s->LG3, s->LB1, s->LB2, s->LB3};
            for (int i = 0; i < 9; ++i) m[i] = t[i];
            break;
        }
        default: {
            // The selector nobody documents as a matrix reads these.
            const int16_t r16 = (int16_t)(s->RGBC.r << 4);
            const int16_t t[9] = {(int16_t)-r16, r16,     s->IR0,   s->RT13, s->RT13,
                                  s->RT13,       s->RT22, s->RT22, s->RT22};
            for (int i = 0; i < 9; ++i) m[i] = t[i];
            break;
        }
    }
    int16_t w[3];
    switch (vx) {
        case 0: w[0] = s->VX0; w[1] = s->VY0; w[2] = s->VZ0; break;
        case 1: w[0] = s->VX1; w[1] = s->VY1; w[2] = s->VZ1; break;
        case 2: w[0] = s->VX2; w[1] = s->VY2; w[2] = s->VZ2; break;
        default: w[0] = s->IR1; w[1] = s->IR2; w[2] = s->IR3; break;
    }
    int32_t t32[3];
    switch (cv) {
        case 0: t32[0] = s->TRX; t32[1] = s->TRY; t32[2] = s->TRZ; break;
        case 1: t32[0] = s->RBK; t32[1] = s->GBK; t32[2] = s->BBK; break;
        case 2: t32[0] = s->RFC; t32[1] = s->GFC; t32[2] = s->BFC; break;
        default: t32[0] = t32[1] = t32[2] = 0; break;
    }
    const int64_t t[3] = {(int64_t)t32[0] * 0x1000, (int64_t)t32[1] * 0x1000, (int64_t)t32[2] * 0x1000};

    uint32_t f = 0;  // FLAG's bits of the sums
    int64_t sum[3];
    if (cv != 2 && rows_never_overflow(t32[0], t32[1], t32[2])) {
        for (int n = 0; n < 3; ++n) {
            const int16_t* row = m + n * 3;
            sum[n] = t[n] + (int64_t)row[0] * w[0] + (int64_t)row[1] * w[1] + (int64_t)row[2] * w[2];
        }
    } else {
        for (int n = 1; n <= 3; ++n) {
            const int16_t* row = m + (n - 1) * 3;
            const int64_t p0 = (int64_t)row[0] * w[0], p1 = (int64_t)row[1] * w[1], p2 = (int64_t)row[2] * w[2];
            if (cv == 2) {
                // The far-colour form drops its first column from the result but
                // still raises the flags of the full sum's first stage.
                const int64_t first = mac_check(f, n, t[n - 1] + p0);
                const int32_t fs = (int32_t)(first >> sh);
                if (fs < -0x8000 || fs > 0x7FFF) f |= 1u << (25 - n);
                sum[n - 1] = mac_check(f, n, mac_check(f, n, p1) + p2);
            } else {
                sum[n - 1] = row_sum(f, n, t[n - 1], p0, p1, p2);
            }
        }
    }
    s->FLAG |= f;
    for (int n = 1; n <= 3; ++n) store_mac_ir_plain(s, n, sum[n - 1], sh, lm);

    if (pgxp_gte_active() && !g_gte_replay_sandbox) {
        PgxpMvmvaOp op;
        op.matrix = mx;
        op.vector = vx;
        op.translation = cv;
        op.shift = sh;
        for (int i = 0; i < 9; ++i) op.m[i] = m[i];
        for (int i = 0; i < 3; ++i) {
            op.v[i] = w[i];
            op.t[i] = t[i];
            op.mac[i] = get_mac(s, i + 1);
            op.ir[i] = (int16_t)get_ir(s, i + 1);
        }
        op.flag = s->FLAG;
        pgxp_gte_mvmva(&op);
    }
}

void gte_gpf(GTEState* s, uint32_t command) {
    const int sh = shift_of(command);
    const bool lm = lm_of(command);
    // Scales IR1-IR3 by IR0 with no base added; the old MAC values are discarded, unlike in
    // gte_gpl.
    const int64_t v1 = (int64_t)s->IR1 * s->IR0, v2 = (int64_t)s->IR2 * s->IR0, v3 = (int64_t)s->IR3 * s->IR0;
    store_mac_ir_plain(s, 1, v1, sh, lm);
    store_mac_ir_plain(s, 2, v2, sh, lm);
    store_mac_ir_plain(s, 3, v3, sh, lm);
    push_color(s);
}

void gte_gpl(GTEState* s, uint32_t command) {
    const int sh = shift_of(command);
    const bool lm = lm_of(command);
    int64_t v[3];
    for (int n = 1; n <= 3; ++n) {
        const int64_t p = (int64_t)get_ir(s, n) * s->IR0;
        const int64_t mac = get_mac(s, n);
        // The old MAC is raised to the scale of the product so that the shift brings both back:
        // MAC 0x100, IR 0x200 and IR0 0x800 give 0x200000, hence 0x200.
        v[n - 1] = sh ? (mac * 0x1000 + p) : (mac + p);
    }
    for (int n = 1; n <= 3; ++n) store_mac_ir_plain(s, n, v[n - 1], sh, lm);
    push_color(s);
}

int gte_run_command(GTEState* s, uint32_t command) { return gte_run_command(s, command, k_gte_no_site); }

int gte_run_command(GTEState* s, uint32_t command, uint32_t site) {
    // Cleared before the number is checked, so an unknown command returns 0 with FLAG left at zero
    // and the other registers unchanged.
    s->FLAG = 0;
    // The low six bits pick the command; the shift, lm and selector bits are read from the same
    // word by the steps.
    switch (command & 0x3F) {
        case 0x01: run_rtps(s, command, site); break;
        case 0x06: gte_nclip(s, command); break;
        case 0x0C: run_op(s, command); break;
        case 0x10: gte_dpcs(s, command); break;
        case 0x11: gte_intpl(s, command); break;
        case 0x12: gte_mvmva(s, command); break;
        case 0x13: run_ncds(s, command); break;
        case 0x14: gte_cdp(s, command); break;
        case 0x16: run_ncdt(s, command); break;
        case 0x1B: run_nccs(s, command); break;
        case 0x1C: run_cc(s, command); break;
        case 0x1E: run_ncs(s, command); break;
        case 0x20: run_nct(s, command); break;
        case 0x28: run_sqr(s, command); break;
        case 0x29: gte_dpcl(s, command); break;
        case 0x2A: gte_dpct(s, command); break;
        case 0x2D: run_avsz3(s); break;
        case 0x2E: run_avsz4(s); break;
        case 0x30: run_rtpt(s, command, site); break;
        case 0x3D: gte_gpf(s, command); break;
        case 0x3E: gte_gpl(s, command); break;
        case 0x3F: gte_ncct(s, command); break;
        default: return 0;
    }
    finish_flag(s);
    return 1;
}

// Gives a single command the same frame as gte_run_command: FLAG cleared, body run, summary bit
// added. A step called without this frame adds its flags to the old ones.
#define GTE_WRAPPER(name, body)                      \
    uint32_t name(GTEState* s, uint32_t command) {   \
        s->FLAG = 0;                                 \
        body;                                        \
        finish_flag(s);                              \
        return s->FLAG;                              \
    }

// The projection wrappers have no caller address, so they pass k_gte_no_site to the factor and the
// dome probe.
GTE_WRAPPER(gte_rtps, run_rtps(s, command, k_gte_no_site))
GTE_WRAPPER(gte_rtpt, run_rtpt(s, command, k_gte_no_site))
GTE_WRAPPER(gte_avsz3, ((void)command, run_avsz3(s)))
GTE_WRAPPER(gte_avsz4, ((void)command, run_avsz4(s)))
GTE_WRAPPER(gte_nccs, run_nccs(s, command))
GTE_WRAPPER(gte_ncds, run_ncds(s, command))
GTE_WRAPPER(gte_ncdt, run_ncdt(s, command))
GTE_WRAPPER(gte_ncs, run_ncs(s, command))
GTE_WRAPPER(gte_nct, run_nct(s, command))
GTE_WRAPPER(gte_cc, run_cc(s, command))
GTE_WRAPPER(gte_op, run_op(s, command))
GTE_WRAPPER(gte_sqr, run_sqr(s, command))

#undef GTE_WRAPPER

}  // namespace Kelvane::GTE
