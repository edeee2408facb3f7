// GTE projection enhancements: widescreen and sky-dome factors, the field of
// view, render views and poses, and the precise NCLIP decisions with their
// statistics. With every setting at its default nothing here changes a
// register.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "runtime/config/game_config.h"
#include "runtime/config/toml_reader.h"
#include "runtime/diag/hooks.h"
#include "runtime/core/cpu/gte_enhance.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/include/psx_contract.h"
#include "runtime/overlay/overlay.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/widescreen.h"
#include "runtime/state/netplay.h"

namespace Kelvane::GTE {

// Each factor is a fraction, and an equal numerator and denominator means no change. A setter that
// touches a factor, the render view or the pose must end with projection_plain_refresh, because
// g_projection_plain is derived from them and is not updated by itself.
int32_t g_ws_xnum = 1, g_ws_xden = 1;
int32_t g_h_scale_num = 1, g_h_scale_den = 1;
int32_t g_ws_dome_on = 0, g_ws_dome_num = 1, g_ws_dome_den = 1;
int32_t g_ws_dome_call_sites_n = 0;
bool g_render_rotate = false;
GteRenderPose g_render_pose = {};
int32_t g_render_view[3] = {0, 0, 0};
int32_t g_dome_probe_on = 0;

bool g_projection_plain = true;

// The render view counts even when the pose's enabled field is 0. The dome call sites and the dome
// probe are left out on purpose: a site only exempts a vertex from the widescreen factor, and the
// probe only counts, so neither changes a result while all the factors are 1.
void projection_plain_refresh(void) {
    g_projection_plain = g_ws_xnum == g_ws_xden && g_h_scale_num == g_h_scale_den &&
                         !(g_ws_dome_on && g_ws_dome_num != g_ws_dome_den) && !g_render_rotate &&
                         g_render_view[0] == 0 && g_render_view[1] == 0 && g_render_view[2] == 0 &&
                         !g_render_pose.projective && !g_render_pose.matrix_mode;
}

GteNclipState g_gte_nclip;

namespace {

constexpr int k_dome_slots = 48;
// stat_slot wraps its probe with k_stat_slots - 1 used as a bit mask, so this must stay a power of
// two.
constexpr int k_stat_slots = k_nclip_stat_slots;

// A count of 0 marks a free slot, so site 0 is a valid entry.
struct DomeSlot {
    uint32_t site, count;
    int32_t largest;
};
// The widescreen factor's far-vertex rule, the dome's call sites, the depth
// statistics and the dome probe. Back to power-on with = {}.
struct WideProjection {
    int32_t suppress = 0;  // vertices at far_threshold or deeper keep the plain projection
    int32_t far_threshold = 900;
    uint32_t dome_call_sites[32] = {};
    // sz_min starts at the largest int so that the first vertex always replaces it; sz_n tells
    // whether any vertex was seen.
    int32_t sz_min = 0x7FFFFFFF, sz_max = 0, sz_n = 0, sz_far = 0;
    int32_t dome_probe_thr = 4000;
    DomeSlot dome_probe[k_dome_slots] = {};
};
WideProjection s_wide;

// Kept outside WideProjection, so the power-on reset does not bring the message back; only
// gte_projection_warnings_reset_for_test does.
bool s_netplay_fov_warned = false;

// Where precise NCLIP data comes from: the PGXP layer, or a test.
const GteNclipSources k_nclip_pgxp = {gpu_ws_precise_nclip_enabled, pgxp_get_gte_sxy_checked, pgxp_gte_nclip_precise,
                                      pgxp_culling};
GteNclipSources s_nclip_src = k_nclip_pgxp;

// Euclid's algorithm. Its caller passes two positive numbers, so the result is at least 1 and can
// be divided by.
int64_t gcd64(int64_t a, int64_t b) {
    while (b) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// True while a run must leave no trace: a sandboxed replay or any depth of speculation. The
// wide-sign queries and gte_nclip_zero_positive then refuse to answer, while gte_nclip_exact_sign
// still answers but counts nothing.
inline bool quiet(void) { return g_gte_replay_sandbox || g_speculative_depth != 0; }

// Linear probe from the key's home slot; a full table counts a drop.
NclipStatSlot* stat_slot(NclipStatSlot* table, uint32_t* dropped, uint32_t key) {
    // The top 8 bits of the product give a home of 0 to 255, which spreads neighbouring keys: key
    // 1 goes to 0x9E (158) and key 2 to 0x3C (60).
    const uint32_t home = (key * 0x9E3779B1u) >> 24;
    for (uint32_t i = 0; i < k_stat_slots; ++i) {
        NclipStatSlot& s = table[(home + i) & (k_stat_slots - 1)];
        if (s.key == key) return &s;
        // This file clears slots only a whole table at a time, so the first empty slot on the way
        // proves that the key is absent and can be claimed at once.
        if (s.key == 0) {
            s = NclipStatSlot{key, 0, {0, 0}, 0};
            return &s;
        }
    }
    ++*dropped;
    return nullptr;
}

// With a null out it only counts the used slots, still up to max.
int copy_used(const NclipStatSlot* table, NclipStatSlot* out, int max) {
    int n = 0;
    for (int i = 0; i < k_stat_slots && n < max; ++i)
        if (table[i].key != 0) {
            if (out) out[n] = table[i];
            ++n;
        }
    return n;
}

// sz_far is not counted here; horizontal_factor adds to it once it has judged the vertex.
void sz_stats(uint32_t sz3) {
    const int32_t z = (int32_t)sz3;
    if (z < s_wide.sz_min) s_wide.sz_min = z;
    if (z > s_wide.sz_max) s_wide.sz_max = z;
    ++s_wide.sz_n;
}

// Returns p * a / b, truncated toward zero. A product that fits 32 unsigned bits takes the cheaper
// 32-bit division, which gives the same quotient; a negative or larger one uses 64 bits. With 3/4,
// 1000 gives 750 and -5 gives -15 / 4 = -3. b must not be 0.
int64_t apply_factor(int64_t p, int32_t a, int32_t b) {
    const int64_t prod = p * a;
    if (prod >= 0 && prod <= 0xFFFFFFFFLL && b > 0) return (int64_t)((uint32_t)prod / (uint32_t)b);
    return prod / b;
}

// The list holds addresses masked to 0x1FFFFFFF and site is compared as it comes, so the caller
// must pass it in that same form.
bool dome_site(uint32_t site) {
    for (int i = 0; i < g_ws_dome_call_sites_n; ++i)
        if (s_wide.dome_call_sites[i] == site) return true;
    return false;
}

inline int sign_of(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

// The result stays within 1 to 0xFFFF, except that an H of 0 is passed through. At 3/4 an H of 300
// becomes 225; at 1/2 an H of 1 would become 0 and is raised to 1. While netplay is active the
// setting stays stored but H is returned unscaled.
uint32_t gte_h_scaled(uint32_t h) {
    if (g_h_scale_num == g_h_scale_den || h == 0) return h;
    if (psx_netplay_active()) {
        if (!s_netplay_fov_warned) {
            s_netplay_fov_warned = true;
            std::fputs("kelvane: fov_scale ignored while netplay is active\n", stderr);
        }
        return h;
    }
    const int64_t v = (int64_t)h * g_h_scale_num / g_h_scale_den;
    if (v < 1) return 1;
    if (v > 0xFFFF) return 0xFFFF;
    return (uint32_t)v;
}

// Scales p and reports the factor used through num and den, with kind 0 for none, 1 for widescreen
// and 2 for the dome. The widescreen factor is tried first and returns at once, so the dome factor
// is reached only by vertices that escaped it: widescreen is off, the site is a dome call site, or
// suppression spared a far vertex. A 3/4 widescreen factor turns 1000 into 750.
int64_t horizontal_factor(int64_t p, uint32_t sz3, uint32_t site, int32_t* num, int32_t* den, int* kind) {
    *num = 1;
    *den = 1;
    *kind = 0;
    const bool sandbox = g_gte_replay_sandbox;
    if (!(g_ws_dome_call_sites_n > 0 && dome_site(site))) {
        const bool wide = g_ws_xnum != g_ws_xden && !gpu_ws_present_native_43();
        if (wide && s_wide.suppress) {
            if (!sandbox) sz_stats(sz3);
            // A vertex exactly at the threshold is far: with 900, a depth of 899 is still scaled
            // and 900 is not.
            if ((int32_t)sz3 < s_wide.far_threshold) {
                *num = g_ws_xnum;
                *den = g_ws_xden;
                *kind = 1;
                return apply_factor(p, g_ws_xnum, g_ws_xden);
            }
            if (!sandbox) ++s_wide.sz_far;
        } else if (wide) {
            *num = g_ws_xnum;
            *den = g_ws_xden;
            *kind = 1;
            return apply_factor(p, g_ws_xnum, g_ws_xden);
        }
    }
    if (g_ws_dome_on && g_ws_dome_num != g_ws_dome_den && !gpu_ws_present_native_43()) {
        const bool far = (int32_t)sz3 >= s_wide.far_threshold;
        if (!sandbox) {
            sz_stats(sz3);
            if (far) ++s_wide.sz_far;
        }
        if (far) {
            *num = g_ws_dome_num;
            *den = g_ws_dome_den;
            *kind = 2;
            return apply_factor(p, g_ws_dome_num, g_ws_dome_den);
        }
    }
    return p;
}

// The whole table is searched for the site before a free slot is taken, so a site never occupies
// two slots. Once all slots are in use, new sites are ignored while known ones keep counting.
void dome_probe_note(uint32_t site, uint32_t sz3) {
    if (!g_dome_probe_on || g_gte_replay_sandbox || (int32_t)sz3 < s_wide.dome_probe_thr) return;
    DomeSlot* slot = nullptr;
    for (auto& d : s_wide.dome_probe)
        if (d.count != 0 && d.site == site) {
            slot = &d;
            break;
        }
    if (!slot)
        for (auto& d : s_wide.dome_probe)
            if (d.count == 0) {
                slot = &d;
                break;
            }
    if (!slot) return;
    slot->site = site;
    ++slot->count;
    if ((int32_t)sz3 > slot->largest) slot->largest = (int32_t)sz3;
}

int64_t nclip_precise_value(int64_t area) {
    // Negating as unsigned keeps the most negative 64-bit value from overflowing.
    const uint64_t mag = area < 0 ? (uint64_t)0 - (uint64_t)area : (uint64_t)area;
    uint64_t r = (mag + 0x80000000ull) >> 32;
    if (r < 1) r = 1;
    if (r > 0x7FFFFFFF) r = 0x7FFFFFFF;
    return area < 0 ? -(int64_t)r : (int64_t)r;
}

// Compares the precise 16.16 points with the integer registers. agree and inside start true and
// can only be cleared, and one mismatch also stops later vertices from setting saturated. An
// earlier vertex may have set it already, so saturated means something only together with agree.
NclipVerdict nclip_classify(const int32_t* px16, const int32_t* py16, const int32_t* sx, const int32_t* sy,
                            const uint32_t* sz, uint32_t heff) {
    NclipVerdict v{true, true, false};
    for (int i = 0; i < 3; ++i) {
        // The shift rounds down, not toward zero, so -0.5 becomes pixel -1.
        const int32_t px = px16[i] >> 16, py = py16[i] >> 16;
        const bool base = v.agree && py == sy[i] && px >= -4095 && px <= 4095 && sz[i] != 0 && heff / 2 <= sz[i];
        // Screen X is clamped to -1024..1023, so a precise column of 1100 still agrees with a
        // stored 1023. Rows get no such allowance and must match exactly.
        const bool sat = (sx[i] == 1023 && px >= 1024) || (sx[i] == -1024 && px < -1024);
        if (base && sat) v.saturated = true;
        v.agree = base && (sat || px == sx[i]);
        // Stricter than the depth test above: with heff 300 and a depth of 150 the vertex can
        // still agree, but it is no longer inside. Coordinates on the clamp limits are excluded as
        // well, since they may stand for a point further out.
        if (sx[i] < -1023 || sx[i] > 1022 || sy[i] < -1023 || sy[i] > 1022 || heff >= 2 * sz[i]) v.inside = false;
    }
    return v;
}

// Takes the integer NCLIP result e and returns it, possibly replaced. First a precise area of the
// opposite sign may override it; then the precise sign is recorded for the later sign queries;
// last, a projective pose may override it again. The recorded native value is e as it stands
// between the first and last step.
int64_t nclip_enhance(const GTEState* s, int64_t e) {
    const bool sandbox = g_gte_replay_sandbox;
    const bool spec = g_speculative_depth != 0;
    // Each half goes through uint16_t first, or a negative X would spread its sign bits over Y.
    const uint32_t sxy[3] = {(uint16_t)s->SXY0.x | ((uint32_t)(uint16_t)s->SXY0.y << 16),
                             (uint16_t)s->SXY1.x | ((uint32_t)(uint16_t)s->SXY1.y << 16),
                             (uint16_t)s->SXY2.x | ((uint32_t)(uint16_t)s->SXY2.y << 16)};
    if (g_geom_enabled && !sandbox && !spec && !psx_overlay_shadow_diff_active()) {
        int64_t area = 0;
        // A zero e has sign 0, so any nonzero precise area counts as different and may replace it.
        // When the signs match, the integer result is kept unchanged.
        if (s_nclip_src.nclip_precise(sxy, &area) && area != 0 && sign_of(area) != sign_of(e)) {
            const int culling = s_nclip_src.culling();
            pgxp_note_nclip(1, culling);
            if (culling) e = nclip_precise_value(area);
        }
    }

    GteNclipState& n = g_gte_nclip;
    // The last record must move to previous before it is refilled. Both are marked invalid during
    // a replay or speculation, so no precise answer can come from such a run.
    n.previous = n.last;
    n.previous.precise_valid = n.last.precise_valid && !sandbox && !spec;
    n.last.native = (int32_t)e;
    n.last.precise_valid = false;
    n.last.horizontal_saturated = false;
    n.last_zero_safe = false;

    if (s_nclip_src.precise_on() && !sandbox && !spec) {
        int32_t px16[3], py16[3];
        bool all = true;
        // The lookups stop at the first failure and leave the remaining entries unset, so px16 and
        // py16 may be read only when all is true.
        for (uint32_t i = 0; i < 3; ++i) all = all && s_nclip_src.sxy_checked(i, sxy[i], 1, &px16[i], &py16[i]);
        if (!all) {
            ++g_gte_nclip.fallbacks;
        } else {
            ++g_gte_nclip.precise_hits;
            // Twice the signed area, the same formula as NCLIP on 16.16 inputs. Points (0,0),
            // (10,0) and (0,10) give 10 * 10 = 100 in pixel units, hence sign +1.
            const int64_t area = (int64_t)px16[0] * ((int64_t)py16[1] - py16[2]) +
                                 (int64_t)px16[1] * ((int64_t)py16[2] - py16[0]) +
                                 (int64_t)px16[2] * ((int64_t)py16[0] - py16[1]);
            g_gte_nclip.last.precise_sign = sign_of(area);
            g_gte_nclip.last.precise_valid = true;
            g_gte_nclip.last.generation = g_geom_generation;
            const int32_t sx[3] = {s->SXY0.x, s->SXY1.x, s->SXY2.x};
            const int32_t sy[3] = {s->SXY0.y, s->SXY1.y, s->SXY2.y};
            // The depth queue is one entry longer than the screen queue, so SXY0 to SXY2 belong to
            // SZ1 to SZ3, not to SZ0 to SZ2.
            const uint32_t sz[3] = {s->SZ1, s->SZ2, s->SZ3};
            const NclipVerdict v = nclip_classify(px16, py16, sx, sy, sz, gte_h_scaled(s->H));
            g_gte_nclip.last.horizontal_saturated = v.agree && v.saturated;
            // Marks a zero that comes from whole-pixel rounding and not from clamping or a
            // division at its limit; gte_nclip_zero_positive relies on it.
            g_gte_nclip.last_zero_safe = e == 0 && v.agree && v.inside && !v.saturated;
            // An integer result of 0 against a nonzero precise sign counts as a disagreement too.
            const bool disagree =
                (g_gte_nclip.last.precise_sign < 0 && e >= 0) || (g_gte_nclip.last.precise_sign > 0 && e <= 0);
            if (disagree) ++g_gte_nclip.disagreements;
            uint32_t key = g_debug_last_store_pc;
            // Key 0 means an empty slot, so a store PC of 0 is counted under 1.
            if (key == 0) key = 1;
            if (NclipStatSlot* slot = stat_slot(g_gte_nclip.func, &g_gte_nclip.func_dropped, key)) {
                ++slot->calls;
                if (disagree) ++slot->events[0];
                bool edge = false;
                for (int i = 0; i < 3; ++i)
                    edge = edge || sx[i] == -1024 || sx[i] == 1023 || sy[i] == -1024 || sy[i] == 1023;
                if (edge) ++slot->events[1];
                slot->last_frame = (uint32_t)g_frame_count;
            }
        }
    }

    if (g_render_pose.projective && gpu_render_projective_enabled()) {
        float p[3][4];
        bool all = true;
        for (uint32_t i = 0; i < 3; ++i) all = all && pgxp_get_gte_projection(i, sxy[i], p[i]);
        if (all) {
            // The sign of this 3x3 determinant gives the winding. Only the sign carries over: e
            // becomes 1 or -1, and a determinant of 0 leaves it as it was.
            const double v = (double)p[0][0] * ((double)p[1][1] * p[2][2] - (double)p[1][2] * p[2][1]) -
                             (double)p[0][1] * ((double)p[1][0] * p[2][2] - (double)p[1][2] * p[2][0]) +
                             (double)p[0][2] * ((double)p[1][0] * p[2][1] - (double)p[1][1] * p[2][0]);
            const int vs = v > 0 ? 1 : (v < 0 ? -1 : 0);
            if (vs != 0 && vs != sign_of(e)) e = vs;
        }
    }
    return e;
}

}  // namespace Kelvane::GTE

using namespace Kelvane::GTE;

// The factor is 4/3 divided by the aspect, in lowest terms: 16:9 gives 36/48 = 3/4, and 4:3 gives
// 1/1. Returns the reduced denominator. A value of zero or below restores 1/1 and returns 1 if num
// was positive, otherwise 0.
extern "C" int gte_set_display_aspect(int num, int den) {
    if (num <= 0 || den <= 0) {
        g_ws_xnum = g_ws_xden = 1;
        projection_plain_refresh();
        return num > 0;
    }
    const int64_t a = 4LL * den, b = 3LL * num;
    const int64_t g = gcd64(a, b);
    g_ws_xnum = (int32_t)(a / g);
    g_ws_xden = (int32_t)(b / g);
    projection_plain_refresh();
    return g_ws_xden;
}

extern "C" void gte_get_display_squash(int32_t* num, int32_t* den) {
    if (num) *num = g_ws_xnum;
    if (den) *den = g_ws_xden;
}

// The fraction is stored unreduced; 2/2 still counts as no scaling because only equality is
// tested. Values of zero or below restore 1/1.
extern "C" int gte_set_fov_scale(int num, int den) {
    if (num <= 0 || den <= 0) {
        g_h_scale_num = g_h_scale_den = 1;
    } else {
        g_h_scale_num = num;
        g_h_scale_den = den;
    }
    projection_plain_refresh();
    return 1;
}

// Only reads and checks the value; the caller has to apply it. A missing file, table or key gives
// 1.0 silently, while a bad value or a parse error gives 1.0 with one line on stderr.
extern "C" double psx_projection_scale_load_config(const char* path) {
    // The parser's messages span lines; the report stays on one.
    auto refuse = [](const std::string& why) {
        std::string line;
        for (char c : why) {
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
            // Runs of blanks shrink to one and leading ones are dropped.
            if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
            line += c;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::fprintf(stderr, "kelvane: [video] fov_scale ignored (%s); using 1.0 (faithful)\n", line.c_str());
        return 1.0;
    };
    // No game file (a plain disc) leaves the key absent, which is no error.
    std::error_code absent;
    if (!path || !path[0] || !std::filesystem::exists(path, absent)) return 1.0;
    try {
        const Kelvane::TomlDoc root = Kelvane::parse_config_toml(path);
        if (!root.is_table() || !root.contains("video")) return 1.0;
        const Kelvane::TomlValue video = root.at("video");
        if (!video.is_table() || !video.contains("fov_scale")) return 1.0;
        const Kelvane::TomlValue v = video.at("fov_scale");
        double d;
        // An integer is accepted too, so fov_scale = 2 works like 2.0.
        if (v.is_integer())
            d = (double)v.as_integer();
        else if (v.is_floating())
            d = v.as_floating();
        else
            return refuse("must be a number");
        // TOML floats can be inf or nan, hence the finite test beside the range.
        if (!(std::isfinite(d) && d > 0.0 && d <= 8.0)) return refuse("must be > 0 and <= 8");
        return d;
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
}

extern "C" int gte_ws_set_suppress(int on) {
    s_wide.suppress = on != 0;
    return s_wide.suppress;
}

extern "C" int gte_ws_set_far_threshold(int threshold) {
    s_wide.far_threshold = threshold;
    return s_wide.far_threshold;
}

extern "C" int gte_ws_get_far_threshold(void) { return s_wide.far_threshold; }

// Reading also restarts the statistics, so each call covers the vertices since the one before.
// With no vertices the minimum is reported as 0, not as its starting value.
extern "C" void gte_ws_get_sz_stats(int32_t* min, int32_t* max, int32_t* count, int32_t* far_count) {
    if (min) *min = s_wide.sz_n ? s_wide.sz_min : 0;
    if (max) *max = s_wide.sz_max;
    if (count) *count = s_wide.sz_n;
    if (far_count) *far_count = s_wide.sz_far;
    s_wide.sz_min = 0x7FFFFFFF;
    s_wide.sz_max = s_wide.sz_n = s_wide.sz_far = 0;
}

// The reverse of the widescreen factor, accepted only for aspects wider than 4:3: 16:9 gives
// 48/36, while 4:3 fails 12 < 12 and falls back to 1/1. The fraction is not reduced, so 16:9
// returns 48.
extern "C" int gte_ws_set_dome_expand(int on, int num, int den) {
    g_ws_dome_on = on != 0;
    // The factor is kept as 3*num : 4*den, so both must fit an int.
    if (num > 0 && den > 0 && num <= INT32_MAX / 3 && den <= INT32_MAX / 4 && 4LL * den < 3LL * num) {
        g_ws_dome_num = 3 * num;
        g_ws_dome_den = 4 * den;
    } else {
        g_ws_dome_num = g_ws_dome_den = 1;
    }
    projection_plain_refresh();
    return g_ws_dome_num;
}

// Masking makes mirrored addresses equal: 0x80012340 is stored as 0x00012340. A null list or a
// negative count empties it, and entries past 32 are ignored.
extern "C" void gte_ws_configure_dome_sites(const uint32_t* sites, int count) {
    int n = count < 0 ? 0 : (count > 32 ? 32 : count);
    if (!sites) n = 0;
    for (int i = 0; i < n; ++i) s_wide.dome_call_sites[i] = sites[i] & 0x1FFFFFFFu;
    g_ws_dome_call_sites_n = n;
}

// Switching on clears the table, while switching off keeps it for gte_dome_probe_dump. A threshold
// of 0 or less keeps the current one.
extern "C" void gte_dome_probe(int on, int threshold) {
    g_dome_probe_on = on != 0;
    if (threshold > 0) s_wide.dome_probe_thr = threshold;
    if (on) std::memset(s_wide.dome_probe, 0, sizeof s_wide.dome_probe);
}

extern "C" int gte_dome_probe_dump(uint32_t* sites, uint32_t* counts, int32_t* largest_sz3, int max) {
    int n = 0;
    for (const auto& d : s_wide.dome_probe) {
        if (n >= max) break;
        if (d.count == 0) continue;
        if (sites) sites[n] = d.site;
        if (counts) counts[n] = d.count;
        if (largest_sz3) largest_sz3[n] = d.largest;
        ++n;
    }
    return n;
}

extern "C" void gte_render_pose_get(GteRenderPose* out) {
    if (out) *out = g_render_pose;
}

// Copied as raw bytes, with the size assertion guarding the layout. Null keeps the current pose.
extern "C" void gte_render_pose_set(const GteRenderPose* pose) {
    if (!pose) return;
    static_assert(sizeof(GteRenderPose) == 176);
    std::memcpy(&g_render_pose, pose, sizeof g_render_pose);
    static const int32_t k_identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    // 4096 is 1.0 in 4.12, so an enabled pose with the identity matrix does not count as a
    // rotation.
    g_render_rotate = g_render_pose.enabled != 0 && std::memcmp(g_render_pose.m, k_identity, sizeof k_identity) != 0;
    std::memcpy(g_render_view, g_render_pose.view, sizeof g_render_view);
    projection_plain_refresh();
}

extern "C" void gte_render_view_get(int32_t* xyz) {
    if (xyz) std::memcpy(xyz, g_render_view, sizeof g_render_view);
}

// The view is held both in the pose and on its own; both must be written, or gte_render_pose_get
// would return an old one.
extern "C" void gte_render_view_set(const int32_t* xyz) {
    if (!xyz) return;
    std::memcpy(g_render_pose.view, xyz, sizeof g_render_view);
    std::memcpy(g_render_view, xyz, sizeof g_render_view);
    projection_plain_refresh();
}

extern "C" void gte_nclip_exact_set_enabled(int on) { g_gte_nclip.exact_enabled = on; }
extern "C" int gte_nclip_exact_enabled(void) { return g_gte_nclip.exact_enabled; }

// Answers only if the last NCLIP had precise data, was clamped in X and returned this same native
// value in the current geometry generation. On false, sign is left untouched and the caller must
// decide by itself.
extern "C" bool gte_nclip_native_wide_sign(int native, int* sign) {
    if (!g_gte_nclip.last.precise_valid || !g_gte_nclip.last.horizontal_saturated || native != g_gte_nclip.last.native ||
        g_gte_nclip.last.generation != g_geom_generation || quiet())
        return false;
    if (sign) *sign = g_gte_nclip.last.precise_sign;
    return true;
}

// The same test on the record before the last, for a caller whose NCLIP has since been followed by
// another.
extern "C" bool gte_nclip_native_wide_previous_sign(int native, int* sign) {
    if (!g_gte_nclip.previous.precise_valid || !g_gte_nclip.previous.horizontal_saturated ||
        native != g_gte_nclip.previous.native || g_gte_nclip.previous.generation != g_geom_generation || quiet())
        return false;
    if (sign) *sign = g_gte_nclip.previous.precise_sign;
    return true;
}

// True when the integer result was 0 but the precise sign is positive. In the site table events[0]
// counts those answers and events[1] the calls without usable data; a usable zero or negative sign
// adds only to calls.
extern "C" bool gte_nclip_zero_positive(int skip, uint32_t site) {
    const bool usable = !skip && g_gte_nclip.last.native == 0 && g_gte_nclip.exact_enabled && s_nclip_src.precise_on() &&
                        g_gte_nclip.last.precise_valid && g_gte_nclip.last_zero_safe &&
                        g_gte_nclip.last.generation == g_geom_generation && !quiet() && !psx_overlay_shadow_diff_active();
    const bool answer = usable && g_gte_nclip.last.precise_sign > 0;
    if (!quiet()) {
        if (NclipStatSlot* slot = stat_slot(g_gte_nclip.site, &g_gte_nclip.site_dropped, site)) {
            ++slot->calls;
            if (answer)
                ++slot->events[0];
            else if (!usable)
                ++slot->events[1];
            slot->last_frame = (uint32_t)g_frame_count;
        }
    }
    return answer;
}

// Uses the recorded precise sign if native matches the last result, otherwise the sign of native
// itself. With native 5 and a precise sign of -1 it returns -1 and counts events[0]; falling back
// counts events[1].
extern "C" int gte_nclip_exact_sign(int native, uint32_t site) {
    int result = sign_of(native);
    const bool used = g_gte_nclip.exact_enabled && g_gte_nclip.last.precise_valid && native == g_gte_nclip.last.native;
    if (used) result = g_gte_nclip.last.precise_sign;
    if (!quiet()) {
        if (NclipStatSlot* slot = stat_slot(g_gte_nclip.site, &g_gte_nclip.site_dropped, site)) {
            ++slot->calls;
            if (!used)
                ++slot->events[1];
            else if (result != sign_of(native))
                ++slot->events[0];
            slot->last_frame = (uint32_t)g_frame_count;
        }
    }
    return result;
}

extern "C" void gte_nclip_precise_stats(uint64_t* hits, uint64_t* fallbacks, uint64_t* disagreements) {
    if (hits) *hits = g_gte_nclip.precise_hits;
    if (fallbacks) *fallbacks = g_gte_nclip.fallbacks;
    if (disagreements) *disagreements = g_gte_nclip.disagreements;
}

extern "C" int gte_nclip_func_stats(NclipStatSlot* out, int max) { return copy_used(g_gte_nclip.func, out, max); }
extern "C" int gte_nclip_site_stats(NclipStatSlot* out, int max) { return copy_used(g_gte_nclip.site, out, max); }

// Clears only the two tables and their drop counters; the hit, fallback and disagreement totals
// run on until power-on.
extern "C" void gte_nclip_stats_reset(void) {
    std::memset(g_gte_nclip.func, 0, sizeof g_gte_nclip.func);
    std::memset(g_gte_nclip.site, 0, sizeof g_gte_nclip.site);
    g_gte_nclip.func_dropped = g_gte_nclip.site_dropped = 0;
}

extern "C" void gte_nclip_stats_dropped(uint32_t* func_dropped, uint32_t* site_dropped) {
    if (func_dropped) *func_dropped = g_gte_nclip.func_dropped;
    if (site_dropped) *site_dropped = g_gte_nclip.site_dropped;
}

// The refresh must come last, since it reads the settings restored above it.
extern "C" void gte_projection_power_on_reset(void) {
    g_ws_xnum = g_ws_xden = 1;
    g_h_scale_num = g_h_scale_den = 1;
    s_wide = {};
    g_ws_dome_on = 0;
    g_ws_dome_num = g_ws_dome_den = 1;
    g_ws_dome_call_sites_n = 0;
    g_dome_probe_on = 0;
    g_render_pose = {};
    g_render_rotate = false;
    std::memset(g_render_view, 0, sizeof g_render_view);
    g_gte_nclip = {};
    s_nclip_src = k_nclip_pgxp;
    projection_plain_refresh();
}

extern "C" void gte_projection_warnings_reset_for_test(void) { s_netplay_fov_warned = false; }

// The struct is copied, so the caller need not keep it. Its pointers are called without a null
// check, so a test must fill in all four.
extern "C" void gte_nclip_sources_for_test(const GteNclipSources* sources) {
    s_nclip_src = sources ? *sources : k_nclip_pgxp;
}
