// Widescreen commands: the layer's decisions (aspect-cone sites, tags,
// backdrop ring, UI groups, census) and its knobs (margin, HUD mode, aspect,
// native wide, backdrop margin and stretch, far threshold, dome). Nothing
// they change is saved.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "debug/commands/command_text.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "render/gl/gl_diag.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_tags.h"

using debug_cmd::ReplyText;
using debug_cmd::send_error;

namespace {

// ws_backdrop_margin and ws_far_threshold read this value as "key absent".
constexpr int32_t k_absent = -123456789;
// Size of the three stack arrays in handle_ws_dome_probe and the limit given to the dump call, so
// all four uses must change together.
constexpr int k_dome_slots = 48;
constexpr size_t k_dome_buffer = 4096;
// Entries are added only while the reply is shorter than this. One entry takes at most 56
// characters, so the last can start at 4015 and end at 4071, leaving room for "]}" and the
// terminator in 4096. With 48 slots the limit is not reached; it matters once the slot count grows
// past about 70.
constexpr size_t k_dome_fill = 4016;
// Whole reply, envelope included: send_fragment_reply takes the id and the closing brace out of
// this size before the writer gets its room.
constexpr size_t k_backdrop_ring_buffer = 65536;
constexpr size_t k_ui_groups_buffer = 524288;

// -2 has to be tested before the general negative case, or it would read as "whole-row". So -2
// gives "adaptive", -1 "whole-row", 0 "off" and 8 "widen-cols".
const char* margin_mode(int32_t m) {
    if (m == -2) return "adaptive";
    if (m < 0) return "whole-row";
    return m > 0 ? "widen-cols" : "off";
}

// Starts with a comma, so the caller must already have written at least one field of the enclosing
// object.
void add_tag_stats(ReplyText& t, const char* key, const WsTagStats& s) {
    t.add(",\"%s\":{\"tag_calls\":%llu,\"tag_rejected\":%llu,\"hit\":%llu,\"stale\":%llu,\"guard_mismatch\":%llu,"
          "\"last_tag_frame\":%u,\"last_hit_frame\":%u}",
          key, (unsigned long long)s.tag_calls, (unsigned long long)s.rejected, (unsigned long long)s.hits,
          (unsigned long long)s.stale, (unsigned long long)s.guard_mismatches, s.last_tag_frame, s.last_hit_frame);
}

// `{"id":N,"ok":true,` + the owner's fragment + `}`, in one heap buffer.
void send_fragment_reply(int id, size_t size, int32_t (*write)(char*, int32_t)) {
    ReplyText t(size);
    if (!t.ok()) return send_error(id, "alloc failed");
    t.add("{\"id\":%d,\"ok\":true,", id);
    const size_t at = t.size();
    // Four bytes stay out of the writer's reach, for the closing brace and the terminator.
    const int32_t room = int32_t(size - at - 4);
    int32_t n = write(t.data() + at, room);
    if (n < 0) n = 0;
    // A writer that answers the length it wanted, as snprintf does, can exceed its room; the count
    // is held to the characters that can be there.
    if (n >= room) n = room - 1;
    // The fragment went straight into the buffer, so the reply's own length has to be moved past
    // it before anything more is added.
    t.set_size(at + size_t(n));
    // For id 7 the opening part is 18 characters with its comma last, so cutting at 17 leaves the
    // object ready for its brace.
    if (n == 0) t.cut(at - 1);  // no fragment: drop the comma
    t.add("}");
    debug_server_send_line(t.text());
}

}  // namespace

extern "C" void handle_ws_aspect_cone_site(int id, const char* line) {
    uint32_t address = 0;
    if (!json_get_hex(line, "address", &address)) return send_error(id, "missing address");
    uint32_t site = 0;
    // Filled by position: the order of these eight counters must match the order of the keys in
    // the reply below.
    uint64_t c[8] = {};
    bool found = false;
    // The site count is not known here; the walk ends when the getter answers 0 for an index past
    // the configured sites.
    for (int32_t i = 0; gpu_ws_get_aspect_cone_site_debug(i, &site, c); ++i) {
        // The segment bits are dropped on both sides, so 0x80012340, 0xA0012340 and 0x00012340 all
        // name the same site.
        if ((site & 0x1FFFFFFFu) == (address & 0x1FFFFFFFu)) {
            found = true;
            break;
        }
    }
    if (!found) return send_error(id, "aspect-cone site not configured");
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"address\":\"0x%08X\",\"calls\":%llu,\"identity_43\":%llu,\"vanilla_keep\":%llu,"
        "\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,\"outside_reject\":%llu,"
        "\"queue_reject\":%llu}",
        id, site | 0x80000000u, (unsigned long long)c[0], (unsigned long long)c[1], (unsigned long long)c[2],
        (unsigned long long)c[3], (unsigned long long)c[4], (unsigned long long)c[5], (unsigned long long)c[6],
        (unsigned long long)c[7]);
}

extern "C" void handle_ws_margin(int id, const char* line) {
    // -1 is a valid request (clear), so a missing key needs a default below it to fail the next
    // test.
    const int32_t value = json_get_int(line, "value", INT32_MIN);
    if (value < -1) return send_error(id, "missing value (>=0 to force, -1 to clear)");
    gpu_ws_set_margin_override(value);
    // Read after the override is set, so the margins in the reply are the layer's own; only
    // "override" echoes the request.
    GpuWsDebug d{};
    gpu_ws_get_debug(&d);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"override\":%d,\"x_margin\":%d,\"activation_margin\":%d,\"active\":%d}",
                          id, value, d.x_margin, d.activation_margin, d.active);
}

extern "C" void handle_ws_hud_mode(int id, const char* line) {
    const int32_t value = json_get_int(line, "tag_rects", -1);
    if (value < 0) return send_error(id, "missing tag_rects (0|1)");
    gpu_ws_set_nw_hud_tag_rects(value);
    // Answers from the layer's flag, not from the request, reduced to 0 or 1.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tag_rects\":%d}", id, ws_nw_hud_tag_rects ? 1 : 0);
}

extern "C" void handle_ws_tag_stats(int id, const char*) {
    WsTagStats hud{}, background{}, hud_roles{}, world_roles{};
    gpu_ws_get_tag_stats(&hud, &background);
    gpu_ws_get_role_stats(&hud_roles, &world_roles);
    // Four groups with every counter at full width, plus the envelope, come to 986 characters. A
    // fifth group or longer keys need a larger buffer.
    ReplyText t(1024);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"frame\":%llu", id, (unsigned long long)g_frame_count);
    add_tag_stats(t, "hud", hud);
    add_tag_stats(t, "background", background);
    add_tag_stats(t, "hud_roles", hud_roles);
    add_tag_stats(t, "world_roles", world_roles);
    t.add("}");
    debug_server_send_line(t.text());
}

extern "C" void handle_ws_aspect(int id, const char* line) {
    const int32_t num = json_get_int(line, "num", -1);
    const int32_t den = json_get_int(line, "den", -1);
    // Both terms are required and checked before the set call, so a request with only one of them
    // changes nothing.
    if (num <= 0 || den <= 0) return send_error(id, "need num>0 den>0 (4 3 = squash off)");
    gte_set_display_aspect(num, den);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d}", id, num, den);
}

extern "C" void handle_ws_nw(int id, const char* line) {
    const int32_t on = json_get_int(line, "on", -1);
    const int32_t correction = json_get_int(line, "projection_correction", -1);
    // Each key is optional and applied on its own; a request with neither only reports the present
    // state.
    if (on >= 0) psx_ws_set_native_wide(on);
    if (correction >= 0) psx_mod_set_native_wide_projection_correction(correction);
    GpuWsDebug d{};
    gpu_ws_get_debug(&d);
    uint64_t vertices = 0;
    // Kept as a separate statement: the call also fills vertices, and C++ does not fix the order
    // in which the reply's arguments would be evaluated.
    const int32_t corrected = gpu_ws_native_wide_projection_correction(&vertices);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"native_wide\":%d,\"mode\":%d,\"nw_extra\":%d,\"projection_correction\":%d,"
        "\"projection_vertices\":%llu,\"nclip_rescues\":%llu,\"oversize_triangles\":%llu}",
        id, psx_ws_get_native_wide(), d.mode, d.nw_extra, corrected, (unsigned long long)vertices,
        (unsigned long long)gpu_ws_native_wide_nclip_rescues(),
        (unsigned long long)gl_renderer_wide_triangle_recovery_count());
}

extern "C" void handle_ws_backdrop_ring(int id, const char*) {
    send_fragment_reply(id, k_backdrop_ring_buffer, psx_ws_backdrop_ring_json);
}

extern "C" void handle_ws_ui_groups(int id, const char*) {
    send_fragment_reply(id, k_ui_groups_buffer, psx_ws_ui_groups_json);
}

extern "C" void handle_ws_backdrop_margin(int id, const char* line) {
    // Negative margins such as -1 and -2 have a meaning, so -1 cannot stand for a missing key
    // here.
    const int32_t m = json_get_int(line, "m", k_absent);
    if (m != k_absent) g_ws_bd_margin = m;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"margin\":%d,\"mode\":\"%s\"}", id, g_ws_bd_margin,
                          margin_mode(g_ws_bd_margin));
}

extern "C" void handle_ws_backdrop_stretch(int id, const char* line) {
    struct Knob {
        const char* key;
        int* value;
    };
    // Each key is tied to the live global it sets, so a new knob needs a row here and a field in
    // the reply.
    const Knob knobs[] = {
        {"on", &g_ws_bd_stretch_on},
        {"pct", &g_ws_bd_stretch_pct},
        {"thresh", &g_ws_bd_phase_thresh},
        {"mode", &g_ws_bd_phase_mode},
    };
    for (const Knob& k : knobs) {
        const int32_t v = json_get_int(line, k.key, -1);
        // 0 is stored, which is how "on" is switched off; a negative value counts as absent and
        // leaves the knob alone.
        if (v >= 0) *k.value = v;
    }
    const WsBackdropStretchDebug& b = g_ws_bdg;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"on\":%d,\"pct\":%d,\"thresh\":%d,\"mode\":%d,\"dbg\":{\"applied\":%llu,\"prims\":%llu,"
        "\"wide_cur\":%d,\"base\":%d,\"wide_w\":%d,\"off\":%d,\"bd_lo\":\"%08x\",\"bd_hi\":\"%08x\",\"src_lo\":\"%08x\","
        "\"src_hi\":\"%08x\"}}",
        id, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_ws_bd_phase_thresh, g_ws_bd_phase_mode,
        (unsigned long long)b.applied, (unsigned long long)b.prims, b.cur, b.base, b.w, b.off, g_ws_backdrop_lo,
        g_ws_backdrop_hi, g_bdg_src_lo, g_bdg_src_hi);
}

extern "C" void handle_ws_dbg_stretch(int id, const char* line) {
    const int32_t mode = json_get_int(line, "mode", -1);
    const int32_t pct = json_get_int(line, "pct", -1);
    // Mode 0 counts as given too, so it also forces the two knobs below to 1;
    // handle_ws_backdrop_stretch can set them back.
    if (mode >= 0) {
        g_dbg_mode = mode;
        // A stretch under test needs the backdrop stretch and its phase answer.
        g_ws_bd_stretch_on = 1;
        g_ws_bd_phase_mode = 1;
    }
    // The same percentage handle_ws_backdrop_stretch sets, not a separate one for the test.
    if (pct >= 0) g_ws_bd_stretch_pct = pct;
    uint32_t v = 0;
    // The bounds are kept as physical addresses: 0x80100000 is stored as 0x00100000. A key that is
    // missing leaves its old bound in place.
    if (json_get_hex(line, "lo", &v)) g_dbg_lo = v & 0x1FFFFFFFu;
    if (json_get_hex(line, "hi", &v)) g_dbg_hi = v & 0x1FFFFFFFu;
    if (json_get_hex(line, "clut", &v)) g_dbg_clut = v & 0xFFFFu;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"mode\":%d,\"on\":%d,\"pct\":%d,\"lo\":\"%08x\",\"hi\":\"%08x\",\"clut\":\"%04x\","
        "\"matched\":%u,\"matched_tagged\":%u,\"applied\":%llu}",
        id, g_dbg_mode, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_dbg_lo, g_dbg_hi, g_dbg_clut & 0xFFFFu,
        g_dbg_match_n, g_dbg_match_tagged, (unsigned long long)g_ws_bdg.applied);
}

extern "C" void handle_ws_far_threshold(int id, const char* line) {
    const int32_t t = json_get_int(line, "t", k_absent);
    if (t != k_absent) gte_ws_set_far_threshold(t);
    int32_t lo = 0, hi = 0, n = 0, far = 0;
    gte_ws_get_sz_stats(&lo, &hi, &n, &far);
    // The threshold is read back from its owner, so a request without "t" serves as a plain query.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"threshold\":%d,\"sz_min\":%d,\"sz_max\":%d,\"sz_n\":%d,\"sz_far\":%d}",
                          id, gte_ws_get_far_threshold(), lo, hi, n, far);
}

extern "C" void handle_ws_dome(int id, const char* line) {
    // Unlike the other knobs, missing keys are not a query: a bare request switches the expansion
    // on at 16:9.
    const int32_t on = json_get_int(line, "on", 1);
    const int32_t num = json_get_int(line, "num", 16);
    const int32_t den = json_get_int(line, "den", 9);
    gte_ws_set_dome_expand(on, num, den);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"num\":%d,\"den\":%d}", id, on != 0 ? 1 : 0, num, den);
}

extern "C" void handle_ws_dome_probe(int id, const char* line) {
    const int32_t on = json_get_int(line, "on", -1);
    const int32_t thr = json_get_int(line, "thr", -1);
    // Without "on" the probe's setting is untouched and the request only dumps; "thr" alone is
    // ignored.
    if (on >= 0) gte_dome_probe(on, thr);
    uint32_t ra[k_dome_slots], count[k_dome_slots];
    int32_t depth[k_dome_slots];
    int n = gte_dome_probe_dump(ra, count, depth, k_dome_slots);
    if (n < 0) n = 0;
    if (n > k_dome_slots) n = k_dome_slots;
    // Largest count first; equal counts keep their slot order.
    for (int i = 1; i < n; ++i) {
        // Insertion sort over three parallel arrays: the row is lifted out, smaller counts move
        // down one place, and all three values go into the gap together. Counts 5, 9, 2 become 9,
        // 5, 2.
        const uint32_t r = ra[i], c = count[i];
        const int32_t d = depth[i];
        int j = i;
        // The strict comparison is what keeps ties in place; with <= equal counts would swap.
        for (; j > 0 && count[j - 1] < c; --j) {
            ra[j] = ra[j - 1];
            count[j] = count[j - 1];
            depth[j] = depth[j - 1];
        }
        ra[j] = r;
        count[j] = c;
        depth[j] = d;
    }
    ReplyText t(k_dome_buffer);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"n\":%d,\"funcs\":[", id, n);
    for (int i = 0; i < n && t.size() < k_dome_fill; ++i)
        t.add("%s{\"ra\":\"0x%08X\",\"n\":%u,\"max_sz\":%d}", i ? "," : "", ra[i], count[i], depth[i]);
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_ws_census(int id, const char* line) {
    char action[16] = "";
    json_get_str(line, "action", action, sizeof action);
    if (std::strcmp(action, "on") == 0 || std::strcmp(action, "off") == 0) {
        // The second letter tells the two accepted words apart: "on" has an n there, "off" an f.
        const int on = action[1] == 'n' ? 1 : 0;
        gpu_ws_census_set(on);
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"seq\":%llu}", id, on,
                              (unsigned long long)gpu_ws_census_seq());
        return;
    }
    // Any action other than on or off falls through to the dump, which needs both bounds. Negative
    // ones are refused here because they are cast to unsigned below.
    const int32_t start = json_get_int(line, "start", -1);
    const int32_t end = json_get_int(line, "end", -1);
    if (start < 0 || end < 0) return send_error(id, "missing start/end (or action on|off)");
    char path[256] = "psx_census.csv";
    json_get_str(line, "out", path, sizeof path);
    // The census is written only under a plain name in the working folder, never a cut one.
    if (debug_request_value_cut() || !debug_bare_file_name(path))
        return send_error(id, "path must be a bare file name in the working folder");
    // Like every dump, never over an existing file (a card, a save, settings).
    struct stat st;
    // lstat looks at the name itself, so a symbolic link counts as existing even when its target
    // does not.
    if (lstat(path, &st) == 0) return send_error(id, k_dump_exists);
    const int64_t rows = gpu_ws_census_dump(uint32_t(start), uint32_t(end), path);
    // Only a negative result is a failure; a range with no rows still answers ok with 0.
    if (rows < 0) return send_error(id, "census dump: cannot open file");
    // Large enough for a 255-character name with each character escaped to two, 510 plus the
    // terminator.
    char escaped[600];
    debug_json_escape(path, escaped, sizeof escaped);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"rows\":%lld,\"path\":\"%s\",\"seq\":%llu}", id, (long long)rows,
                          escaped, (unsigned long long)gpu_ws_census_seq());
}

extern "C" void handle_velk_freshfix(int id, const char* line) {
    const int32_t on = json_get_int(line, "on", -1);
    const int32_t validate = json_get_int(line, "validate", 0);
    if (on >= 0) gpu_ws_velk_set_freshfix(on);
    // -1 bad means no validation was run, as distinct from a run that found 0.
    long long total = 0, bad = -1;
    if (validate > 0) {
        uint32_t b = 0;
        total = (long long)gpu_ws_velk_validate(&b);
        bad = (long long)b;
    }
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"freshfix\":%d,\"last_refill_cols\":%d,\"validate_total\":%lld,\"validate_bad\":%lld}",
        id, gpu_ws_velk_freshfix_get(), gpu_ws_velk_refill_cols(), total, bad);
}
