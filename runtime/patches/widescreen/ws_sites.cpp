// Widescreen guest-code site lists: where the game's own screen tests live,
// filled once from the game configuration and asked by the interpreter for
// every instruction it runs. Addresses are stored physical, so the cached,
// uncached and user aliases of one instruction are one site.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/patches/widescreen/ws_internal.h"
#include "runtime/patches/widescreen/ws_sites_internal.h"

// Holds the table of guest instructions that get a widened answer and works out that answer.
// Setters copy configuration tables into two kinds of store: sorted address lists searched by
// bisection, and record tables scanned in order, where a match usually needs the instruction word
// too. Setters that change a site list finish in refresh, which rebuilds the record filter, the
// cached configured flag and both generation counters. A query goes in two steps: the verdict and
// rule functions classify one compare, branch or load, then psx_ws_site_prime joins that rule with
// the current margin into a mode and a constant.
uint32_t g_psx_ws_config_gen = 0;
// Moves only in refresh. The local view setters bump the configuration counter alone, because they
// change no site.
uint32_t g_psx_ws_site_gen = 0;
// Kept outside g_ws_sites, so assigning a fresh g_ws_sites does not clear it; the test reset has
// to zero it separately.
int g_psx_ws_sxy_cull_n = 0;

namespace Kelvane {

WsSiteConfig g_ws_sites;

}  // namespace Kelvane

using namespace Kelvane;

namespace {

// After a store, sites[0..n) holds masked addresses in ascending order, which sorted_has depends
// on. Slots from n upward may hold leftovers of a longer earlier table and must not be read.
struct SortedList {
    uint32_t sites[k_ws_list_cap];
    int32_t n;
};

// The fourteen lists stored through ws_explicit_store, and bias_lower.
SortedList ws_explicit_screen_x, ws_explicit_bias, ws_explicit_slti, ws_explicit_range, ws_explicit_slti_lower,
    ws_explicit_negsub, ws_explicit_vxrange, ws_explicit_depth, ws_explicit_plane_nx, ws_explicit_xclip_load,
    ws_explicit_bltz, ws_explicit_bgez, ws_explicit_branch_keep, ws_explicit_clip_edge_x_load,
    ws_explicit_bias_lower;
// Walked by refresh, the address queries and the test reset. A sorted list left out of this table
// would still be searched by its own query, but would not count as configured, be reported, or be
// emptied on reset.
SortedList* const k_sorted_lists[] = {
    &ws_explicit_screen_x, &ws_explicit_bias,      &ws_explicit_slti,      &ws_explicit_range,
    &ws_explicit_slti_lower, &ws_explicit_negsub,  &ws_explicit_vxrange,   &ws_explicit_depth,
    &ws_explicit_plane_nx, &ws_explicit_xclip_load, &ws_explicit_bltz,     &ws_explicit_bgez,
    &ws_explicit_branch_keep, &ws_explicit_clip_edge_x_load, &ws_explicit_bias_lower,
};

// Unlike the sorted lists, these keep the caller's order and are scanned linearly, with
// ws_record_maybe turning away most other addresses first.
uint32_t ws_local_width_sites[16];
int32_t ws_local_width_count = 0;
// Parallel arrays: index i pairs an address with the instruction word that must be found there for
// the site to apply.
uint32_t ws_signed_bound_addr[64], ws_signed_bound_expected[64];
int32_t ws_signed_bound_count = 0;

// Answer of psx_ws_interp_sites_configured, kept up to date by every setter.
int s_any_configured = 0;

// Drops the top three address bits. For example 0x80012344 and 0xA0012344 both become 0x00012344,
// so addresses have to be masked on storing and again on asking.
constexpr uint32_t k_phys = 0x1FFFFFFFu;

// Compares instead of subtracting, since an unsigned difference forced into an int can come out
// with the wrong sign.
int ws_explicit_cmp_u32(const void* a, const void* b) {
    const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Masks, sorts and removes duplicates in place, then returns how many entries remain. The caller
// must put that number in list.n, as store_sorted does; until then the list still carries its old
// count.
int32_t ws_explicit_store(SortedList& list, const uint32_t* values, int32_t count, const char* name) {
    // A null table or a negative count stores as an empty list, which is how a caller clears one.
    int32_t n = (!values || count < 0) ? 0 : count;
    if (n > k_ws_list_cap) {
        std::fprintf(stderr,
                     "[widescreen] %s: %d sites exceed the interpreter cap of %d; sites past the cap stay vanilla in "
                     "interpreted code\n",
                     name, n, k_ws_list_cap);
        // The cut comes before sorting and duplicate removal, so the entries lost are the last in
        // the caller's order, not the highest addresses, and duplicates use up room under the cap.
        n = k_ws_list_cap;
    }
    for (int32_t i = 0; i < n; i++) list.sites[i] = values[i] & k_phys;
    if (n > 1) std::qsort(list.sites, size_t(n), sizeof(uint32_t), ws_explicit_cmp_u32);
    // Equal addresses are neighbours once sorted, so comparing with the last kept entry is enough.
    // Because masking came first, two aliases of one instruction collapse here: 0x80010000 and
    // 0xA0010000 leave one entry.
    int32_t kept = 0;
    for (int32_t i = 0; i < n; i++)
        if (kept == 0 || list.sites[i] != list.sites[kept - 1]) list.sites[kept++] = list.sites[i];
    return kept;
}

// Finds the first entry not below the masked address, then checks it for equality. An empty list
// leaves lo and hi at 0 and answers no without reading a slot. Repeated entries do no harm, which
// bias_lower relies on.
inline int sorted_has(const SortedList& list, uint32_t pc) {
    const uint32_t a = pc & k_phys;
    int32_t lo = 0, hi = list.n;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (list.sites[mid] < a)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < list.n && list.sites[lo] == a;
}

// Negative counts become 0 and long ones are cut without a message, unlike in ws_explicit_store.
int32_t clamp_count(int32_t count, int32_t cap) { return count < 1 ? 0 : (count > cap ? cap : count); }
int32_t clamp_pixels(int32_t v) { return v < 0 ? 0 : (v > 256 ? 256 : v); }

// Sets one bit out of 65536, chosen by the low 16 bits of the word address. For 0x00012344 the
// shifted value is 0x48D1, giving element 0x123 and bit 17. Addresses 0x40000 bytes apart share a
// bit, so a set bit means only "perhaps" and the record itself must still be compared.
void filter_mark(uint32_t phys, void*) {
    const uint32_t h = (phys >> 2) & 0xFFFFu;
    g_ws_sites.record_filter[h >> 6] |= uint64_t(1) << (h & 63);
}

// Recomputes what is derived from the lists. It has to run after the new entries and their count
// are in place, or the filter and the flag would describe the previous table.
void refresh() {
    // The filter is rebuilt from nothing because a bit may stand for several addresses, so
    // removing one site could not safely clear its bit.
    std::memset(g_ws_sites.record_filter, 0, sizeof g_ws_sites.record_filter);
    // Marks record tables only. The sorted lists do not go through this filter; sorted_has
    // searches them directly.
    ws_record_site_addresses(filter_mark, nullptr);
    // A record table missing from this sum would leave the flag at 0 when it is the only thing
    // configured. The automatic hooks count as well, since they can act with no address listed.
    int any = ws_local_width_count > 0 || ws_signed_bound_count > 0 || g_ws_sites.masked_reject_n > 0 ||
              g_ws_sites.packed_x_n > 0 || g_ws_sites.cull_keep_n > 0 || g_ws_sites.cull_scale_n > 0 ||
              g_ws_sites.angle_n > 0 || g_psx_ws_sxy_cull_n > 0 || g_ws_sites.aspect_cone_n > 0 ||
              g_ws_sites.nclip_zero_site_count > 0 || g_ws_sites.nclip_site_count > 0 || g_ws_sites.auto_cull_on_cfg ||
              g_ws_sites.auto_backdrop_on_cfg || ws_backdrop_site_n > 0;
    for (const SortedList* l : k_sorted_lists) any = any || l->n > 0;
    s_any_configured = any ? 1 : 0;
    // Both counters move on each call, even when the setter stored the same table again, so a
    // changed number means "look again" and not "something differs".
    g_psx_ws_config_gen++;
    g_psx_ws_site_gen++;
}

void store_sorted(SortedList& list, const uint32_t* values, int32_t count, const char* name) {
    list.n = ws_explicit_store(list, values, count, name);
}

// Accepts a BLEZ with its rt field zero and a source register other than register zero. For
// example 0x18400005 passes with source register 2, while 0x18000005 is refused: register zero
// always reads 0, so that branch tests nothing.
bool is_nclip_zero_word(uint32_t w) { return (w & 0xFC1F0000u) == 0x18000000u && (w & 0x03E00000u) != 0; }
// Accepts the four branches that compare one register with zero. Opcode 1 must carry rt 0 (BLTZ)
// or 1 (BGEZ), which keeps out the linking forms with rt 16 and 17; opcodes 6 and 7 (BLEZ, BGTZ)
// must carry rt 0.
bool is_nclip_branch_word(uint32_t w) {
    const uint32_t rt = (w >> 16) & 31;
    if (w >= 0x04000000u && w <= 0x07FFFFFFu) return rt <= 1;
    if (w >= 0x18000000u && w <= 0x1FFFFFFFu) return rt == 0;
    return false;
}

}  // namespace

namespace Kelvane {

// Gives code outside this file's setters a way to rebuild the filter, flag and counters, which
// also take in the backdrop sites stored elsewhere.
void ws_sites_refresh(void) { refresh(); }

}  // namespace Kelvane

extern "C" {

// Reads the cached flag instead of walking the lists, so its answer is as fresh as the last
// refresh.
int psx_ws_interp_sites_configured(void) { return s_any_configured; }

void gpu_ws_set_cull_guard_pixels(int32_t pixels) {
    ws_cull_guard_pixels = clamp_pixels(pixels);
    refresh();
}

void gpu_ws_set_activation_guard_pixels(int32_t pixels) {
    g_ws_sites.activation_guard_pixels = clamp_pixels(pixels);
    refresh();
}

// Returns the number of entries kept, which is lower than count when the table held duplicates or
// aliases, or ran past the cap.
int32_t gpu_ws_set_cull_screen_x_sites(const uint32_t* addrs, int32_t count) {
    store_sorted(ws_explicit_screen_x, addrs, count, "screen_x_sites");
    refresh();
    return ws_explicit_screen_x.n;
}

// Replaces all three lists together; passing null for one empties it and does not leave the old
// one standing.
void gpu_ws_set_explicit_cull_sites(const uint32_t* bias, int32_t bias_count, const uint32_t* slti, int32_t slti_count,
                                    const uint32_t* range, int32_t range_count) {
    store_sorted(ws_explicit_bias, bias, bias_count, "bias_sites");
    store_sorted(ws_explicit_slti, slti, slti_count, "slti_sites");
    store_sorted(ws_explicit_range, range, range_count, "range_sites");
    refresh();
}

// Takes its own path instead of store_sorted: the cap is applied silently and duplicates stay in
// the list and in its count. The sort is still required for sorted_has.
void gpu_ws_set_bias_lower_cull_sites(const uint32_t* addrs, int32_t count) {
    const int32_t n = addrs ? clamp_count(count, k_ws_list_cap) : 0;
    for (int32_t i = 0; i < n; i++) ws_explicit_bias_lower.sites[i] = addrs[i] & k_phys;
    std::sort(ws_explicit_bias_lower.sites, ws_explicit_bias_lower.sites + n);
    ws_explicit_bias_lower.n = n;
    refresh();
}

void gpu_ws_set_slti_lower_cull_sites(const uint32_t* addrs, int32_t count) {
    store_sorted(ws_explicit_slti_lower, addrs, count, "slti_lower_sites");
    refresh();
}
void gpu_ws_set_negsub_cull_sites(const uint32_t* addrs, int32_t count) {
    store_sorted(ws_explicit_negsub, addrs, count, "negsub_sites");
    refresh();
}
void gpu_ws_set_vxrange_cull_sites(const uint32_t* addrs, int32_t count) {
    store_sorted(ws_explicit_vxrange, addrs, count, "vxrange_sites");
    refresh();
}
void gpu_ws_set_depth_cull_sites(const uint32_t* addrs, int32_t count) {
    store_sorted(ws_explicit_depth, addrs, count, "depth_sites");
    refresh();
}
void gpu_ws_set_plane_nx_sites(const uint32_t* addrs, int32_t count) {
    store_sorted(ws_explicit_plane_nx, addrs, count, "plane_nx_sites");
    refresh();
}
void gpu_ws_set_xclip_load_sites(const uint32_t* addrs, int32_t count) {
    store_sorted(ws_explicit_xclip_load, addrs, count, "xclip_load_sites");
    refresh();
}

void gpu_ws_set_branch_cull_sites(const uint32_t* bltz, int32_t bltz_count, const uint32_t* bgez, int32_t bgez_count,
                                  const uint32_t* keep, int32_t keep_count) {
    store_sorted(ws_explicit_bltz, bltz, bltz_count, "bltz_sites");
    store_sorted(ws_explicit_bgez, bgez, bgez_count, "bgez_sites");
    store_sorted(ws_explicit_branch_keep, keep, keep_count, "branch_keep_sites");
    refresh();
}

// Returns the width in force. A width of 0 selects 320, and psx_ws_load_site_rule hands the stored
// value out with each load it looks at.
uint32_t gpu_ws_set_clip_edge_x_load_sites(const uint32_t* addrs, int32_t count, uint32_t width) {
    store_sorted(ws_explicit_clip_edge_x_load, addrs, count, "clip_edge_x_load_sites");
    g_ws_sites.clip_edge_width = width ? int32_t(width) : 320;
    refresh();
    return uint32_t(g_ws_sites.clip_edge_width);
}

// Holds at most 16 addresses; later ones are dropped without a message.
void gpu_ws_set_local_viewport_width_sites(const uint32_t* addrs, int32_t count) {
    const int32_t n = addrs ? clamp_count(count, 16) : 0;
    for (int32_t i = 0; i < n; i++) ws_local_width_sites[i] = addrs[i] & k_phys;
    ws_local_width_count = n;
    refresh();
}

// Both tables are needed. If either is null the list is emptied, since an address without its
// expected word could not be matched.
void gpu_ws_set_signed_x_bound_sites(const uint32_t* addrs, const uint32_t* words, int32_t count) {
    const int32_t n = (addrs && words) ? clamp_count(count, 64) : 0;
    for (int32_t i = 0; i < n; i++) {
        ws_signed_bound_addr[i] = addrs[i] & k_phys;
        ws_signed_bound_expected[i] = words[i];
    }
    ws_signed_bound_count = n;
    refresh();
}

void gpu_ws_set_masked_reject_sites(const uint32_t* addrs, const uint32_t* words, const uint32_t* masks,
                                    uint32_t count) {
    // The count is unsigned, so a negative number passed by a caller arrives as a huge one and is
    // caught by the cap test below.
    uint32_t n = (addrs && words && masks) ? count : 0;
    if (n > uint32_t(k_ws_list_cap)) {
        // The configuration loader refuses longer tables; a caller that did not
        // still gets the first 256 rather than a dead process.
        std::fprintf(stderr, "kelvane: invalid masked reject site count %d\n", int(count));
        n = k_ws_list_cap;
    }
    for (uint32_t i = 0; i < n; i++) g_ws_sites.masked_reject_sites[i] = {addrs[i] & k_phys, words[i], masks[i]};
    g_ws_sites.masked_reject_n = int32_t(n);
    refresh();
}

void gpu_ws_set_packed_x_sites(const uint32_t* addrs, const uint32_t* words, int32_t count) {
    const int32_t n = (addrs && words) ? clamp_count(count, k_ws_list_cap) : 0;
    for (int32_t i = 0; i < n; i++) g_ws_sites.packed_x_sites[i] = {addrs[i] & k_phys, words[i]};
    g_ws_sites.packed_x_n = n;
    refresh();
}

// Results are reduced to 0 or 1, because the stored value stands in for the outcome of a compare
// instruction.
void gpu_ws_set_cull_keep_sites(const uint32_t* addrs, const uint32_t* words, const uint32_t* results, int32_t count) {
    const int32_t n = (addrs && words && results) ? clamp_count(count, k_ws_list_cap) : 0;
    for (int32_t i = 0; i < n; i++) g_ws_sites.cull_keep_sites[i] = {addrs[i] & k_phys, words[i], results[i] ? 1 : 0};
    g_ws_sites.cull_keep_n = n;
    refresh();
}

// All four tables must be present or the list is emptied. Operand flags are reduced to 0 or 1,
// while half extents are kept as signed 32-bit values.
void gpu_ws_set_cull_scale_sites(const uint32_t* addrs, const uint32_t* words, const uint32_t* operand_flags,
                                 const uint32_t* half_extents, int32_t count) {
    const int32_t n = (addrs && words && operand_flags && half_extents) ? clamp_count(count, k_ws_list_cap) : 0;
    for (int32_t i = 0; i < n; i++)
        g_ws_sites.cull_scale_sites[i] = {addrs[i] & k_phys, words[i], operand_flags[i] ? 1 : 0,
                                          int32_t(half_extents[i])};
    g_ws_sites.cull_scale_n = n;
    refresh();
}

void gpu_ws_set_angle_sites(const uint32_t* addrs, const uint32_t* words, int32_t count) {
    const int32_t n = (addrs && words) ? clamp_count(count, k_ws_list_cap) : 0;
    for (int32_t i = 0; i < n; i++) g_ws_sites.angle_sites[i] = {addrs[i] & k_phys, words[i]};
    g_ws_sites.angle_n = n;
    // The angle statistics start over with each table, so figures gathered under the previous
    // sites do not mix with the new ones.
    g_ws_cull_stats.angle_calls = g_ws_cull_stats.angle_identity_43 = 0;
    g_ws_cull_stats.angle_max_vanilla = g_ws_cull_stats.angle_max_widened = 0;
    refresh();
}

// Input rows are always four slots wide, even for a record with three folds. Row 2 therefore
// starts at index 8, and with kind 3 it uses slots 8 to 10 and ignores slot 11.
void gpu_ws_set_sxy_cull_sites(const uint32_t* kinds, const uint32_t* fold_addrs, const uint32_t* fold_words,
                               const uint32_t* vertex_regs, const uint32_t* consumer_addrs,
                               const uint32_t* consumer_words, int32_t count) {
    const bool given = kinds && fold_addrs && fold_words && vertex_regs && consumer_addrs && consumer_words;
    const int32_t inputs = given ? clamp_count(count, 64) : 0;
    int32_t n = 0;
    for (int32_t i = 0; i < inputs; i++) {
        const uint32_t k = kinds[i];
        // A row of another kind is skipped and the following ones close the gap, so n may end
        // below the number of inputs and a stored index need not equal the input row.
        if (k != 3 && k != 4) continue;
        WsSxySite s{};
        s.folds = k;
        for (uint32_t j = 0; j < k; j++) {
            s.fold_addr[j] = fold_addrs[4 * i + j] & k_phys;
            s.fold_word[j] = fold_words[4 * i + j];
            // Keeps five bits, the range of a guest register number, so the value can index 32
            // registers.
            s.vertex_reg[j] = vertex_regs[4 * i + j] & 31;
        }
        s.consumer_addr = consumer_addrs[i] & k_phys;
        s.consumer_word = consumer_words[i];
        g_ws_sites.sxy_cull_sites[n++] = s;
    }
    g_psx_ws_sxy_cull_n = n;
    refresh();
}

// Only addrs and words are required; the other tables may be null and then take the defaults
// below. The scalar settings and per-queue values are stored even when no site is kept.
void gpu_ws_set_aspect_cone(const uint32_t* addrs, const uint32_t* words, const uint32_t* cosines,
                            const uint32_t* object_regs, const uint32_t* x_regs, const uint32_t* z_regs,
                            const uint32_t* y_regs, const uint32_t* queue_guards, int32_t count, uint32_t forward_addr,
                            const int32_t* forward_offsets, int32_t object_type_offset, int32_t hysteresis_pixels,
                            int32_t queue_reserve, const uint32_t* queue_count_addrs,
                            const uint32_t* queue_capacities, const uint32_t* queue_type_masks) {
    const int32_t n = (addrs && words) ? clamp_count(count, k_ws_list_cap) : 0;
    // Clears the whole table, so slots beyond a shorter new list do not keep records from a longer
    // earlier one.
    std::memset(g_ws_sites.aspect_cone_sites, 0, sizeof g_ws_sites.aspect_cone_sites);
    auto reg = [](const uint32_t* a, int32_t i) { return a ? a[i] & 31 : 0u; };
    for (int32_t i = 0; i < n; i++) {
        WsAspectConeSite& s = g_ws_sites.aspect_cone_sites[i];
        s.addr = addrs[i] & k_phys;
        s.word = words[i];
        s.cosine = cosines ? int32_t(cosines[i]) : 0;
        s.object_reg = reg(object_regs, i);
        s.x_reg = reg(x_regs, i);
        s.z_reg = reg(z_regs, i);
        s.y_reg = reg(y_regs, i);
        // A missing guard table means the guard is on for each site, whereas the other missing
        // tables fall back to 0.
        s.queue_guard = queue_guards ? (queue_guards[i] != 0) : 1;
    }
    g_ws_sites.aspect_cone_n = n;
    // Stored as given, without the physical mask applied to site addresses; the queue count
    // addresses below are treated the same way.
    g_ws_sites.aspect_cone_forward_addr = forward_addr;
    for (int i = 0; i < 3; i++) {
        // Without a table the three offsets are 0, 2 and 4, as for three consecutive 16-bit
        // fields.
        g_ws_sites.aspect_cone_forward_offsets[i] = forward_offsets ? forward_offsets[i] : 2 * i;
        g_ws_sites.aspect_cone_queue_count_addrs[i] = queue_count_addrs ? queue_count_addrs[i] : 0;
        g_ws_sites.aspect_cone_queue_capacities[i] = queue_capacities ? queue_capacities[i] : 0;
        g_ws_sites.aspect_cone_queue_type_masks[i] = queue_type_masks ? queue_type_masks[i] : 0;
    }
    g_ws_sites.aspect_cone_object_type_offset = object_type_offset;
    g_ws_sites.aspect_cone_hysteresis_pixels = hysteresis_pixels;
    g_ws_sites.aspect_cone_queue_reserve = queue_reserve;
    ws_cone_state_clear();
    refresh();
}

// Unlike the site setters, a null or empty table here leaves the previous values in force, so
// widths and heights can be set in separate calls. Each list holds at most eight values.
void gpu_ws_set_cull_imms(const uint32_t* widths, int32_t width_count, const uint32_t* heights, int32_t height_count) {
    if (widths && width_count > 0) {
        g_ws_sites.cull_w_n = width_count > 8 ? 8 : width_count;
        for (int32_t i = 0; i < g_ws_sites.cull_w_n; i++) g_ws_sites.cull_w_imms[i] = widths[i];
    }
    if (heights && height_count > 0) {
        g_ws_sites.cull_h_n = height_count > 8 ? 8 : height_count;
        for (int32_t i = 0; i < g_ws_sites.cull_h_n; i++) g_ws_sites.cull_h_imms[i] = heights[i];
    }
    refresh();
}

void gpu_ws_set_auto_hooks(int32_t auto_cull, int32_t auto_backdrop) {
    g_ws_sites.auto_cull_on_cfg = auto_cull != 0;
    g_ws_sites.auto_backdrop_on_cfg = auto_backdrop != 0;
    refresh();
}

// Bumps only the configuration counter. The flag takes no part in the filter or in the configured
// answer, so a full refresh would recompute the same results.
void gpu_ws_set_local_view_only(int32_t flag) {
    ws_local_view_only = flag != 0;
    g_psx_ws_config_gen++;
}

void gpu_ws_set_local_view_scope(int32_t flag) {
    ws_local_view_scope = flag != 0;
    g_psx_ws_config_gen++;
}

int32_t gpu_ws_local_view_only(void) { return ws_local_view_only; }

// The mod interface keeps these rules itself; a broken table is refused whole
// (nothing stored) with a line on standard error, never the process ended.
void psx_mod_set_native_wide_nclip_zero_sites(const uint32_t* addrs, const uint32_t* words, uint32_t count) {
    // A null table is accepted only with a count of 0, which is the way to clear the list.
    bool ok = count <= uint32_t(k_ws_list_cap) && (count == 0 || (addrs && words));
    // The loop stops at the first bad row, and the length test before it keeps it from running
    // over an oversized table.
    for (uint32_t i = 0; ok && i < count; i++) ok = (addrs[i] & 3) == 0 && is_nclip_zero_word(words[i]);
    if (!ok) {
        std::fprintf(stderr, "kelvane: invalid native-wide NCLIP zero sites (%u); none kept\n", count);
        count = 0;
    }
    for (uint32_t i = 0; i < count; i++) g_ws_sites.nclip_zero_sites[i] = {addrs[i] & 0x1FFFFFFCu, words[i]};
    // Written on refusal too, with 0, so a bad table also removes the sites that were in force
    // before it.
    g_ws_sites.nclip_zero_site_count = count;
    refresh();
}

// Checks instruction words but not address alignment. As with the zero sites, one bad row empties
// the whole list.
void psx_mod_set_native_wide_nclip_sites(const uint32_t* addrs, const uint32_t* words, uint32_t count) {
    bool ok = count <= uint32_t(k_ws_list_cap) && (count == 0 || (addrs && words));
    for (uint32_t i = 0; ok && i < count; i++) ok = is_nclip_branch_word(words[i]);
    if (!ok) {
        std::fprintf(stderr, "kelvane: invalid native-wide NCLIP sites (%u); none kept\n", count);
        count = 0;
    }
    for (uint32_t i = 0; i < count; i++) g_ws_sites.nclip_sites[i] = {addrs[i] & k_phys, words[i]};
    // The flags are matched to sites by index, so old ones would attach to unrelated new sites.
    // For this reason psx_mod_set_native_wide_nclip_previous_site must be called after this
    // setter, and again whenever the table is replaced.
    std::memset(g_ws_sites.nclip_previous, 0, sizeof g_ws_sites.nclip_previous);
    g_ws_sites.nclip_site_count = count;
    g_ws_cull_stats.nclip_rescues = 0;
    refresh();
}

// Sets a flag on a site that is already stored, matching both masked address and word. If there is
// no match it prints a line and changes nothing.
void psx_mod_set_native_wide_nclip_previous_site(uint32_t addr, uint32_t word) {
    const uint32_t a = addr & k_phys;
    for (uint32_t i = 0; i < g_ws_sites.nclip_site_count; i++)
        if (g_ws_sites.nclip_sites[i].addr == a && g_ws_sites.nclip_sites[i].word == word) {
            g_ws_sites.nclip_previous[i] = 1;
            return;
        }
    std::fprintf(stderr, "kelvane: NCLIP previous site %08x is not an NCLIP site\n", addr);
}

uint64_t gpu_ws_native_wide_nclip_rescues(void) { return g_ws_cull_stats.nclip_rescues; }

int psx_ws_is_cull_screen_x_site(uint32_t pc) { return sorted_has(ws_explicit_screen_x, pc); }
int psx_ws_is_cull_bias_site(uint32_t pc) { return sorted_has(ws_explicit_bias, pc); }
int psx_ws_is_cull_bias_lower_site(uint32_t pc) { return sorted_has(ws_explicit_bias_lower, pc); }
// The verdicts, in the full step's order of precedence for each opcode.
enum : int {
    k_cmp_depth = 1, k_cmp_screen_x_hi, k_cmp_slti_lower, k_cmp_slti, k_cmp_vxrange, k_cmp_range, k_cmp_sltiu,
    k_cmp_keep0, k_cmp_keep1,  // a cull-keep record: its result while the margin is positive
};

}  // extern "C"

namespace {

// Returns the first record whose address and word both match, or null. The word test keeps a
// record from applying when different code occupies the same address. With duplicate rows the
// earliest one wins.
template <typename T> const T* record_at(const T* list, int32_t n, uint32_t phys, uint32_t word) {
    for (int32_t i = 0; i < n; i++)
        if (list[i].addr == phys && list[i].word == word) return &list[i];
    return nullptr;
}

}  // namespace

extern "C" {

// Classifies an SLTI (0x0A) or SLTIU (0x0B), with the first match deciding. The caller's detected
// flag is consulted last, so an explicit listing can choose a more specific treatment than
// detection would.
int psx_ws_compare_site_verdict(uint32_t pc, uint32_t word, int detected) {
    const uint32_t a = pc & k_phys, op = word >> 26;
    if (ws_record_maybe(a)) {
        // An aspect cone site returns 0, which matches no case in prime_compare, so the ordinary
        // comparison is left as it is even if another list names the same address.
        if (op == 0x0A && record_at(g_ws_sites.aspect_cone_sites, g_ws_sites.aspect_cone_n, a, word)) return 0;
        if (const WsKeepSite* k = record_at(g_ws_sites.cull_keep_sites, g_ws_sites.cull_keep_n, a, word))
            return k->result ? k_cmp_keep1 : k_cmp_keep0;
    }
    if (op == 0x0A) {
        if (sorted_has(ws_explicit_depth, a)) return k_cmp_depth;
        // Only a comparison with immediate 0, a plain sign test, gets this treatment. A listed
        // SLTI with another immediate falls through to the lists below.
        if ((word & 0xFFFF) == 0 && sorted_has(ws_explicit_screen_x, a)) return k_cmp_screen_x_hi;
        if (sorted_has(ws_explicit_slti_lower, a)) return k_cmp_slti_lower;
        if (sorted_has(ws_explicit_slti, a) || detected) return k_cmp_slti;
    } else if (op == 0x0B) {
        if (sorted_has(ws_explicit_depth, a)) return k_cmp_depth;
        if (sorted_has(ws_explicit_vxrange, a)) return k_cmp_vxrange;
        if (sorted_has(ws_explicit_range, a)) return k_cmp_range;
        if (sorted_has(ws_explicit_screen_x, a) || detected) return k_cmp_sltiu;
    }
    return PSX_WS_RULE_NONE;
}

// Builds a base rule from the sign branches and then adds independent bits for keep, NCLIP and
// masked records, so one branch may carry several. The mask is written on each call and stays 0
// unless a masked record matches.
int psx_ws_branch_site_rule(uint32_t pc, uint32_t word, int detected, int32_t* mask) {
    const uint32_t a = pc & k_phys, op = word >> 26, rt = (word >> 16) & 31;
    *mask = 0;
    int rule = 0;
    if (op == 1) {
        // For BLTZ the explicit list comes first, then detection, but a screen_x listing overrides
        // detection. An address in both the bltz and screen_x lists is therefore treated as BLTZ.
        if (rt == 1 && sorted_has(ws_explicit_bgez, a))
            rule = PSX_WS_BR_BGEZ;
        else if (rt == 0 && (sorted_has(ws_explicit_bltz, a) || (!sorted_has(ws_explicit_screen_x, a) && detected)))
            rule = PSX_WS_BR_BLTZ;
        else if (rt == 0 && sorted_has(ws_explicit_screen_x, a))
            rule = PSX_WS_BR_SCREEN_X;
    }
    if (sorted_has(ws_explicit_branch_keep, a)) rule |= PSX_WS_BR_KEEP;
    if (ws_record_maybe(a)) {
        if ((op == 1 || op == 6 || op == 7) && (record_at(g_ws_sites.nclip_zero_sites, int32_t(g_ws_sites.nclip_zero_site_count), a, word) ||
                                                record_at(g_ws_sites.nclip_sites, int32_t(g_ws_sites.nclip_site_count), a, word)))
            rule |= PSX_WS_BR_NCLIP;
        // Masked records are looked up only for opcode 1 and for BNE (opcode 5), even if the table
        // names another instruction.
        if (op == 1 || op == 5)
            if (const WsMaskedRejectSite* r =
                    record_at(g_ws_sites.masked_reject_sites, g_ws_sites.masked_reject_n, a, word)) {
                rule |= PSX_WS_BR_MASKED;
                *mask = int32_t(r->mask);
            }
    }
    return rule ? rule : PSX_WS_RULE_NONE;
}

// The width is filled in even when no rule applies. The first three rules need LW (opcode 0x23),
// whereas the edge list is tried for any opcode and also for an LW the other lists did not claim.
int psx_ws_load_site_rule(uint32_t pc, uint32_t word, int32_t* width) {
    const uint32_t a = pc & k_phys;
    *width = g_ws_sites.clip_edge_width;
    if ((word >> 26) == 0x23) {
        if (ws_record_maybe(a))
            for (int32_t i = 0; i < ws_local_width_count; i++)
                if (ws_local_width_sites[i] == a) return PSX_WS_LOAD_VIEW;
        if (sorted_has(ws_explicit_plane_nx, a)) return PSX_WS_LOAD_PLANE;
        if (sorted_has(ws_explicit_xclip_load, a)) return PSX_WS_LOAD_XCLIP;
    }
    return sorted_has(ws_explicit_clip_edge_x_load, a) ? PSX_WS_LOAD_EDGE : PSX_WS_RULE_NONE;
}

}  // extern "C"

namespace {

// Saturates at the ends of the 32-bit range, for bounds where wrapping would turn a very low limit
// into a high one.
inline int32_t clamp32(int64_t v) { return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : int32_t(v)); }
// Keeps the low 32 bits, as guest register arithmetic does: 0x80000000 becomes the most negative
// value.
inline int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Turns a verdict into a comparison mode and bound. Mode and bound start as the instruction's own,
// so an unknown verdict, or a keep verdict without a positive margin, leaves the original test.
// The margin is widened to 64 bits so that doubling or scaling it cannot overflow here.
void prime_compare(int verdict, uint32_t word, int64_t m, uint8_t* mode, int32_t* c) {
    // The same field is read both ways: 0xFFF6 is -10 in imm and 65526 in z. Which one a case uses
    // decides how a negative immediate behaves.
    const int32_t imm = int16_t(word & 0xFFFF), z = int32_t(word & 0xFFFF);
    *mode = (word >> 26) == 0x0B ? PSX_WS_MODE_LT_U : PSX_WS_MODE_LT_S;
    *c = imm;
    switch (verdict) {
        case k_cmp_depth: *c = psx_ws_depth_bound(imm); break;
        // The bound is scaled to the upper half of a word. With a margin of 53 it is -53 * 65536 =
        // -3473408, so a value counts as less only when its signed upper half is below -53. A
        // negative margin counts as 0 and keeps the plain sign test.
        case k_cmp_screen_x_hi:
            // Below INT32_MIN no value is less: the clamp answers the same.
            *mode = PSX_WS_MODE_LT_S;
            *c = clamp32(-((m > 0 ? m : 0) * 65536));
            break;
        // Moves a lower limit outward: immediate -10 with margin 53 gives -63.
        case k_cmp_slti_lower: *c = wrap32(imm - m); break;
        // Moves an upper limit outward: immediate 320 with margin 53 gives 373.
        case k_cmp_slti: *c = wrap32(z + m); break;
        // The margin is added twice because one range test covers both edges: 320 with margin 53
        // becomes 426. The mode is changed along with the bound, and the two have to stay paired.
        case k_cmp_vxrange:
            *mode = PSX_WS_MODE_LT_VXM;
            *c = wrap32(imm + 2 * m);
            break;
        // The one case that uses the activation margin in place of the m passed in; it keeps the
        // instruction's own signed or unsigned mode.
        case k_cmp_range: *c = int32_t(uint32_t(imm + 2 * psx_ws_activation_margin())); break;
        case k_cmp_sltiu:
            *mode = PSX_WS_MODE_LT_S16M;
            *c = wrap32(z + 2 * m);
            break;
        case k_cmp_keep0:
        case k_cmp_keep1:
            if (m > 0) {
                *mode = PSX_WS_MODE_CONST;
                *c = verdict == k_cmp_keep1;
            }
            break;
        default: break;
    }
}

// The order of the tests is the precedence: masked, then keep, then the base rule. The first two
// apply only with a positive margin; otherwise the branch falls through to its base rule, or to
// the plain branch. An NCLIP bit has no effect on the choice made here.
void prime_branch(int rule, uint32_t word, int32_t mask, int64_t m, uint8_t* mode, int32_t* c) {
    *c = 0;
    if ((rule & PSX_WS_BR_MASKED) && m > 0) {
        *mode = PSX_WS_MODE_MASK;
        *c = mask;
    } else if ((rule & PSX_WS_BR_KEEP) && m > 0) {
        *mode = (word >> 26) == 4 ? PSX_WS_MODE_ALWAYS : PSX_WS_MODE_NEVER;
    } else if ((rule & PSX_WS_BR_BASE) == PSX_WS_BR_BGEZ) {
        *mode = PSX_WS_MODE_B_GE;
        *c = int32_t(-(m > 0 ? m : 0));
    } else if ((rule & PSX_WS_BR_BASE) == PSX_WS_BR_BLTZ) {
        *mode = -m > INT32_MAX ? PSX_WS_MODE_ALWAYS : PSX_WS_MODE_B_LT;
        *c = clamp32(-m);
    } else if ((rule & PSX_WS_BR_BASE) == PSX_WS_BR_SCREEN_X) {
        *mode = PSX_WS_MODE_B_LT;
        *c = clamp32(-((m > 0 ? m : 0) * 65536));
    } else {
        *mode = PSX_WS_MODE_PLAIN;
    }
}

}  // namespace

extern "C" {

// Resolves one site for the margin in force and returns that margin, since some modes need it
// besides c. The outcome holds for that margin only, so a stored mode and constant must be primed
// again when it changes. The argument k carries the mask for a branch or the width for a load, and
// compares ignore it.
int32_t psx_ws_site_prime(int cls, int rule, uint32_t word, int32_t k, uint8_t* mode, int32_t* c) {
    const int32_t m = psx_ws_x_margin();
    if (cls == PSX_WS_CLASS_COMPARE) {
        prime_compare(rule, word, m, mode, c);
    } else if (cls == PSX_WS_CLASS_BRANCH) {
        prime_branch(rule, word, k, m, mode, c);
    } else {
        *mode = m <= 0 || rule == PSX_WS_RULE_NONE ? PSX_WS_MODE_PLAIN
                : rule == PSX_WS_LOAD_XCLIP         ? PSX_WS_MODE_CONST
                                                    : PSX_WS_MODE_EDGE;
        *c = rule == PSX_WS_LOAD_XCLIP ? 0x7FFFFFFF : k;
    }
    return m;
}

// Primes and evaluates in one go, so a caller that caches nothing gets its answer from the same
// rules as one that keeps the primed mode. The margin returned by the first step goes into the
// second, keeping bound and margin consistent.
uint32_t psx_ws_compare_site_value(int verdict, uint32_t a, uint32_t word) {
    uint8_t mode;
    int32_t c;
    const int32_t m = psx_ws_site_prime(PSX_WS_CLASS_COMPARE, verdict, word, 0, &mode, &c);
    return psx_ws_inline_compare(mode, c, m, a);
}

// This query and its neighbours report plain membership by address. They check neither opcode nor
// precedence, which the verdict and rule functions do.
int psx_ws_is_cull_slti_site(uint32_t pc) { return sorted_has(ws_explicit_slti, pc); }
int psx_ws_is_cull_slti_lower_site(uint32_t pc) { return sorted_has(ws_explicit_slti_lower, pc); }
int psx_ws_is_cull_range_site(uint32_t pc) { return sorted_has(ws_explicit_range, pc); }
int psx_ws_is_cull_negsub_site(uint32_t pc) { return sorted_has(ws_explicit_negsub, pc); }
int psx_ws_is_cull_vxrange_site(uint32_t pc) { return sorted_has(ws_explicit_vxrange, pc); }
int psx_ws_is_cull_depth_site(uint32_t pc) { return sorted_has(ws_explicit_depth, pc); }
int psx_ws_is_cull_plane_nx_site(uint32_t pc) { return sorted_has(ws_explicit_plane_nx, pc); }
int psx_ws_is_cull_xclip_load_site(uint32_t pc) { return sorted_has(ws_explicit_xclip_load, pc); }
int psx_ws_is_cull_bltz_site(uint32_t pc) { return sorted_has(ws_explicit_bltz, pc); }
int psx_ws_is_cull_bgez_site(uint32_t pc) { return sorted_has(ws_explicit_bgez, pc); }
int psx_ws_is_cull_branch_keep_site(uint32_t pc) { return sorted_has(ws_explicit_branch_keep, pc); }
int psx_ws_is_cull_clip_edge_x_load_site(uint32_t pc) { return sorted_has(ws_explicit_clip_edge_x_load, pc); }

int psx_ws_is_local_viewport_width_site(uint32_t pc) {
    const uint32_t a = pc & k_phys;
    if (!ws_record_maybe(a)) return 0;
    for (int32_t i = 0; i < ws_local_width_count; i++)
        if (ws_local_width_sites[i] == a) return 1;
    return 0;
}

// Both address and word must match. The filter test comes first to avoid a scan of up to 64
// entries for most instructions.
int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t word) {
    const uint32_t a = pc & k_phys;
    if (!ws_record_maybe(a)) return 0;
    for (int32_t i = 0; i < ws_signed_bound_count; i++)
        if (ws_signed_bound_addr[i] == a && ws_signed_bound_expected[i] == word) return 1;
    return 0;
}

// Compares as signed 32-bit values, so a negative immediate matches its two's complement entry:
// 0xFFFFFFF6 in the table equals -10.
int psx_ws_is_cull_w_imm(int32_t imm) {
    for (int32_t i = 0; i < g_ws_sites.cull_w_n; i++)
        if (int32_t(g_ws_sites.cull_w_imms[i]) == imm) return 1;
    return 0;
}

int psx_ws_auto_cull_on(void) { return g_ws_sites.auto_cull_on_cfg; }
int psx_ws_auto_backdrop_on(void) { return g_ws_sites.auto_backdrop_on_cfg; }

// Asks whether any list names this address, ignoring instruction words, so a yes does not promise
// that a rule will apply. It scans the stores directly without the filter, and a new record table
// has to be added here as well as in ws_record_site_addresses.
int psx_ws_interp_site_listed(uint32_t pc) {
    const uint32_t a = pc & k_phys;
    for (const SortedList* l : k_sorted_lists)
        if (sorted_has(*l, a)) return 1;
    for (int32_t i = 0; i < ws_local_width_count; i++)
        if (ws_local_width_sites[i] == a) return 1;
    for (int32_t i = 0; i < ws_signed_bound_count; i++)
        if (ws_signed_bound_addr[i] == a) return 1;
    for (int32_t i = 0; i < g_ws_sites.masked_reject_n; i++)
        if (g_ws_sites.masked_reject_sites[i].addr == a) return 1;
    for (int32_t i = 0; i < g_ws_sites.packed_x_n; i++)
        if (g_ws_sites.packed_x_sites[i].addr == a) return 1;
    for (int32_t i = 0; i < g_ws_sites.cull_keep_n; i++)
        if (g_ws_sites.cull_keep_sites[i].addr == a) return 1;
    for (int32_t i = 0; i < g_ws_sites.cull_scale_n; i++)
        if (g_ws_sites.cull_scale_sites[i].addr == a) return 1;
    for (int32_t i = 0; i < g_ws_sites.angle_n; i++)
        if (g_ws_sites.angle_sites[i].addr == a) return 1;
    for (int32_t i = 0; i < g_psx_ws_sxy_cull_n; i++)
        for (uint32_t j = 0; j < g_ws_sites.sxy_cull_sites[i].folds; j++)
            if (g_ws_sites.sxy_cull_sites[i].fold_addr[j] == a) return 1;
    for (int32_t i = 0; i < g_ws_sites.aspect_cone_n; i++)
        if (g_ws_sites.aspect_cone_sites[i].addr == a) return 1;
    for (uint32_t i = 0; i < g_ws_sites.nclip_zero_site_count; i++)
        if (g_ws_sites.nclip_zero_sites[i].addr == a) return 1;
    for (uint32_t i = 0; i < g_ws_sites.nclip_site_count; i++)
        if (g_ws_sites.nclip_sites[i].addr == a) return 1;
    return ws_backdrop_site_at(a);
}

// May report one address several times, when it is in more than one list or repeated inside one,
// so the callback has to tolerate repeats.
void psx_ws_interp_site_addresses(void (*mark)(uint32_t phys, void* ctx), void* ctx) {
    for (const SortedList* l : k_sorted_lists)
        for (int32_t i = 0; i < l->n; i++) mark(l->sites[i], ctx);
    ws_record_site_addresses(mark, ctx);
}

}  // extern "C"

namespace Kelvane {

// Supplies the addresses for the record filter. A table omitted here could have its lookups turned
// away by ws_record_maybe even though its records are stored.
void ws_record_site_addresses(void (*mark)(uint32_t phys, void* ctx), void* ctx) {
    for (int32_t i = 0; i < ws_local_width_count; i++) mark(ws_local_width_sites[i], ctx);
    for (int32_t i = 0; i < ws_signed_bound_count; i++) mark(ws_signed_bound_addr[i], ctx);
    for (int32_t i = 0; i < g_ws_sites.masked_reject_n; i++) mark(g_ws_sites.masked_reject_sites[i].addr, ctx);
    for (int32_t i = 0; i < g_ws_sites.packed_x_n; i++) mark(g_ws_sites.packed_x_sites[i].addr, ctx);
    for (int32_t i = 0; i < g_ws_sites.cull_keep_n; i++) mark(g_ws_sites.cull_keep_sites[i].addr, ctx);
    for (int32_t i = 0; i < g_ws_sites.cull_scale_n; i++) mark(g_ws_sites.cull_scale_sites[i].addr, ctx);
    for (int32_t i = 0; i < g_ws_sites.angle_n; i++) mark(g_ws_sites.angle_sites[i].addr, ctx);
    // Stops at the record's own fold count; a three-fold record leaves its fourth slot zero, and
    // walking it would mark address 0 as a site.
    for (int32_t i = 0; i < g_psx_ws_sxy_cull_n; i++)
        for (uint32_t j = 0; j < g_ws_sites.sxy_cull_sites[i].folds; j++)
            mark(g_ws_sites.sxy_cull_sites[i].fold_addr[j], ctx);
    for (int32_t i = 0; i < g_ws_sites.aspect_cone_n; i++) mark(g_ws_sites.aspect_cone_sites[i].addr, ctx);
    for (uint32_t i = 0; i < g_ws_sites.nclip_zero_site_count; i++) mark(g_ws_sites.nclip_zero_sites[i].addr, ctx);
    for (uint32_t i = 0; i < g_ws_sites.nclip_site_count; i++) mark(g_ws_sites.nclip_sites[i].addr, ctx);
    ws_backdrop_site_addresses(mark, ctx);
}

}  // namespace Kelvane

extern "C" {
int32_t psx_ws_clip_edge_width(void) { return g_ws_sites.clip_edge_width; }

// Empties the lists before calling refresh, which then derives a zero flag and a blank filter from
// them. The counters move forward and are not reset, so results held from before the reset still
// look out of date.
void gpu_ws_sites_settings_reset_for_test(void) {
    for (SortedList* l : k_sorted_lists) l->n = 0;
    ws_local_width_count = ws_signed_bound_count = 0;
    g_psx_ws_sxy_cull_n = 0;
    g_ws_sites = {};
    ws_backdrop_settings_reset();
    gpu_ws_sites_power_on_reset();
    refresh();
}

// Resets running state through the cull and backdrop modules and touches none of the site lists
// here, so a configuration loaded earlier need not be set again on this file's account.
void gpu_ws_sites_power_on_reset(void) {
    ws_cull_power_on_reset();
    ws_backdrop_power_on_reset();
}

}  // extern "C"
