// Widened screen tests at the game's cull sites: every predicate here reduces
// to the plain instruction when there is no margin, so a site costs nothing
// while widescreen is off or the frame is shown 4:3.
#include <cmath>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/widescreen/ws_internal.h"
#include "runtime/patches/widescreen/ws_sites_internal.h"

namespace Kelvane {

// Re-decides the game's screen-edge tests with a horizontal margin added, so that objects in the
// revealed side strips are not dropped. The simple helpers take register values and return a
// widened compare or bound, while the site variants first look an instruction up by physical
// address and word and leave the plain outcome alone when no record matches. The cone test also
// keeps state: latches in g_ws_cone carry an object's last decision into later frames, and
// counters record why it was kept or rejected. Two scanners at the end recognise cull patterns in
// raw instruction words.
WsConeState g_ws_cone;
WsCullStats g_ws_cull_stats;

// An active split-screen layout wins and gives the half width. Otherwise the width comes from the
// CRTC's horizontal range divided by the dot divider and rounded to a multiple of 4: a range of
// 2560 with divider 8 gives 320. An empty or reversed range falls back to the nominal width of the
// mode.
int32_t ws_margin_display_width(void) {
    int32_t lw = 0;
    if (ws_local_viewport_layout(nullptr, &lw, nullptr, nullptr)) return lw;
    static const int32_t k_div[4] = {10, 8, 5, 4};
    static const int32_t k_width[4] = {256, 320, 512, 640};
    uint32_t x1 = 0, x2 = 0, hres1 = 0, hres2 = 0;
    gpu_get_crtc_debug(&x1, &x2, nullptr, nullptr, &hres1, &hres2);
    const int32_t div = hres2 ? 7 : k_div[hres1 & 3];
    int32_t w = hres2 ? 368 : k_width[hres1 & 3];
    if (x2 > x1) {
        w = int32_t(((x2 - x1) / uint32_t(div) + 2) & ~3u);
        if (w == 0) w = 4;
    }
    // The cap bounds the result however long the programmed range is.
    return w > 640 ? 640 : w;
}

// Adding w / 4, half of the divisor w / 2, rounds non-negative values to the nearest pixel: 107 on
// a 640-wide display becomes (17120 + 160) / 320 = 54. Widths below 64 are treated as unusable and
// leave v as it is.
int32_t ws_scale_to_320(int32_t v) {
    const int32_t w = ws_margin_display_width();
    if (w < 64 || w / 2 == 160) return v;
    return int32_t((int64_t(v) * 160 + w / 4) / (w / 2));
}

void ws_cone_state_clear(void) { g_ws_cone = {}; }

// Clears the latches, totals and per-site counters but leaves the site records themselves in
// place, since they are configuration and not run-time state.
void ws_cull_power_on_reset(void) {
    ws_cone_state_clear();
    for (WsAspectConeSite& site : g_ws_sites.aspect_cone_sites) std::memset(site.counters, 0, sizeof site.counters);
    g_ws_cull_stats = {};
}

}  // namespace Kelvane

using namespace Kelvane;

namespace {

// Drops the top three address bits, so the cached and uncached mirrors 0x80010000 and 0xA0010000
// both compare as 0x00010000.
constexpr uint32_t k_phys = 0x1FFFFFFFu;

inline int32_t s16(uint32_t v) { return int16_t(uint16_t(v & 0xFFFF)); }
// Keeps the low 32 bits, so sums computed in 64 bits wrap the way a guest register would, without
// signed overflow on the host.
inline int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
inline int32_t margin() { return psx_ws_x_margin(); }

// c / d rounded half away from zero (d > 0).
int64_t div_round(int64_t c, int64_t d) { return c >= 0 ? (c + d / 2) / d : -((d / 2 - c) / d); }

// Matching the instruction word as well as the address keeps a record from applying when different
// code occupies that address. ws_record_maybe rejects addresses before the linear scan.
template <typename T> const T* find_site(const T* list, int32_t n, uint32_t pc, uint32_t word) {
    const uint32_t a = pc & k_phys;
    if (!ws_record_maybe(a)) return nullptr;
    for (int32_t i = 0; i < n; i++)
        if (list[i].addr == a && list[i].word == word) return &list[i];
    return nullptr;
}

bool is_width_imm(uint32_t imm) {
    for (int32_t i = 0; i < g_ws_sites.cull_w_n; i++)
        if (g_ws_sites.cull_w_imms[i] == imm) return true;
    return false;
}
bool is_height_imm(uint32_t imm) {
    for (int32_t i = 0; i < g_ws_sites.cull_h_n; i++)
        if (g_ws_sites.cull_h_imms[i] == imm) return true;
    return false;
}
// Primary opcodes 10 and 11 are SLTI and SLTIU, whose low 16 bits hold the immediate.
bool is_width_slti(uint32_t w) {
    const uint32_t op = w >> 26;
    return (op == 10 || op == 11) && is_width_imm(w & 0xFFFF);
}

// The order is shared by the totals table in count(), the per-site counters array and
// gpu_ws_aspect_cone_totals, so a new or moved entry must change in all of them.
enum ConeCounter { k_calls, k_identity, k_vanilla, k_visible, k_guard, k_hysteresis, k_outside, k_queue };

void count(WsAspectConeSite& s, ConeCounter c) {
    uint64_t* totals[8] = {&g_ws_cone.calls,          &g_ws_cone.identity_43, &g_ws_cone.vanilla_keep,
                           &g_ws_cone.visible_keep,   &g_ws_cone.guard_keep,  &g_ws_cone.hysteresis_keep,
                           &g_ws_cone.outside_reject, &g_ws_cone.queue_reject};
    ++*totals[c];
    ++s.counters[c];
}

// The latch entry of (site, object): a live match, else the first free or
// stale slot, else the oldest of the eight probed.
WsConeLatch& latch_entry(uint32_t site, uint32_t object) {
    const uint32_t now = uint32_t(g_frame_count);
    const uint32_t slot = ((object / 4) * 433u ^ (site / 4) * 119u) & 511u;
    // An entry expires after 120 frames without use. Unsigned subtraction keeps the age right when
    // the frame counter wraps, and object 0 marks a free slot, so a null object never finds an
    // earlier latch.
    auto stale = [now](const WsConeLatch& e) { return e.object == 0 || now - e.frame > 120; };
    // All eight slots are searched for a live match before one is reused; taking the first free
    // slot at once could miss a match further along and lose its latched state.
    for (uint32_t k = 0; k < 8; k++) {
        WsConeLatch& e = g_ws_cone.latches[(slot + k) & 511];
        if (e.site == site && e.object == object && !stale(e)) {
            e.frame = now;
            return e;
        }
    }
    WsConeLatch* pick = nullptr;
    for (uint32_t k = 0; k < 8 && !pick; k++) {
        WsConeLatch& e = g_ws_cone.latches[(slot + k) & 511];
        if (stale(e)) pick = &e;
    }
    if (!pick) {
        pick = &g_ws_cone.latches[slot];
        for (uint32_t k = 1; k < 8; k++) {
            WsConeLatch& e = g_ws_cone.latches[(slot + k) & 511];
            if (e.frame < pick->frame) pick = &e;
        }
    }
    *pick = {site, object, now, 0};
    // A claimed slot starts unlatched, so a newly seen object gets no hysteresis until it has been
    // kept once.
    return *pick;
}

}  // namespace

extern "C" {

// The margin is in display pixels; tests written for a 320-wide projection need it rescaled, or a
// 640-wide mode would widen them twice as far.
int32_t psx_ws_x_margin_320(void) { return ws_scale_to_320(margin()); }

// The guard is added only to a positive margin, so the result stays 0 when nothing extra is shown.
int32_t psx_ws_activation_margin(void) {
    const int32_t m = margin();
    return m <= 0 ? 0 : m + g_ws_sites.activation_guard_pixels;
}

// Returns whether the branch is taken. With a margin of 53, x = -53 still falls through and x =
// -54 branches.
int psx_ws_cull_bltz(int32_t v) { return int64_t(v) < -int64_t(margin()); }

// The margin is clamped at 0, so a negative one cannot make the test stricter than the plain sign
// check.
int psx_ws_cull_bgez(int32_t v) {
    const int32_t m = margin();
    return int64_t(v) >= -int64_t(m > 0 ? m : 0);
}

// The coordinate sits in the upper half of the register, so the margin is moved up by 16 bits too:
// 53 pixels put the threshold at -53 * 65536.
int psx_ws_cull_bltz_hi(int32_t v) {
    const int32_t m = margin();
    return int64_t(v) < -(int64_t(m > 0 ? m : 0) * 65536);
}

// Yields the whole register value of the load, with the bound in its upper half pushed away from
// zero. An immediate of 320 with a margin of 53 gives 373 << 16, and zero stays zero because it
// has no side to grow towards.
uint32_t psx_ws_cull_lui_hi(uint32_t word) {
    const int32_t s = s16(word), m = margin();
    if (m <= 0) return uint32_t(s) << 16;
    if (s == 0) return 0;
    return uint32_t(s > 0 ? s + m : s - m) << 16;
}

int psx_ws_cull_slti(int32_t v, int32_t imm) { return v < wrap(int64_t(imm) + margin()); }

// The lower bound moves the other way, so the margin is subtracted from the immediate taken from
// the instruction word.
int psx_ws_cull_slti_lower(int32_t v, uint32_t word) { return v < wrap(int64_t(s16(word)) - margin()); }

// An unsigned compare tests 0 <= x < imm in one step. Shifting x by m and growing the limit by 2m
// turns that into -m <= x < imm + m: with 320 and 53, x = -53 becomes 0 and x = 372 becomes 425,
// both below 426, while 373 fails.
int psx_ws_cull_sltiu(int32_t v, int32_t imm) {
    const int64_t m = margin();
    return uint32_t(wrap(s16(uint32_t(v)) + m)) < uint32_t(wrap(int64_t(imm) + 2 * m));
}

// Same shifted range as the SLTIU form, but the sum is cut to 16 bits after the margin is added,
// so the upper half of the register has no effect on the result.
int psx_ws_cull_vxrange(int32_t v, uint32_t word) {
    const int64_t m = margin();
    return (uint32_t(wrap(int64_t(v) + m)) & 0xFFFFu) < uint32_t(wrap(s16(word) + 2 * m));
}

// Only the left side is widened here, to four margins; b is used as the right limit unchanged.
// With a margin of 53 and b = 373 the accepted band is -212 to 372.
int psx_ws_cull_sltu_band(uint32_t a, uint32_t b) {
    const int32_t m = margin();
    if (m <= 0) return a < b;
    const int32_t s = s16(a);
    return int64_t(s) >= -4 * int64_t(m) && s < int32_t(b);
}

// Moves a signed bound outwards on its own side, so -160 and 160 become -213 and 213 with a margin
// of 53. Zero is left alone.
int32_t psx_ws_screen_x_bound(int32_t v) {
    const int64_t m = margin();
    if (v < 0) return wrap(v - m);
    if (v == 0) return 0;
    return wrap(v + m);
}

// Scales the bound by the widened width over 320 instead of adding pixels: with a margin of 53,
// 160 becomes 160 * 426 / 320 = 213.
int32_t psx_ws_player_x_bound(int32_t v) {
    const int32_t m = psx_ws_x_margin_320();
    if (m <= 0) return v;
    return wrap((2 * int64_t(m) + 320) * v / 320);
}

// Multiplies by the ratio of the configured aspect to 4:3, that is 3 * num / (4 * den). At 16:9 a
// bound of 3000 becomes 4000.
int32_t psx_ws_depth_bound(int32_t v) {
    if (margin() <= 0 || ws_cfg_den <= 0) return v;
    return wrap(div_round(int64_t(v) * ws_cfg_num * 3, int64_t(ws_cfg_den) * 4));
}

// Applies the inverse ratio to the depth bound, so the component shrinks as the picture widens:
// 4096 becomes 3072 at 16:9. In split screen the ratio is the local native width over its
// presented width.
int32_t psx_ws_plane_nx(int32_t v) {
    if (margin() <= 0) return v;
    int32_t lw = 0, pw = 0;
    int64_t n, d;
    if (ws_local_viewport_layout(nullptr, &lw, &pw, nullptr)) {
        n = int64_t(v) * lw;
        d = pw;
    } else {
        n = int64_t(v) * ws_cfg_den * 4;
        d = int64_t(ws_cfg_num) * 3;
    }
    // A zero or negative divisor would break div_round, so the value passes through unchanged.
    if (d <= 0) return v;
    return wrap(div_round(n, d));
}

// With a margin the bound becomes the largest signed value, which effectively lifts the limit.
int32_t psx_ws_xclip_bound(int32_t v) { return margin() <= 0 ? v : 0x7FFFFFFF; }

// Only the exact screen edges move: with width 320 and margin 53, 0 becomes -53 and 320 becomes
// 373. Other values may be real clip positions inside the picture and are returned as given.
int32_t psx_ws_clip_edge_x(int32_t v, int32_t width) {
    const int64_t m = margin();
    if (m <= 0) return v;
    if (v == 0) return wrap(-m);
    if (v == width) return wrap(int64_t(width) + m);
    return v;
}

// Applies only in mode 1 while both split halves were seen within the last 8 frames, and only to a
// value that is exactly half the display width. The division rounds up: with a ratio of 4 to 3,
// 160 becomes 120.
int32_t psx_ws_local_viewport_width(int32_t v) {
    if (!ws_local_viewport_cfg || ws_mode != 1 || ws_xnum <= 0) return v;
    if (split_recent_left_age > 8 || split_recent_right_age > 8) return v;
    if (!ws_local_viewport_gate_matches() || v <= 0) return v;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    if (2 * int64_t(v) != d.width) return v;
    return wrap((int64_t(v) * ws_xden + ws_xnum - 1) / ws_xnum);
}

// Scales by (half + m) / half, so with half = 160 and a margin of 53 the value 100 becomes 133.
// The result saturates instead of wrapping, because a wrapped bound would change sign and invert
// the compare.
int32_t psx_ws_cull_scale(int32_t v, uint32_t half) {
    const int32_t m = psx_ws_x_margin_320();
    if (int32_t(half) <= 0 || m <= 0) return v;
    const int64_t r = int64_t(v) * (int64_t(half) + m) / int64_t(half);
    return r < INT32_MIN ? INT32_MIN : (r > INT32_MAX ? INT32_MAX : int32_t(r));
}

// Returns 1 when the site is known, even if out is null, so a caller can ask without computing.
// The record says which operand to scale, and function code 0x2A selects the signed compare over
// the unsigned one.
int psx_ws_cull_scale_site(uint32_t pc, uint32_t word, uint32_t a, uint32_t b, uint32_t* out) {
    const WsScaleSite* s = find_site(g_ws_sites.cull_scale_sites, g_ws_sites.cull_scale_n, pc, word);
    if (!s) return 0;
    if (!out) return 1;
    if (s->operand_rt)
        b = uint32_t(psx_ws_cull_scale(int32_t(b), uint32_t(s->half)));
    else
        a = uint32_t(psx_ws_cull_scale(int32_t(a), uint32_t(s->half)));
    *out = (word & 0x3F) == 0x2A ? uint32_t(int32_t(a) < int32_t(b)) : uint32_t(a < b);
    return 1;
}

int32_t psx_ws_cull_keep_result(uint32_t status, int32_t forced) {
    return margin() <= 0 ? int32_t(status) : (forced != 0);
}

int psx_ws_cull_keep_site(uint32_t pc, uint32_t word, uint32_t computed, uint32_t* out) {
    const WsKeepSite* s = find_site(g_ws_sites.cull_keep_sites, g_ws_sites.cull_keep_n, pc, word);
    if (!s) return 0;
    if (out) *out = uint32_t(psx_ws_cull_keep_result(computed, s->result));
    return 1;
}

// With a margin, only the bits in the mask still reject. A value of 1 with mask 4 is rejected at
// 4:3 and kept when wide.
int32_t psx_ws_masked_reject(int32_t value, uint32_t mask) {
    return margin() > 0 ? (uint32_t(value) & mask) != 0 : value != 0;
}

// The count and margin checks come before the lookup so the common case leaves early with the
// branch outcome unchanged.
int psx_ws_masked_reject_site(uint32_t pc, uint32_t word, uint32_t rs, int taken) {
    if (g_ws_sites.masked_reject_n == 0 || margin() <= 0) return taken;
    const WsMaskedRejectSite* s = find_site(g_ws_sites.masked_reject_sites, g_ws_sites.masked_reject_n, pc, word);
    return s ? (rs & s->mask) != 0 : taken;
}

// Handles an x packed in the upper half of the register. The wide test is used only when both low
// halves are zero and the limit is between 1 and 1024; other operands get the plain unsigned
// compare, as they do not have the expected packed form.
int psx_ws_cull_packed_x_site(uint32_t pc, uint32_t word, uint32_t a, uint32_t b, uint32_t* out) {
    if (!find_site(g_ws_sites.packed_x_sites, g_ws_sites.packed_x_n, pc, word)) return 0;
    if (!out) return 1;
    const int64_t m = margin();
    if (m > 0 && b >= 1 && b <= 0x0400FFFFu && (a & 0xFFFF) == 0 && (b & 0xFFFF) == 0) {
        const int64_t x = int32_t(a) >> 16, limit = b >> 16;
        *out = (x + m >= 0) && (x + m < limit + 2 * m);
    } else {
        *out = a < b;
    }
    return 1;
}

// Bit 15 of the ANDed vertex words survives only if each folded x is negative. It is cleared when
// b's x lies within the margin: with 53, folding x = -40 clears it although -40 is negative. Later
// ANDs cannot set the bit again, so one visible vertex is enough.
uint32_t psx_ws_cull_sxy_and(uint32_t a, uint32_t b) {
    uint32_t r = a & b;
    const int32_t m = margin();
    if ((r & 0x8000u) && m > 0 && s16(b) >= -m) r &= ~0x8000u;
    return r;
}

// Returns the vertex register of a fold only while the consumer and the other folds of the same
// record still hold their expected words in memory. A partly matching chain is ignored, and 0
// means no match.
int psx_ws_sxy_cull_vertex_reg(uint32_t pc, uint32_t word, PsxWsReadWordFn read_word) {
    if (!read_word) return 0;
    const uint32_t a = pc & k_phys;
    if (!ws_record_maybe(a)) return 0;
    for (int32_t i = 0; i < g_psx_ws_sxy_cull_n; i++) {
        const WsSxySite& s = g_ws_sites.sxy_cull_sites[i];
        int j = -1;
        for (uint32_t k = 0; k < s.folds; k++)
            if (s.fold_addr[k] == a && s.fold_word[k] == word) j = int(k);
        if (j < 0 || read_word(s.consumer_addr) != s.consumer_word) continue;
        bool chain = true;
        for (uint32_t k = 0; k < s.folds && chain; k++)
            if (int(k) != j && read_word(s.fold_addr[k]) != s.fold_word[k]) chain = false;
        if (chain) return int(s.vertex_reg[j]);
    }
    return 0;
}

// Collects the vertex registers recorded for this instruction as a bit mask, without reading
// memory, so the chain itself is not confirmed here.
uint32_t psx_ws_sxy_fold_regs(uint32_t pc, uint32_t word) {
    const uint32_t a = pc & k_phys;
    uint32_t mask = 0;
    for (int32_t i = 0; i < g_psx_ws_sxy_cull_n; i++) {
        const WsSxySite& s = g_ws_sites.sxy_cull_sites[i];
        for (uint32_t k = 0; k < s.folds; k++)
            if (s.fold_addr[k] == a && s.fold_word[k] == word) mask |= 1u << s.vertex_reg[k];
    }
    return mask;
}

// Returns the branch outcome, replaced only when a recorded site has a more precise winding
// result. Sites for an exact zero are checked first, and an address found there never reaches the
// sign sites.
int psx_ws_nclip_branch(uint32_t pc, uint32_t word, uint32_t rs, int taken) {
    if ((g_ws_sites.nclip_zero_site_count == 0 && g_ws_sites.nclip_site_count == 0) || !ws_precise_nclip_cfg ||
        margin() <= 0)
        return taken;
    const uint32_t a = pc & k_phys;
    if (!ws_record_maybe(a)) return taken;
    for (uint32_t i = 0; i < g_ws_sites.nclip_zero_site_count; i++) {
        if (g_ws_sites.nclip_zero_sites[i].addr != a || g_ws_sites.nclip_zero_sites[i].word != word) continue;
        // Only a rounded result of exactly zero is ambiguous here; any other value keeps the
        // original outcome.
        if (rs != 0) return taken;
        if (gte_nclip_zero_positive(0, pc)) {
            ++g_ws_cull_stats.nclip_rescues;
            return 0;
        }
        return taken;
    }
    // The record chooses between the current and the previous wide sign. If that sign is not known
    // for this register value, the branch stays as computed.
    for (uint32_t i = 0; i < g_ws_sites.nclip_site_count; i++) {
        if (g_ws_sites.nclip_sites[i].addr != a || g_ws_sites.nclip_sites[i].word != word) continue;
        int sign = 0;
        const bool known = g_ws_sites.nclip_previous[i] ? gte_nclip_native_wide_previous_sign(int32_t(rs), &sign)
                                                        : gte_nclip_native_wide_sign(int32_t(rs), &sign);
        if (!known) return taken;
        // Opcode 7 is BGTZ and 6 is BLEZ; otherwise bit 16 separates BGEZ from BLTZ. The same
        // condition is applied to the precise sign.
        const uint32_t op = word >> 26;
        int decision;
        if (op == 7)
            decision = sign > 0;
        else if (op == 6)
            decision = sign <= 0;
        else
            decision = (word & 0x10000u) ? sign >= 0 : sign < 0;
        // Counts only the branches whose outcome really changed.
        if (decision != (taken != 0)) ++g_ws_cull_stats.nclip_rescues;
        return decision;
    }
    return taken;
}

int32_t psx_ws_widen_angle_q12(int32_t angle, int32_t m) {
    if (m <= 0) return angle;
    if (angle == 0) return 0;
    // The unsigned compare also catches negative angles. Stopping at 1023 keeps the tangent short
    // of the quarter turn, where it is unbounded.
    if (uint32_t(angle) > 1023) return 1023;
    const double two_pi = 2.0 * M_PI;
    const double widened = std::atan(std::tan(angle * two_pi / 4096.0) * (m + 160) / 160.0);
    long r = std::lround(widened * 4096.0 / two_pi);
    return int32_t(r < 1 ? 1 : (r > 1023 ? 1023 : r));
}

uint32_t psx_ws_angle_widen(uint32_t angle) { return psx_ws_angle_widen_at(angle, psx_ws_x_margin_320()); }

// Counts each call, but the maxima are recorded only when a margin is in effect. Taking m as an
// argument lets a caller supply its own margin in 320-wide pixels.
uint32_t psx_ws_angle_widen_at(uint32_t angle, int32_t m) {
    ++g_ws_cull_stats.angle_calls;
    if (m <= 0) {
        ++g_ws_cull_stats.angle_identity_43;
        return angle;
    }
    const uint32_t r = uint32_t(psx_ws_widen_angle_q12(int32_t(angle), m));
    if (angle > g_ws_cull_stats.angle_max_vanilla) g_ws_cull_stats.angle_max_vanilla = angle;
    if (r > g_ws_cull_stats.angle_max_widened) g_ws_cull_stats.angle_max_widened = r;
    return r;
}

// The angle is the sign-extended immediate of the instruction, so it can be widened from the word
// alone.
int psx_ws_angle_site(uint32_t pc, uint32_t word, uint32_t* out) {
    if (!find_site(g_ws_sites.angle_sites, g_ws_sites.angle_n, pc, word)) return 0;
    if (out) *out = psx_ws_angle_widen(uint32_t(s16(word)));
    return 1;
}

// Splits the offset into depth, vertical and sideways distance relative to the forward vector, and
// widens only the sideways limit. The cosine is c / 1024: c = 512 at depth 1000 gives a reach of
// 1732, and a margin of 53 extends the sideways limit to about 2306.
int32_t psx_ws_aspect_cone_contains(double px, double pz, double py, double fx, double fz, double fy, int32_t c,
                                    int32_t m) {
    if (c < 1 || c > 1023 || m < 0) return 0;
    const double h = std::hypot(fx, fz);
    // Without a horizontal part in the forward vector there is no sideways direction, and the
    // divisions by h below would fail.
    if (h < 1) return 0;
    const double depth = (px * fx + pz * fz + py * fy) / 4096.0;
    if (depth <= 0) return 0;
    const double k = c / 1024.0;
    const double reach = depth * std::sqrt((1 - k * k) / (k * k));
    const double vertical = std::fabs(fy * (px * fx + pz * fz) - h * h * py) / (4096.0 * h);
    if (vertical > reach) return 0;
    const double lateral = std::fabs(px * fz - pz * fx) / h;
    return lateral <= reach * (m + 160) / 160.0;
}

}  // extern "C"

namespace {

// The cone test of the record at index i (the first at its address) under m,
// the margin in 320-wide pixels.
int32_t cone_result(int32_t i, uint32_t status, uint32_t object, int32_t x, int32_t z, int32_t y, int32_t m) {
    // Returns 0 to keep the object and 1 to reject it, except without a margin, where the game's
    // own status goes back unchanged.
    WsAspectConeSite* const site = &g_ws_sites.aspect_cone_sites[i];
    const uint32_t site_addr = site->addr;
    count(*site, k_calls);
    if (m <= 0) {
        count(*site, k_identity);
        // The latches are wiped once on leaving wide display, so old decisions do not grant
        // hysteresis when it returns.
        if (g_ws_cone.wide_latched) {
            std::memset(g_ws_cone.latches, 0, sizeof g_ws_cone.latches);
            g_ws_cone.wide_latched = 0;
        }
        return int32_t(status);
    }
    g_ws_cone.wide_latched = 1;
    for (int q = 0; q < 3; q++) {
        if (!g_ws_sites.aspect_cone_queue_count_addrs[q]) continue;
        const uint32_t fill = psx_read_half(g_ws_sites.aspect_cone_queue_count_addrs[q]) & 0xFFFF;
        if (fill > g_ws_cone.queue_highwater[q]) g_ws_cone.queue_highwater[q] = fill;
    }
    WsConeLatch& entry = latch_entry(site_addr, object);
    auto keep = [&](ConeCounter c) {
        entry.latched = 1;
        count(*site, c);
        return 0;
    };
    auto reject = [&](ConeCounter c) {
        entry.latched = 0;
        count(*site, c);
        return 1;
    };
    // A status of 0 means the game already keeps the object. It is still latched, so it gets
    // hysteresis when it later drifts outside.
    if (status == 0) return keep(k_vanilla);
    const int32_t g = ws_scale_to_320(ws_cull_guard_pixels);
    // The inner region stops short of the real margin by the guard width; objects there are
    // plainly visible and skip the queue limits below.
    const int32_t inner = m > g ? m - g : 0;
    const uint32_t fwd = g_ws_sites.aspect_cone_forward_addr;
    const double fx = s16(psx_read_half(fwd + uint32_t(g_ws_sites.aspect_cone_forward_offsets[0])));
    const double fz = s16(psx_read_half(fwd + uint32_t(g_ws_sites.aspect_cone_forward_offsets[1])));
    const double fy = s16(psx_read_half(fwd + uint32_t(g_ws_sites.aspect_cone_forward_offsets[2])));
    auto inside = [&](int32_t margin_px) { return psx_ws_aspect_cone_contains(x, z, y, fx, fz, fy, site->cosine, margin_px); };
    if (inside(inner)) return keep(k_visible);
    const bool full = inside(m) != 0;
    if (!full) {
        // Beyond the full margin, only an object kept last time gets the extra hysteresis pixels.
        // This stops flicker at the edge.
        if (!entry.latched) return reject(k_outside);
        const int32_t hp = ws_scale_to_320(g_ws_sites.aspect_cone_hysteresis_pixels);
        if (!inside(m + hp)) return reject(k_outside);
    }
    const ConeCounter kept = full ? k_guard : k_hysteresis;
    if (!site->queue_guard) return keep(kept);
    if (object == 0) return reject(k_queue);
    const uint32_t type = psx_read_byte(object + uint32_t(g_ws_sites.aspect_cone_object_type_offset)) & 0xFF;
    // The type is used as a bit position in a 32-bit mask, so larger values cannot be shifted and
    // have no queue.
    if (type > 31) return keep(kept);
    int q = -1;
    for (int i = 0; i < 3 && q < 0; i++)
        if (g_ws_sites.aspect_cone_queue_type_masks[i] & (1u << type)) q = i;
    if (q < 0 || g_ws_sites.aspect_cone_queue_capacities[q] == 0 || g_ws_sites.aspect_cone_queue_count_addrs[q] == 0)
        return keep(kept);
    const uint32_t fill = psx_read_half(g_ws_sites.aspect_cone_queue_count_addrs[q]) & 0xFFFF;
    const uint32_t reserve = uint32_t(g_ws_sites.aspect_cone_queue_reserve);
    const uint32_t cap = g_ws_sites.aspect_cone_queue_capacities[q];
    // Objects in the outer band must leave the reserve free: with capacity 64 and reserve 8, a
    // fill of 55 is kept and 56 is rejected. A reserve above the capacity gives 0 instead of an
    // unsigned wrap.
    const uint32_t limit = reserve > cap ? 0 : cap - reserve;
    if (limit <= fill) return reject(k_queue);
    return keep(kept);
}

// The record the step reads its registers from (address and word) and the
// one its result counts in (the first at the address), or -1.
int32_t cone_regs_index(uint32_t a, uint32_t word) {
    // A word of 0 matches on the address alone.
    for (int32_t i = 0; i < g_ws_sites.aspect_cone_n; i++)
        if (g_ws_sites.aspect_cone_sites[i].addr == a && (word == 0 || g_ws_sites.aspect_cone_sites[i].word == word)) return i;
    return -1;
}
int32_t cone_result_index(uint32_t a) {
    for (int32_t i = 0; i < g_ws_sites.aspect_cone_n; i++)
        if (g_ws_sites.aspect_cone_sites[i].addr == a) return i;
    return -1;
}

}  // namespace

extern "C" {

int32_t psx_ws_aspect_cone_result(uint32_t addr, uint32_t status, uint32_t object, int32_t x, int32_t z, int32_t y) {
    const uint32_t site_addr = addr & k_phys;
    if (!ws_record_maybe(site_addr)) return int32_t(status);
    const int32_t i = cone_result_index(site_addr);
    return i < 0 ? int32_t(status) : cone_result(i, status, object, x, z, y, psx_ws_x_margin_320());
}

// Reports whether the instruction is a cone site; out is written only when both out and regs are
// given.
int psx_ws_aspect_cone_site(const uint32_t* regs, uint32_t pc, uint32_t word, uint32_t computed, uint32_t* out) {
    if (g_ws_sites.aspect_cone_n == 0) return 0;
    const uint32_t a = pc & k_phys;
    if (!ws_record_maybe(a)) return 0;
    const int32_t i = cone_regs_index(a, word);
    if (i < 0) return 0;
    if (out && regs)
        *out = psx_ws_aspect_cone_at(i, cone_result_index(a), regs, computed, psx_ws_x_margin_320());
    return 1;
}

// Lets a caller resolve the two records once and run psx_ws_aspect_cone_at afterwards.
// result_index must not be null, because it is written before anything else is checked.
int32_t psx_ws_aspect_cone_indexes(uint32_t pc, uint32_t word, int32_t* result_index) {
    const uint32_t a = pc & k_phys;
    *result_index = -1;
    if (g_ws_sites.aspect_cone_n == 0 || !ws_record_maybe(a)) return -1;
    const int32_t i = cone_regs_index(a, word);
    if (i >= 0) *result_index = cone_result_index(a);
    return i;
}

// Neither index is checked, so both must be valid results of the lookup. Registers come from one
// record, while the cosine, queue guard and counters come from the other.
uint32_t psx_ws_aspect_cone_at(int32_t regs_index, int32_t result_index, const uint32_t* regs, uint32_t computed,
                               int32_t m) {
    const WsAspectConeSite& s = g_ws_sites.aspect_cone_sites[regs_index];
    return uint32_t(cone_result(result_index, computed, regs[s.object_reg], s16(regs[s.x_reg]), s16(regs[s.z_reg]),
                                s16(regs[s.y_reg]), m));
}

int32_t gpu_ws_get_aspect_cone_site_debug(int32_t index, uint32_t* addr, uint64_t counters[8]) {
    if (index < 0 || index >= g_ws_sites.aspect_cone_n) return 0;
    if (addr) *addr = g_ws_sites.aspect_cone_sites[index].addr;
    if (counters) std::memcpy(counters, g_ws_sites.aspect_cone_sites[index].counters, 8 * sizeof(uint64_t));
    return 1;
}

void gpu_ws_aspect_cone_totals(uint64_t counters[8], uint32_t highwater[3]) {
    if (counters) {
        const uint64_t t[8] = {g_ws_cone.calls,          g_ws_cone.identity_43, g_ws_cone.vanilla_keep,
                               g_ws_cone.visible_keep,   g_ws_cone.guard_keep,  g_ws_cone.hysteresis_keep,
                               g_ws_cone.outside_reject, g_ws_cone.queue_reject};
        std::memcpy(counters, t, sizeof t);
    }
    if (highwater) std::memcpy(highwater, g_ws_cone.queue_highwater, sizeof g_ws_cone.queue_highwater);
}

void gpu_ws_angle_stats(uint64_t* calls, uint64_t* identity, uint32_t* max_vanilla, uint32_t* max_widened) {
    if (calls) *calls = g_ws_cull_stats.angle_calls;
    if (identity) *identity = g_ws_cull_stats.angle_identity_43;
    if (max_vanilla) *max_vanilla = g_ws_cull_stats.angle_max_vanilla;
    if (max_widened) *max_widened = g_ws_cull_stats.angle_max_widened;
}

// Requires both a width and a height compare, since a width-like constant alone can occur in
// unrelated code. An immediate present in both lists counts as width.
int psx_ws_func_has_screen_cull(const uint32_t* words, int n) {
    if (!words || n <= 0) return 0;
    bool width = false, height = false;
    for (int i = 0; i < n; i++) {
        const uint32_t op = words[i] >> 26;
        if (op != 10 && op != 11) continue;
        const uint32_t imm = words[i] & 0xFFFF;
        if (is_width_imm(imm))
            width = true;
        else if (is_height_imm(imm))
            height = true;
        if (width && height) return 1;
    }
    return 0;
}

// Recognises a BLTZ that tests the left screen edge. Either its delay slot compares with a screen
// width, or the tested value is an ADDU sum and a SUBU of the same two registers follows, whose
// result is soon compared with a width: the usual centre plus and minus extent test.
int psx_ws_cull_bltz_at(const uint32_t* words, int n, int i) {
    if (!words || i < 0 || i >= n) return 0;
    const uint32_t b = words[i];
    if ((b & 0xFC1F0000u) != 0x04000000u) return 0;
    if (i + 1 < n && is_width_slti(words[i + 1])) return 1;
    if (i == 0) return 0;
    const uint32_t add = words[i - 1];
    if ((add & 0xFC00003Fu) != 0x21u || ((add >> 11) & 31) != ((b >> 21) & 31)) return 0;
    // The SUBU must lie within four instructions of the branch and the width compare within two of
    // the SUBU; the shifted compare checks that both source registers agree in order.
    for (int j = i + 1; j <= i + 4 && j < n; j++) {
        const uint32_t w = words[j];
        if ((w & 0xFC00003Fu) != 0x23u || (w >> 16) != (add >> 16) || j + 1 >= n) continue;
        if (is_width_slti(words[j + 1]) || (j + 2 < n && is_width_slti(words[j + 2]))) return 1;
    }
    return 0;
}

}  // extern "C"
