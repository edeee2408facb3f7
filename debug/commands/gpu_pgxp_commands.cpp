// GPU and precise-geometry commands: the GPU's display and drawing state, the
// geometry and texture correction switches with the PGXP options, and the
// PGXP record dumps (triangles, stores, word misses, shadow slots).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "debug/commands/command_text.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "render/gl/draw/gl_depth.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/widescreen.h"

using debug_cmd::clamp_i32;
using debug_cmd::ReplyText;
using debug_cmd::send_error;

namespace {

// These caps bound the reply size through send_ring: 16384 triangles at 400 bytes come to about
// 6.5 MB, and 65536 stores at 200 bytes to about 13.1 MB. Raising a cap or the bytes per record
// raises that allocation in step.
constexpr int32_t k_tri_count_max = 16384;
constexpr int32_t k_store_count_max = 65536;
constexpr uint32_t k_miss_held_max = 8192;
constexpr size_t k_shadow_buffer = 28800;
constexpr size_t k_shadow_fill = 28671;  // slots stop once the text is longer
// Box edges used for the keys a request leaves out, so giving x0 alone leaves the other three
// sides at these limits.
constexpr int32_t k_box_lo = -2048, k_box_hi = 2047;

// One buffer shared by successive handle_pgxp_shadow calls, each of which rewrites it from the
// start and sends it before returning. This relies on commands running one at a time.
char s_shadow_buf[k_shadow_buffer];

// The text after "name": and an optional opening quote, when it begins a
// decimal number; null otherwise (an absent key or a word such as "off").
bool read_decimal(const char* line, const char* name, double* out) {
    char text[32];
    if (!json_get_str(line, name, text, sizeof text)) return false;
    const char c = text[0];
    // strtod would also take leading blanks and words such as "inf" or "nan". Testing the first
    // character keeps those from being read as a number.
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // A lone "-" or "." passes the character test but converts nothing, so it is refused and `out`
    // stays as it was. Trailing text is ignored: "1.5abc" gives 1.5.
    if (end == text) return false;
    *out = v;
    return true;
}

// Sequences of the held records that pass, newest first, at most `count`.
template <class Rec, class Pass>
uint32_t select_newest(const Rec* ring, uint32_t capacity, uint64_t total, int32_t count, Pass pass, uint64_t* out) {
    // A ring that was not allocated selects nothing, which also keeps the modulo below from
    // dividing by zero.
    if (!ring || capacity == 0) return 0;
    // Once the ring has wrapped, `capacity` records remain readable; before that, as many as were
    // written.
    const uint64_t held = total < capacity ? total : capacity;
    uint32_t n = 0;
    for (uint64_t k = 0; k < held && n < uint32_t(count); ++k) {
        // Sequences count up from 0 and a record sits in slot seq % capacity. With capacity 4 and
        // total 10 the walk visits 9, 8, 7 and 6 in slots 1, 0, 3 and 2. Since k stays below
        // `total`, the subtraction cannot wrap.
        const uint64_t seq = total - 1 - k;
        // `out` must have room for `count` values. It receives sequence numbers, not slots, so the
        // caller applies the modulo again.
        if (pass(ring[seq % capacity])) out[n++] = seq;
    }
    return n;
}

// A ring dump: the selected records printed oldest first, each in `per`
// bytes of the reply text.
template <class Rec, class Pass, class Print>
void send_ring(int id, const char* list_key, const Rec* ring, uint32_t capacity, uint64_t total, int32_t count,
               size_t per, Pass pass, Print print) {
    // The non-throwing new turns a failed allocation into an error reply. `count` must be
    // positive, which both callers ensure by clamping it to at least 1.
    std::unique_ptr<uint64_t[]> picked(new (std::nothrow) uint64_t[size_t(count)]);
    if (!picked) return send_error(id, "oom");
    // Selection finishes before any text is made, so "count" in the header is the exact number of
    // records printed and the reply is sized for those matches alone.
    const uint32_t n = select_newest(ring, capacity, total, count, pass, picked.get());
    ReplyText body(size_t(n) * per + 256);
    if (!body.ok()) return send_error(id, "oom");
    body.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"%s\":[", id, (unsigned long long)total, n,
             list_key);
    for (uint32_t i = 0; i < n; ++i) {
        if (i) body.add(",");
        // The picks run newest first, so reading them from the back gives ascending order: 9, 7, 6
        // is printed as 6, 7, 9. The record is read from the ring again here, so the ring must not
        // advance between selection and printing.
        print(body, ring[picked[n - 1 - i] % capacity]);
    }
    body.add("]}");
    debug_server_send_line(body.text());
}

}  // namespace

// Gathers the display, CRTC, packet, drawing and widescreen values into locals first, then formats
// them in one call. The argument list has to follow the order of the keys in the format string
// exactly.
extern "C" void handle_gpu_state(int id, const char*) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    uint32_t h1 = 0, h2 = 0, v1 = 0, v2 = 0, hres1 = 0, hres2 = 0;
    gpu_get_crtc_debug(&h1, &h2, &v1, &v2, &hres1, &hres2);
    uint64_t nop = 0, fill = 0, draw = 0, env = 0, copy = 0;
    gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
    // The first four values become "draw_area" and the last two "draw_offset".
    int32_t area[6] = {};
    gpu_get_draw_area(area);
    int32_t split = 0, left_age = 0, right_age = 0;
    gpu_vertical_split_debug(&split, &left_age, &right_age);
    GpuWsDebug ws{};
    gpu_ws_get_debug(&ws);
    char ws_text[3072];
    // The widescreen part arrives as finished JSON and is inserted without quotes, so it has to be
    // a complete object. Empty text is replaced by {} to keep the whole reply parseable.
    gpu_ws_debug_json(&ws, ws_text, sizeof ws_text);

    // The size is the fixed part's 4096 bytes plus the whole widescreen buffer, so enlarging
    // ws_text enlarges the reply with it.
    ReplyText t(4096 + sizeof ws_text);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"display_x\":%d,\"display_y\":%d,\"width\":%d,\"height\":%d,\"screen_offset_y\":%d,"
          "\"depth\":%d,\"depth24\":%d,\"disabled\":%d,\"h_display\":[%u,%u],\"v_display\":[%u,%u],\"hres1\":%u,"
          "\"hres2\":%u,\"gpustat\":\"0x%08X\",\"gp0_writes\":%llu,\"gp0_nop\":%llu,\"gp0_fill\":%llu,"
          "\"gp0_draw\":%llu,\"gp0_env\":%llu,\"gp0_copy\":%llu,\"draw_area\":[%d,%d,%d,%d],\"draw_offset\":[%d,%d],"
          "\"vertical_split\":{\"active\":%d,\"left_age\":%d,\"right_age\":%d},\"ws\":%s}",
          id, info.x, info.y, info.width, info.height, info.top_offset, info.is_24bit ? 24 : 15, info.is_24bit ? 1 : 0,
          info.disabled, h1, h2, v1, v2, hres1, hres2, gpu_read_gpustat(), (unsigned long long)gpu_get_gp0_count(),
          (unsigned long long)nop, (unsigned long long)fill, (unsigned long long)draw, (unsigned long long)env,
          (unsigned long long)copy, area[0], area[1], area[2], area[3], area[4], area[5], split, left_age, right_age,
          ws_text[0] ? ws_text : "{}");
    debug_server_send_line(t.text());
}

extern "C" void handle_geom_correction(int id, const char*) {
    uint32_t lookups = 0, hits = 0, unrecorded = 0, ambiguous = 0;
    gte_geometry_correction_stats(&lookups, &hits, &unrecorded, &ambiguous);
    uint64_t attempts = 0, armed = 0, none = 0, no_source = 0, no_depth = 0;
    gpu_texture_correction_stats(&attempts, &armed, &none, &no_source, &no_depth);
    // The counters are known here by position alone: 0 to 20 go out directly under "pgxp" and 21
    // to 26 under "word". A counter inserted in the middle by pgxp_get_stats would shift the
    // meaning of the keys after it, so both sides must change together.
    uint64_t c[27] = {};
    pgxp_get_stats(c);
    auto u = [](uint64_t v) { return (unsigned long long)v; };
    ReplyText t(4096);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"geometry_correction\":%d,\"texture_correction\":%d,\"geometry_vertex_hits\":%u,"
          "\"perspective_triangles\":%u,\"texcorr\":{\"attempts\":%llu,\"armed\":%llu,\"no_correction\":%llu,"
          "\"no_source\":%llu,\"no_depth\":%llu},\"lookups\":%u,\"miss_unrecorded\":%u,\"miss_ambiguous\":%u,",
          id, gte_geometry_correction_enabled() ? 1 : 0, gpu_texture_correction_enabled() ? 1 : 0, hits,
          gpu_texture_correction_hits(), u(attempts), u(armed), u(none), u(no_source), u(no_depth), lookups,
          unrecorded, ambiguous);
    t.add("\"pgxp\":{\"enabled\":%d,\"cpu_mode\":%d,\"tolerance\":%.3f,\"position_fallback\":%d,"
          "\"preserve_projection\":%d,\"culling\":%d,",
          pgxp_enabled() ? 1 : 0, pgxp_cpu_mode() ? 1 : 0, double(pgxp_tolerance()), pgxp_position_fallback() ? 1 : 0,
          pgxp_preserve_projection() ? 1 : 0, pgxp_culling() ? 1 : 0);
    // "lookups" occurs at three levels: at the top from the geometry correction, here from c[0],
    // and inside "word" from c[21]. They are separate counters and should not be compared as one.
    t.add("\"lookups\":%llu,\"dataflow_hit\":%llu,\"fallback_hit\":%llu,\"native\":%llu,\"value_mismatch\":%llu,"
          "\"trunc_reject\":%llu,\"tolerance_reject\":%llu,\"depth_only\":%llu,\"w_valid\":%llu,\"produced\":%llu,"
          "\"swc2_stores\":%llu,\"ppp_produced\":%llu,\"ppp_window_fallback\":%llu,\"tri_precise\":%llu,"
          "\"tri_mixed\":%llu,\"tri_native\":%llu,\"rect_bypass\":%llu,\"rect_partial\":%llu,"
          "\"nclip_precise\":%llu,\"nclip_disagree\":%llu,\"nclip_corrected\":%llu,",
          u(c[0]), u(c[1]), u(c[2]), u(c[3]), u(c[4]), u(c[5]), u(c[6]), u(c[7]), u(c[8]), u(c[9]), u(c[10]),
          u(c[11]), u(c[12]), u(c[13]), u(c[14]), u(c[15]), u(c[16]), u(c[17]), u(c[18]), u(c[19]), u(c[20]));
    // The three closing braces end "word", "pgxp" and the reply, in that order, so new top-level
    // keys belong before the "pgxp" object.
    t.add("\"word\":{\"lookups\":%llu,\"hit\":%llu,\"untracked\":%llu,\"mismatch\":%llu,\"partial\":%llu,"
          "\"no_z\":%llu}}}",
          u(c[21]), u(c[22]), u(c[23]), u(c[24]), u(c[25]), u(c[26]));
    debug_server_send_line(t.text());
}

// Sets whichever options the request names and then reports the resulting state. -1 stands for an
// absent key, so a request without options changes nothing and serves as a query.
extern "C" void handle_pgxp(int id, const char* line) {
    const int32_t geometry = json_get_int(line, "geometry", -1);
    if (geometry >= 0) gte_geometry_correction_set(geometry != 0);
    const int32_t texture = json_get_int(line, "texture", -1);
    // With geometry given and texture absent, the texture switch is set to its present value. That
    // call looks redundant but must stay, as the setter is run for its side effect.
    if (texture >= 0)
        gpu_texture_correction_set(texture != 0);
    else if (geometry >= 0)
        gpu_texture_correction_set(gpu_texture_correction_enabled());  // derive the PGXP enable from both again
    struct Option {
        const char* key;
        void (*set)(int);
    };
    // The table holds plain function pointers. The cpu_mode entry is a captureless lambda, which
    // converts to such a pointer.
    const Option options[] = {
        {"cpu_mode", [](int on) { pgxp_set_cpu_mode(on); }},
        {"position_fallback", pgxp_set_position_fallback},
        {"preserve_projection", pgxp_set_preserve_projection},
        {"culling", pgxp_set_culling},
    };
    for (const Option& o : options) {
        const int32_t v = json_get_int(line, o.key, -1);
        // Nonzero values are reduced to 1, so 5 switches an option on just as 1 does. Negative
        // values count as absent.
        if (v >= 0) o.set(v != 0);
    }
    double tolerance = 0;
    // The return value, not a reserved number, tells whether a tolerance was given, so an explicit
    // 0 is passed on to the setter.
    if (read_decimal(line, "tolerance", &tolerance)) pgxp_set_tolerance(float(tolerance));

    // The figures are read after the setters have run, so the reply shows the options as they now
    // stand.
    uint64_t tris = 0, clears = 0, seams = 0, reasons[5] = {};
    gl_renderer_pgxp_render_stats(&tris, &clears, &seams);
    gl_renderer_pgxp_depth_clear_reasons(reasons);
    // Some reply names differ from the constants that index the array: "config" is
    // k_depth_reason_option, "area" is k_depth_reason_draw_area and "threshold" is
    // k_depth_reason_rise.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"cpu_mode\":%d,\"tolerance\":%.3f,\"position_fallback\":%d,"
        "\"preserve_projection\":%d,\"culling\":%d,\"suppress\":%d,\"active\":%d,\"depth_buffer\":%d,"
        "\"depth_tris\":%llu,\"depth_clears\":%llu,\"seam_tris\":%llu,\"depth_clear_reasons\":{\"config\":%llu,"
        "\"area\":%llu,\"fill\":%llu,\"threshold\":%llu,\"present\":%llu}}",
        id, pgxp_enabled() ? 1 : 0, pgxp_cpu_mode() ? 1 : 0, double(pgxp_tolerance()),
        pgxp_position_fallback() ? 1 : 0, pgxp_preserve_projection() ? 1 : 0, pgxp_culling() ? 1 : 0,
        pgxp_test_suppress_depth(), pgxp_test_active(), gl_renderer_get_pgxp_depth(), (unsigned long long)tris,
        (unsigned long long)clears, (unsigned long long)seams, (unsigned long long)reasons[k_depth_reason_option],
        (unsigned long long)reasons[k_depth_reason_draw_area], (unsigned long long)reasons[k_depth_reason_fill],
        (unsigned long long)reasons[k_depth_reason_rise], (unsigned long long)reasons[k_depth_reason_present]);
}

extern "C" void handle_pgxp_tri_ring(int id, const char* line) {
    const int32_t frame = json_get_int(line, "frame", -1);
    const int32_t pass = json_get_int(line, "pass", -1);
    // The box filter is switched on by the presence of the "x0" key alone. A request with just y0
    // or x1 has those values read, yet no triangle is filtered by position.
    const bool box = std::strstr(line, "\"x0\"") != nullptr;
    const int32_t x0 = json_get_int(line, "x0", k_box_lo), y0 = json_get_int(line, "y0", k_box_lo);
    const int32_t x1 = json_get_int(line, "x1", k_box_hi), y1 = json_get_int(line, "y1", k_box_hi);
    const int32_t count = clamp_i32(json_get_int(line, "count", 4096), 1, k_tri_count_max);
    const PgxpTriDetail* ring = nullptr;
    uint32_t capacity = 0;
    const uint64_t total = pgxp_tri_ring(&ring, &capacity);
    // A triangle passes the box test when at least one vertex lies inside or on the edge. One that
    // covers the box with its three vertices outside is left out.
    send_ring(
        id, "tris", ring, capacity, total, count, 400,
        [&](const PgxpTriDetail& r) {
            if (frame >= 0 && r.frame != uint32_t(frame)) return false;
            if (pass >= 0 && r.pass != uint8_t(pass)) return false;
            if (!box) return true;
            for (int v = 0; v < 3; ++v)
                if (r.x[v] >= x0 && r.x[v] <= x1 && r.y[v] >= y0 && r.y[v] <= y1) return true;
            return false;
        },
        [](ReplyText& body, const PgxpTriDetail& r) {
            body.add("{\"seq\":%llu,\"f\":%u,\"a\":\"0x%08X\",\"op\":\"0x%02X\",\"pass\":%u,\"v\":[",
                     (unsigned long long)r.sequence, r.frame, r.packet, r.opcode, r.pass);
            // A vertex is an unlabelled array of eight values: index, word, x, y, x16, y16, result
            // and z. Readers depend on that order.
            for (int v = 0; v < 3; ++v)
                body.add("%s[%u,\"0x%08X\",%d,%d,%d,%d,%u,%u]", v ? "," : "", r.index[v], r.word[v], r.x[v], r.y[v],
                         r.x16[v], r.y16[v], r.result[v], r.z[v]);
            body.add("]}");
        });
}

extern "C" void handle_pgxp_store_ring(int id, const char* line) {
    // The address range is half open. To see stores to a single word, give addr_lo 80010000 and
    // addr_hi 80010004; with no keys the range runs from 0 up to but not including 0xFFFFFFFF.
    uint32_t lo = 0, hi = 0xFFFFFFFFu, pc = 0;
    json_get_hex(line, "addr_lo", &lo);
    json_get_hex(line, "addr_hi", &hi);
    // Whether a pc was given is kept apart from its value, so that a search for pc 0 remains
    // possible.
    const bool by_pc = json_get_hex(line, "pc", &pc) != 0;
    const int32_t frame = json_get_int(line, "frame", -1);
    const int32_t count = clamp_i32(json_get_int(line, "count", 1024), 1, k_store_count_max);
    const PgxpStoreRingEntry* ring = nullptr;
    uint32_t capacity = 0;
    const uint64_t total = pgxp_store_ring(&ring, &capacity);
    // send_ring would answer a missing ring with an empty list. The separate error lets the caller
    // tell "nothing recorded" from "not allocated".
    if (!ring || capacity == 0) return send_error(id, "pgxp store ring not allocated (engine never armed)");
    send_ring(
        id, "stores", ring, capacity, total, count, 200,
        [&](const PgxpStoreRingEntry& r) {
            if (frame >= 0 && r.frame != uint32_t(frame)) return false;
            if (r.address < lo || r.address >= hi) return false;
            return !by_pc || r.pc == pc;
        },
        [](ReplyText& body, const PgxpStoreRingEntry& r) {
            body.add("{\"seq\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"a\":\"0x%08X\",\"v\":\"0x%08X\",\"op\":\"0x%02X\","
                     "\"reg\":%u,\"src_live\":%u,\"src_flags\":%u,\"dst_flags\":%u,\"x16\":%d,\"y16\":%d}",
                     (unsigned long long)r.sequence, r.frame, r.pc, r.address, r.value, r.opcode, r.reg,
                     r.source_live, r.source_flags, r.dest_flags, r.x16, r.y16);
        });
}

// Unlike the other two ring dumps, this one has no filter, so it takes the newest `n` records
// directly without a selection pass. A count of 0 or less gives an empty list but still reports
// the total.
extern "C" void handle_pgxp_miss_ring(int id, const char* line) {
    const int32_t count = json_get_int(line, "count", 256);
    const PgxpMissRingEntry* ring = nullptr;
    uint32_t capacity = 0;
    const uint64_t total = pgxp_word_miss_ring(&ring, &capacity);
    uint64_t n = total < k_miss_held_max ? total : k_miss_held_max;
    if (capacity && n > capacity) n = capacity;
    // `n` ends as the smallest of the total, 8192, the ring's capacity and the requested count.
    // With 10000 misses, a capacity of 8192 and a count of 256 it is 256.
    n = count <= 0 || !ring ? 0 : (uint64_t(count) < n ? uint64_t(count) : n);
    ReplyText body(size_t(n) * 160 + 256);
    if (!body.ok()) return send_error(id, "oom");
    body.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (unsigned long long)total);
    // Indexed by the record's reason code. Code 0 and codes above 4 both print as "?".
    static const char* const k_reasons[] = {"?", "untracked", "mismatch", "partial", "no_z"};
    for (uint64_t i = 0; i < n; ++i) {
        // Starts `n` records before the end and moves forward, so output is oldest first. In the
        // example of 10000 misses and n = 256 it begins with sequence 9744, in slot 1552 of 8192.
        const PgxpMissRingEntry& r = ring[(total - n + i) % capacity];
        body.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"packet\":\"0x%08X\",\"shadow\":\"0x%08X\",\"flags\":%u,"
                 "\"live\":%u,\"reason\":\"%s\"}",
                 i ? "," : "", (unsigned long long)r.sequence, r.address, r.packet, r.shadow, r.flags, r.live,
                 r.reason <= 4 ? k_reasons[r.reason] : "?");
    }
    body.add("]}");
    debug_server_send_line(body.text());
}

extern "C" void handle_pgxp_shadow(int id, const char* line) {
    char space_text[16] = "";
    json_get_str(line, "space", space_text, sizeof space_text);
    // An absent or unknown space name falls back to 0, the memory space, which reads "addr"; the
    // two register spaces read "index" instead.
    const int32_t space = std::strcmp(space_text, "gpr") == 0 ? 1 : std::strcmp(space_text, "gte") == 0 ? 2 : 0;
    const int32_t count = clamp_i32(json_get_int(line, "count", 1), 1, 256);
    uint32_t key = 0;
    if (space == 0) {
        json_get_hex(line, "addr", &key);
    } else {
        const int32_t index = json_get_int(line, "index", 0);
        key = uint32_t(index);
    }
    int n = std::snprintf(s_shadow_buf, sizeof s_shadow_buf, "{\"id\":%d,\"ok\":true,\"slots\":[", id);
    size_t pos = n > 0 ? size_t(n) : 0;
    for (int32_t i = 0; i < count && pos <= k_shadow_fill; ++i) {
        // Memory slots are a word apart, so the key moves by 4 there; registers move by 1.
        // Starting at 0x80010000, the third slot is 0x80010008.
        const uint32_t k = space == 0 ? key + uint32_t(i) * 4 : key + uint32_t(i);
        int32_t live = 0, x16 = 0, y16 = 0;
        uint32_t value = 0, flags = 0, z = 0;
        // The first key that is refused ends the list; slots gathered before it are still sent.
        if (!pgxp_debug_shadow(space, k, &live, &value, &flags, &x16, &y16, &z)) break;
        const int w = std::snprintf(s_shadow_buf + pos, sizeof s_shadow_buf - pos,
                                    "%s{\"key\":\"0x%08X\",\"live\":%d,\"value\":\"0x%08X\",\"flags\":%u,\"x16\":%d,"
                                    "\"y16\":%d,\"z\":%u}",
                                    i ? "," : "", k, live, value, flags, x16, y16, z);
        // snprintf returns the length it wanted, even when the text was cut. The 3 bytes held back
        // are for "]}" and the terminator. On a break `pos` has not moved, so the closing brackets
        // overwrite the partial slot.
        if (w < 0 || size_t(w) >= sizeof s_shadow_buf - pos - 3) break;
        pos += size_t(w);
    }
    std::snprintf(s_shadow_buf + pos, sizeof s_shadow_buf - pos, "]}");
    debug_server_send_line(s_shadow_buf);
}
