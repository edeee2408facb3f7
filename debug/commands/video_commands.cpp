// Video settings, HD texture replacement and dynamic-resolution commands.
// The settings go through the live video path, which applies what can change
// at once and keeps the rest for the next start.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/commands/host_video_handlers.h"
#include "debug/commands/host_video_text.h"
#include "debug/server/debug_host.h"
#include "debug/server/debug_server_core.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_diag.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/scale/gl_dynres.h"
#include "render/hd_textures/hd_textures.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_diag.h"

using debug_cmd::bool_text;
using debug_cmd::escape_upper;
using debug_cmd::int_key_present;
using debug_cmd::ReplyText;
using debug_cmd::send_error;
using debug_cmd::send_members;

namespace {

// The standard 64-bit FNV prime. Changing it would alter the hashes just as a new basis would.
constexpr uint64_t k_fnv_prime = 0x100000001B3ull;
// Not the usual FNV-1a basis: clients compare hashes taken with this one.
constexpr uint64_t k_fnv_basis = 0x14650FB0739D0383ull;
constexpr size_t k_steps_buffer = 4096;
// handle_dynres_check starts a new row only while its text is below this mark, which keeps 160
// bytes of the buffer free for that last row.
constexpr size_t k_steps_fill = 3936;

// Values other than 1 and 2 read as "software", including ones unknown here.
const char* backend_name(int backend) { return backend == 1 ? "opengl" : backend == 2 ? "vulkan" : "software"; }

// Accepts -2, -1 and 1 to 8640; 0 and anything below -2 are refused. Since -1 is a real setting,
// it cannot also stand for a missing key.
bool internal_resolution_valid(int32_t v) { return v == 1 || v == -1 || v == -2 || (v >= 2 && v <= 8640); }

}  // namespace

// FNV-1a of the whole of VRAM, each word low byte first.
extern "C" uint64_t debug_vram_hash(void) {
    uint64_t h = k_fnv_basis;
    // Covers 1024 x 512 words, which is 1,048,576 byte rounds. Going row by row is part of the
    // result: another order would give another hash for the same picture.
    for (uint32_t y = 0; y < 512; ++y) {
        for (uint32_t x = 0; x < 1024; ++x) {
            const uint16_t w = gpu_vram_peek(x, y);
            h = (h ^ (w & 0xFFu)) * k_fnv_prime;
            h = (h ^ (w >> 8)) * k_fnv_prime;
        }
    }
    return h;
}

// Collects the host's, the GL renderer's and the GPU's view of the current resolution. ceiling is
// fetched because the summary call fills it, but it is not part of the reply. The floor is sent as
// 0 while dynamic resolution is off.
extern "C" void handle_video_info(int id, const char*) {
    int dyn = 0, level = 0, floor = 0, ceiling = 0;
    debug_host()->dynres_summary(&dyn, &level, &floor, &ceiling);
    // Zeroed first, so that fields the renderer does not fill print as 0; "gl" in the reply tells
    // whether the scale query succeeded.
    GlScaleInfo si{};
    const int gl = gl_renderer_scale_info(&si);
    int preset = 0, ref_lines = 0, requested = 0, hidpi = 0, win_w = 0, win_h = 0, px_w = 0, px_h = 0;
    debug_host()->video_resolution_info(&preset, &ref_lines, &requested, &hidpi, &win_w, &win_h, &px_w, &px_h);
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    const int scale = gr_scale();
    // "effective_scale" is the scale as returned, while "internal_lines" treats anything below 1
    // as 1: a 240-line display gives 960 lines at scale 4 and 240 at scale 0.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"dynamic\":%d,\"level\":%d,\"floor\":%d,\"alloc_scale\":%d,\"backend\":\"%s\","
        "\"preset\":%d,\"reference_lines\":%d,\"requested_scale\":%d,\"effective_scale\":%d,\"texture_filter\":%d,"
        "\"internal_lines\":%d,\"gl\":%d,\"gl_max_dim\":%d,\"gl_max_scale\":%d,\"gl_swap_interval\":%d,"
        "\"gl_clamp_reason\":%d,\"gl_alloc_retries\":%d,\"gl_budget_mib\":%d,\"fbo_w\":%d,\"fbo_h\":%d,"
        "\"hidpi_window\":%d,\"window_w\":%d,\"window_h\":%d,\"drawable_w\":%d,\"drawable_h\":%d,"
        "\"display_x\":%d,\"display_y\":%d,\"display_w\":%d,\"display_h\":%d,\"hr_scale\":%d,\"windowed\":%d,"
        "\"hires_window_x\":%d,\"hires_window_w\":%d,\"hires_fbo_w\":%d,\"hires_fbo_h\":%d,"
        "\"hires_window_grows\":%d,\"hires_window_tiles\":%d,\"hires_window_mib\":%d}",
        id, dyn ? 1 : 0, level, dyn ? floor : 0, gl ? si.alloc_scale : 0, backend_name(gr_backend()), preset,
        ref_lines, requested, scale, gr_texture_filter(), (scale > 1 ? scale : 1) * d.height, gl, si.gl_max_dim,
        si.gl_max_scale, gl_renderer_get_swap_interval(), si.gl_clamp_reason, si.gl_alloc_retries, si.gl_budget_mib,
        si.fbo_w, si.fbo_h, hidpi, win_w, win_h, px_w, px_h, d.x, d.y, d.width, d.height, si.hr_scale, si.windowed,
        si.hires_window_x, si.hires_window_w, si.hires_fbo_w, si.hires_fbo_h, si.hires_window_grows,
        si.hires_window_tiles, si.hires_window_mib);
}

// Checks both keys before the host is called, so a bad supersample cannot leave a new internal
// resolution half applied. The reply then shows what was requested beside what is in force.
extern "C" void handle_video_set(int id, const char* line) {
    // Presence is tested separately because the fallback of 0 used below could not be told from a
    // 0 sent by the client, which must get the range error.
    const bool has_ir = int_key_present(line, "internal_resolution");
    const bool has_ss = int_key_present(line, "supersample");
    const int32_t ir = json_get_int(line, "internal_resolution", 0);
    const int32_t ss = json_get_int(line, "supersample", 0);
    if (!has_ir && !has_ss) return send_error(id, "video_set needs internal_resolution and/or supersample");
    if (has_ir && !internal_resolution_valid(ir))
        return send_error(id, "invalid internal_resolution (1 native, -1 match display, -2 auto, 2..8640 lines)");
    // Thousandths keep the factor an integer: 1500 means 1.5, and the range runs from 1.0 to 4.0.
    if (has_ss && (ss < 1000 || ss > 4000)) return send_error(id, "invalid supersample (1000..4000 thousandths)");
    int32_t requested_ir = 0, requested_ss = 0;
    // A null pointer marks a key that was not in the request, so the host can tell it from a value
    // to set.
    const uint32_t restart = debug_host()->video_set_resolution(has_ir ? &ir : nullptr, has_ss ? &ss : nullptr,
                                                                &requested_ir, &requested_ss);
    int applied_ir = 0, applied_ss = 0, live_capable = 0, restart_pending = 0;
    // Asked after the change, so these are the values in force now; they can differ from the
    // requested ones when a restart is pending.
    debug_host()->video_resolution_applied(&applied_ir, &applied_ss, &live_capable, &restart_pending);
    // Reported only when the request carried internal_resolution; a request for supersample alone
    // gets an empty "pinned_by".
    const char* pinned = debug_host()->video_resolution_pinned();
    // Its clients read the reply up to an empty line.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"restart\":%u,\"internal_resolution\":%d,\"supersample\":%d,"
                          "\"applied_internal_resolution\":%d,\"applied_supersample\":%d,\"live_capable\":%d,"
                          "\"restart_pending\":%d,\"pinned_by\":\"%s\"}\n",
                          id, restart, requested_ir, requested_ss, applied_ir, applied_ss, live_capable,
                          restart_pending, pinned && *pinned && has_ir ? pinned : "");
}

extern "C" void handle_display_timing(int id, const char*) {
    char buf[4096];
    // Makes the buffer a valid empty string in case the host writes nothing into it.
    buf[0] = '\0';
    send_members(id, buf, debug_host()->display_timing_json(buf, int(sizeof buf)), "");
}

extern "C" void handle_dynres(int id, const char*) {
    char buf[2048];
    buf[0] = '\0';
    send_members(id, buf, debug_host()->dynres_status_json(buf, sizeof buf), "");
}

// Without keys this only reports. With keys it changes the settings first, then reads the
// diagnostics again and falls through to the same report; a failed change sends the error instead.
extern "C" void handle_hd_textures(int id, const char* line) {
    GpuHdTexturesDiag diag{};
    gpu_hd_textures_get_diag(&diag);
    // -1 stands for a key left out, so sending -1 has the same effect as not sending it.
    const int32_t replacements = json_get_int(line, "replacements", -1);
    const int32_t dump = json_get_int(line, "dump", -1);
    const int32_t reload = json_get_int(line, "reload", 0);
    if (replacements != -1 || dump != -1 || reload != 0) {
        if (replacements < -1 || replacements > 1 || dump < -1 || dump > 1)
            return send_error(id, "replacements and dump must be 0 or 1");
        if (!diag.root || !diag.root[0])
            return send_error(id, "no texture pack is configured; enable the mod and click Play");
        char message[512] = "";
        char escaped[512 * 6 + 1];
        // Given replacements, the configure call sets both switches, and a missing dump is filled
        // with its current state so that it does not change. reload is not looked at on this path.
        if (replacements != -1) {
            if (!gpu_hd_textures_configure(diag.root, replacements, dump != -1 ? dump : int(diag.dump), message,
                                           int(sizeof message))) {
                escape_upper(message, escaped, sizeof escaped - 1);
                return send_error(id, escaped);
            }
        } else {
            // Dumping is switched before the reload, so a reload that fails leaves the new dump
            // setting in place.
            if (dump != -1) gpu_hd_textures_set_dump_enabled(dump);
            if (reload && !gpu_hd_textures_reload(message, int(sizeof message))) {
                escape_upper(message, escaped, sizeof escaped - 1);
                return send_error(id, escaped);
            }
        }
        // The first snapshot predates the change; the check below and the report need the new
        // state.
        gpu_hd_textures_get_diag(&diag);
        if (dump == 1 && !diag.dump) {
            // Dumping alone refused (its folder, say); the pack itself stays as it is.
            escape_upper(diag.diagnostic && diag.diagnostic[0] ? diag.diagnostic : "dumping could not be switched on",
                         escaped, sizeof escaped - 1);
            return send_error(id, escaped);
        }
    }
    // Room for both escaped strings at their full buffer size, 8192 and 4096, plus 2048 for the
    // member names and counters: 14,336 bytes.
    ReplyText t(8192 + 4096 + 2048);
    if (!t.ok()) return send_error(id, "alloc failed");
    // Static storage keeps 12 KiB off the stack, but makes the two buffers shared between calls,
    // so this handler must not run twice at the same time.
    static char root[8192], text[4096];
    escape_upper(diag.root, root, sizeof root - 1);
    escape_upper(diag.diagnostic, text, sizeof text - 1);
    const int backend = gr_backend();
    t.add("{\"id\":%d,\"ok\":true,\"root\":\"%s\",\"active\":%s,\"replacements\":%s,\"dump\":%s,\"format\":%u,"
          "\"backend\":\"%s\",\"replacement_backend_supported\":%s,",
          id, root, bool_text(diag.active), bool_text(diag.replacements), bool_text(diag.dump), diag.format,
          backend_name(backend), bool_text(backend == 1));
    t.add("\"replacement_count\":%llu,\"draw_queries\":%llu,\"matched_draws\":%llu,\"ready_draws\":%llu,"
          "\"applied_draws\":%llu,\"dumped_textures\":%llu,\"pending_dump_sources\":%llu,\"composition_hits\":%llu,"
          "\"composition_builds\":%llu,\"composition_pixels\":%llu,\"gl_uploads\":%llu,\"gl_evictions\":%llu,"
          "\"decoded_images\":%llu,\"decode_evictions\":%llu,\"decoded_bytes\":%llu,",
          (unsigned long long)diag.replacement_count, (unsigned long long)diag.draw_queries,
          (unsigned long long)diag.matched_draws, (unsigned long long)diag.ready_draws,
          (unsigned long long)diag.applied_draws, (unsigned long long)diag.dumped_textures,
          (unsigned long long)diag.pending_dump_sources, (unsigned long long)diag.composition_hits,
          (unsigned long long)diag.composition_builds, (unsigned long long)diag.composition_pixels,
          (unsigned long long)diag.gl_uploads, (unsigned long long)diag.gl_evictions,
          (unsigned long long)diag.decoded_images, (unsigned long long)diag.decode_evictions,
          (unsigned long long)diag.decoded_bytes);
    t.add("\"diagnostic\":\"%s\"}", text);
    debug_server_send_line(t.text());
}

// A missing scale reads as -1 and is refused with the other negatives. 0 is a real request that
// ends the forcing, so the reply carries "forced":0 together with the level the host returned.
extern "C" void handle_dynres_force(int id, const char* line) {
    const int32_t scale = json_get_int(line, "scale", -1);
    if (scale < 0) return send_error(id, "need scale (0 releases)");
    const int level = debug_host()->dynres_force(scale);
    if (level < 0) return send_error(id, "dynamic resolution is not on");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"level\":%d,\"forced\":%d}", id, level, scale ? 1 : 0);
}

// Steps the internal scale through a comma-separated list such as "2,4,1" and checks that VRAM
// hashes the same after each step. The starting level is put back at the end, so the command
// leaves the scale as it found it if that step succeeds.
extern "C" void handle_dynres_check(int id, const char* line) {
    char seq[256];
    if (!json_get_str(line, "seq", seq, sizeof seq)) return send_error(id, "need seq");
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    if (st.ceiling <= 1) return send_error(id, "runtime scale steps are not available");
    // Saved now because st is overwritten after each step.
    const int restored = st.level;
    // The hash reads VRAM through gpu_vram_peek, so the GL side has to be synchronised to the CPU
    // copy before each hash; otherwise the comparison would miss what the scaled surface holds.
    gl_renderer_sync_cpu();
    const uint64_t hash0 = debug_vram_hash();
    ReplyText steps(k_steps_buffer);
    if (!steps.ok()) return send_error(id, "alloc failed");
    int mismatches = 0, n = 0;
    // Ends at the end of the text or when the reply is nearly full; steps left over in the second
    // case are not run and get no row.
    for (char* p = seq; *p && steps.size() < k_steps_fill;) {
        char* end = std::strchr(p, ',');
        if (end) *end = '\0';
        // atoi gives 0 for an empty or non-numeric piece, so "2,,4" asks for 2, then 0, then 4.
        const int to = std::atoi(p);
        // A refused step does not stop the run: it gets "ok":0 and the hash is still compared.
        const int ok = gl_renderer_step_internal_scale_now(to) ? 1 : 0;
        gl_renderer_dynres_stats(&st);
        gl_renderer_sync_cpu();
        const bool same = debug_vram_hash() == hash0;
        if (!same) ++mismatches;
        steps.add("%s{\"to\":%d,\"ok\":%d,\"level\":%d,\"same\":%d,\"ms\":%.3f,\"rects\":%d}", n++ ? "," : "", to, ok,
                  st.level, same ? 1 : 0, st.last_ms, st.rects);
        if (!end) break;
        p = end + 1;
    }
    gl_renderer_step_internal_scale_now(restored);
    gl_renderer_sync_cpu();
    // The way back is checked too but has no row of its own, so "mismatches" can be one more than
    // the rows with "same":0.
    if (debug_vram_hash() != hash0) ++mismatches;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"hash0\":\"%016llx\",\"mismatches\":%d,\"restored\":%d,"
                          "\"steps\":[%s]}",
                          id, (unsigned long long)hash0, mismatches, restored, steps.text());
}
