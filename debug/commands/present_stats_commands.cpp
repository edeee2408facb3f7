// Presentation ring and renderer statistics commands: the front end's and the
// OpenGL renderer's present rings, the coherence ring, the precise winding
// statistics, frame performance and the batch break sites.
#include <cstdint>
#include <memory>
#include <new>

#include "debug/commands/command_text.h"
#include "debug/commands/render_handlers.h"
#include "debug/server/debug_server_core.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_host.h"
#include "render/gl/present/present_compose.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/patches/widescreen.h"

using debug_cmd::clamp_i32;
using debug_cmd::ReplyText;
using debug_cmd::send_error;

namespace {

// Each handler reads optional keys from its request line, gathers counters from the renderer or
// the GTE code and sends one reply under the request's id. The three ring commands share
// ring_window: it walks the newest sequence numbers, while a lambda in the handler fetches and
// formats each record. Replies of variable length grow in a ReplyText sized beforehand from the
// record count, so the bytes allowed per record and the fill limits belong together. Nothing is
// kept here between calls, but handle_nclip_stats can also reset its counters and switch a mode
// once its reply is composed.
constexpr int k_nclip_slots = 256;
constexpr int k_batch_sites = 128;
constexpr size_t k_batch_buffer = 8192;
// An entry of handle_batch_sites takes at most 35 characters: comma, brackets, an 11-character
// site and a 20-digit count. One started at 8127 therefore ends by 8162, which leaves room in the
// 8192 bytes for the closing brackets and, if the first table filled the text, for the second
// table's empty array. Two full tables could need about 8960 characters, so the limit can be
// reached.
constexpr size_t k_batch_fill = 8127;

// The kind indexes the table directly, so the order of the names is the meaning of the codes. It
// is unsigned, so the one upper check is enough, and 4 or more gives "?" instead of reading past
// the table.
const char* present_path_name(uint8_t kind) {
    static const char* const k_names[] = {"blank", "native43", "wide", "canonical"};
    return kind < 4 ? k_names[kind] : "?";
}

const char* gl_present_path_name(uint8_t path) {
    static const char* const k_names[] = {"vram", "wide", "cpu", "blank", "interp", "stereo"};
    return path < 6 ? k_names[path] : "?";
}

// Kind 0 has "?" in the table itself, so it looks the same in a reply as a kind above 11.
const char* coh_kind_name(uint8_t kind) {
    static const char* const k_names[] = {"?",    "flush",  "fill",    "copy_src", "copy", "draw",
                                          "pack", "ensure", "present", "upload",   "peek", "diff"};
    return kind <= 11 ? k_names[kind] : "?";
}

// The last n sequences of a ring of `total` records, oldest first; `add`
// writes one held record and answers false when it skipped it. Records are
// added while the text stays shorter than `fill`.
template <class Add>
void ring_window(ReplyText& text, uint64_t total, int32_t n, size_t fill, Add add) {
    // With 1000 records and n = 300 the walk starts at 700 and ends at 999. With 120 records it
    // starts at 0, since the unsigned subtraction would wrap.
    const uint64_t first = total > uint64_t(n) ? total - uint64_t(n) : 0;
    bool any = false;
    for (uint64_t seq = first; seq < total && text.size() < fill; ++seq) {
        // The mark is taken before the comma, so cutting back after a skipped record removes its
        // separator too. The cut also drops a record that text.add refused, because the callbacks
        // pass that answer on.
        const size_t mark = text.size();
        if (any && !text.add(",")) break;
        if (!add(seq)) {
            text.cut(mark);
            continue;
        }
        // Set only once a record is kept, so that skipped records at the start of the window leave
        // no leading comma.
        any = true;
    }
}

// The results of text.add are not looked at here, so the caller must size the text. A slot prints
// at most 59 characters, within the 72 that handle_nclip_stats allows for each.
void add_nclip_slots(ReplyText& text, const NclipStatSlot* slots, int n) {
    for (int i = 0; i < n; ++i)
        text.add("%s[\"0x%08X\",%u,%u,%u,%u]", i ? "," : "", slots[i].key, slots[i].calls, slots[i].events[0],
                 slots[i].events[1], slots[i].last_frame);
}

}  // namespace

extern "C" void handle_present_ring(int id, const char* line) {
    // The lower bound of 1 also keeps the fill limit below from wrapping: n = 1 gives 128 - 32 =
    // 96.
    const int32_t n = clamp_i32(json_get_int(line, "n", 300), 1, int32_t(PRESENT_RING_SIZE));
    // For n = 300 the buffer has 38496 bytes and filling stops at 38368, so a record that starts
    // just under the limit still has about 128 bytes.
    ReplyText text(size_t(n) * 128 + 96);
    if (!text.ok()) return send_error(id, "alloc failed");
    // Read once, so the window and the total in the reply describe the same moment.
    const uint64_t total = present_ring_total();
    ring_window(text, total, n, size_t(n) * 128 - 32, [&](uint64_t seq) {
        PresentRingEntry e;
        if (!present_ring_get(seq, &e)) return false;
        // The entry is an array without keys, so a client knows the fields by position alone and a
        // new one belongs at the end.
        return text.add("[%llu,%u,\"%s\",%u,%u,%u,%u,%u,%u,%d,%u,%u,%u,%u]", (unsigned long long)seq, e.frame,
                        present_path_name(e.kind), e.present_width, e.width, e.height, e.game_mode, e.native_43,
                        e.fallback, e.since_tag, e.nw_extra, e.gte_verts, e.ovh_prims, e.backdrop);
    });
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[%s]}", id, (unsigned long long)total,
                          text.text());
}

extern "C" void handle_gl_present_ring(int id, const char* line) {
    const int32_t n = clamp_i32(json_get_int(line, "n", 300), 1, int32_t(k_gl_pres_ring_entries));
    // The buffer is 160 bytes larger than the fill limit, more than in the other rings, because
    // one record here carries two rectangles and two colours.
    ReplyText text(size_t(n) * 112 + 96);
    if (!text.ok()) return send_error(id, "alloc failed");
    const uint64_t total = gl_renderer_pres_total();
    ring_window(text, total, n, size_t(n) * 112 - 64, [&](uint64_t seq) {
        GlPresentEvent e;
        if (!gl_renderer_pres_get(seq, &e)) return false;
        // The casts read the low 16 bits of each coordinate as signed, so 0xFFF0 prints as -16, a
        // rectangle that starts left of the origin.
        return text.add("[%llu,%u,\"%s\",%u,[%d,%d,%d,%d],[%d,%d,%d,%d],[%u,%u,%u],%u,[%u,%u,%u,%u]]",
                        (unsigned long long)seq, e.frame, gl_present_path_name(e.path), e.time_ms, int16_t(e.src_x),
                        int16_t(e.src_y), int16_t(e.src_w), int16_t(e.src_h), int16_t(e.dst_x), int16_t(e.dst_y),
                        int16_t(e.dst_w), int16_t(e.dst_h), e.r, e.g, e.b, e.gl_error, e.src_r, e.src_g, e.src_b,
                        e.src_valid);
    });
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"now_ms\":%u,\"events\":[%s]}", id,
                          (unsigned long long)total, host_gl_ticks_ms(), text.text());
}

// The ring keeps each event's rectangle as its corners.
extern "C" void handle_gl_coh_ring(int id, const char* line) {
    const int32_t n = clamp_i32(json_get_int(line, "n", 200), 1, 8192);
    // The filter works inside the window of the last n records and does not reach further back for
    // replacements, so a reply may hold fewer than n events.
    const int32_t frame_min = json_get_int(line, "frame_min", -1);
    ReplyText text(size_t(n) * 64 + 64);
    if (!text.ok()) return send_error(id, "alloc failed");
    const uint64_t total = gl_renderer_coh_total();
    ring_window(text, total, n, size_t(n) * 64 - 64, [&](uint64_t seq) {
        GlCoherenceEvent e;
        if (!gl_renderer_coh_get(seq, &e)) return false;
        // The sign is tested before the cast: the default -1 would become 4294967295 and reject
        // nearly every frame.
        if (frame_min >= 0 && e.frame < uint32_t(frame_min)) return false;
        // Both corners belong to the rectangle, hence the + 1 below: x1 = 0 and x2 = 319 give a
        // width of 320. Sign extension comes first, so 0xFFF0 to 15 gives 32.
        const int x1 = int16_t(e.x1), y1 = int16_t(e.y1), x2 = int16_t(e.x2), y2 = int16_t(e.y2);
        return text.add("[%llu,%u,\"%s\",%d,%d,%d,%d]", (unsigned long long)seq, e.frame, coh_kind_name(e.kind), x1,
                        y1, x2 - x1 + 1, y2 - y1 + 1);
    });
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[%s]}", id, (unsigned long long)total,
                          text.text());
}

extern "C" void handle_nclip_stats(int id, const char* line) {
    uint64_t hits = 0, fallbacks = 0, disagreements = 0;
    gte_nclip_precise_stats(&hits, &fallbacks, &disagreements);
    // The nothrow form yields null on failure, which the check below turns into an error reply.
    // The unique_ptrs free both tables on each way out.
    std::unique_ptr<NclipStatSlot[]> funcs(new (std::nothrow) NclipStatSlot[k_nclip_slots]);
    std::unique_ptr<NclipStatSlot[]> sites(new (std::nothrow) NclipStatSlot[k_nclip_slots]);
    if (!funcs || !sites) return send_error(id, "alloc failed");
    const int nf = gte_nclip_func_stats(funcs.get(), k_nclip_slots);
    const int ns = gte_nclip_site_stats(sites.get(), k_nclip_slots);
    // Sized after the queries, from the slots in use: two full tables give 512 * 72 + 256 = 37120
    // bytes. The 256 cover the counters and the closing text.
    ReplyText text(size_t(nf + ns) * 72 + 256);
    if (!text.ok()) return send_error(id, "alloc failed");
    text.add("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"exact\":%d,\"hits\":%llu,\"fallbacks\":%llu,\"disagreements\":%llu,"
             "\"funcs\":[",
             id, gpu_ws_precise_nclip_enabled() ? 1 : 0, gte_nclip_exact_enabled() ? 1 : 0, (unsigned long long)hits,
             (unsigned long long)fallbacks, (unsigned long long)disagreements);
    add_nclip_slots(text, funcs.get(), nf);
    text.add("],\"sites\":[");
    add_nclip_slots(text, sites.get(), ns);
    text.add("]}");
    // The reply shows the state before these changes.
    if (json_get_int(line, "reset", 0) != 0) gte_nclip_stats_reset();
    // Without the key the mode stays as it is. 0 and positive values are handed on unchanged.
    const int32_t exact = json_get_int(line, "exact", -1);
    if (exact >= 0) gte_nclip_exact_set_enabled(exact);
    debug_server_send_line(text.text());
}

extern "C" void handle_frame_perf(int id, const char*) {
    GlPerfAggregate all{}, wide{}, a43{};
    // The selector is -1 for all frames, 1 for wide and 0 for 4:3. Only the count over all frames
    // decides about the error; a group without samples is still reported, and its aggregate starts
    // as zeros.
    const int samples = gl_renderer_perf_aggregate(-1, &all);
    gl_renderer_perf_aggregate(1, &wide);
    gl_renderer_perf_aggregate(0, &a43);
    if (samples <= 0) return send_error(id, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
    double tex_frac = 0.0;
    gl_renderer_perf_prim_split(&tex_frac);
    GlBatchDiag bd{};
    gl_renderer_batch_diag(&bd);
    // The record's order: frames; total average and maximum; emulation CPU
    // and present wall averages; scene and present GPU averages and maxima;
    // primitives; mirror GPU average and maximum; mirror passes, CPU flush,
    // CPU wide, batches, wide sets and framebuffer creations per frame.
    enum { N, TOT_AVG, TOT_MAX, EMU_AVG, WALL_AVG, SCENE_AVG, SCENE_MAX, PGPU_AVG, PGPU_MAX, PRIMS, MIRROR_AVG,
           MIRROR_MAX, MIRROR_PASSES, FLUSH, WIDE_CPU, BATCHES, WIDE_SETS, FBO_CREATES };
    // Catches a name added or dropped in the enum, but not two names swapped, which would print
    // values under the wrong keys.
    static_assert(FBO_CREATES == 17);
    auto v = [](const GlPerfAggregate& a, int k) { return a.v[k]; };
    // Turns milliseconds over a count into microseconds per item: 4 ms over 2000 primitives gives
    // 2. A count of zero gives 0 instead of dividing.
    auto per = [](double num, double den) { return den > 0 ? 1000.0 * num / den : 0.0; };
    // The scene time of wide frames without the mirror part: 5.0 - 1.5 = 3.5 ms. A negative
    // difference is sent as 0.
    const double canon = v(wide, SCENE_AVG) - v(wide, MIRROR_AVG);
    // The arguments match the format by position only, so a key and its value must be added at the
    // same place in both. The frame counts come out of a floating-point array and need the cast to
    // long long for %lld.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"samples\":%d,\"wide_frames\":%lld,\"frames_4_3\":%lld,\"tex_frac\":%.3f,"
        "\"ws_ablate\":%d,\"batch_diag\":[%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu],"
        "\"all\":{\"total_ms_avg\":%.3f,\"total_ms_max\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"present_wall_ms_avg\":%.3f,"
        "\"scene_gpu_ms_avg\":%.3f,\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"present_gpu_ms_max\":%.3f,"
        "\"prims_avg\":%.0f},"
        "\"wide_16_9\":{\"n\":%lld,\"total_ms_avg\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,"
        "\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"prims_avg\":%.0f,\"per_prim_us\":%.3f,"
        "\"mirror_gpu_ms_avg\":%.3f,\"mirror_gpu_ms_max\":%.3f,\"canon_gpu_ms_avg\":%.3f,\"mirror_passes_avg\":%.1f,"
        "\"mirror_pass_us\":%.3f,\"cpu_flush_ms_avg\":%.3f,\"cpu_wide_ms_avg\":%.3f,\"batches_avg\":%.1f,"
        "\"wide_sets_avg\":%.1f,\"fbo_creates_avg\":%.2f},"
        "\"a4_3\":{\"n\":%lld,\"total_ms_avg\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,"
        "\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"prims_avg\":%.0f,\"per_prim_us\":%.3f,"
        "\"cpu_flush_ms_avg\":%.3f,\"batches_avg\":%.1f}}",
        id, samples, (long long)v(wide, N), (long long)v(a43, N), tex_frac, gl_renderer_get_ws_ablate(),
        (unsigned long long)bd.total, (unsigned long long)bd.reason[0], (unsigned long long)bd.reason[1],
        (unsigned long long)bd.reason[2], (unsigned long long)bd.reason[3], (unsigned long long)bd.reason[4],
        (unsigned long long)bd.reason[5], (unsigned long long)bd.reason[6], (unsigned long long)bd.reason[7],
        v(all, TOT_AVG), v(all, TOT_MAX), v(all, EMU_AVG), v(all, WALL_AVG), v(all, SCENE_AVG), v(all, SCENE_MAX),
        v(all, PGPU_AVG), v(all, PGPU_MAX), v(all, PRIMS), (long long)v(wide, N), v(wide, TOT_AVG), v(wide, EMU_AVG),
        v(wide, SCENE_AVG), v(wide, SCENE_MAX), v(wide, PGPU_AVG), v(wide, PRIMS),
        per(v(wide, SCENE_AVG), v(wide, PRIMS)), v(wide, MIRROR_AVG), v(wide, MIRROR_MAX), canon > 0 ? canon : 0.0,
        v(wide, MIRROR_PASSES), per(v(wide, MIRROR_AVG), v(wide, MIRROR_PASSES)), v(wide, FLUSH), v(wide, WIDE_CPU),
        v(wide, BATCHES), v(wide, WIDE_SETS), v(wide, FBO_CREATES), (long long)v(a43, N), v(a43, TOT_AVG),
        v(a43, EMU_AVG), v(a43, SCENE_AVG), v(a43, SCENE_MAX), v(a43, PGPU_AVG), v(a43, PRIMS),
        per(v(a43, SCENE_AVG), v(a43, PRIMS)), v(a43, FLUSH), v(a43, BATCHES));
}

extern "C" void handle_batch_sites(int id, const char*) {
    int32_t sites[k_batch_sites];
    uint64_t counts[k_batch_sites];
    ReplyText text(k_batch_buffer);
    if (!text.ok()) return send_error(id, "alloc failed");
    text.add("{\"id\":%d,\"ok\":true", id);
    for (int table = 0; table < 2; ++table) {
        // Both tables reuse the same two arrays, so each is written out before the next query.
        // sites[i] and counts[i] form one pair.
        const int n = gl_renderer_batch_sites(table, sites, counts, k_batch_sites);
        text.add(",\"%s\":[", table ? "flat" : "tex");
        // Once the limit is passed the remaining sites are left out, while the brackets are still
        // closed and the reply stays valid JSON.
        for (int i = 0; i < n && text.size() <= k_batch_fill; ++i)
            text.add("%s[%d,%llu]", i ? "," : "", sites[i], (unsigned long long)counts[i]);
        text.add("]");
    }
    text.add("}");
    debug_server_send_line(text.text());
}
