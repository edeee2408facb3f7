// Render-pass, stereo and XR commands: the render-pass and stereo statistics
// with their image dumps, and the OpenXR bridge's state, views, input and
// hands.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "debug/commands/command_text.h"
#include "debug/commands/render_handlers.h"
#include "debug/server/debug_host.h"
#include "debug/server/debug_server_core.h"
#include "render/gl/pass/pass_diag.h"
#include "render/gl/xr/openxr_bridge.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/gpu/pass/render_pass.h"

using debug_cmd::ReplyText;
using debug_cmd::send_error;

namespace {

// Answers requests about render passes, stereo pairs and the OpenXR bridge. The larger statistics
// handlers copy snapshots from several modules into local structs, escape their strings and join
// the parts into one JSON object, so the order of the add calls matters. The dump commands pass
// the folder name through dump_folder before they hand it to the renderer, and their replies carry
// no result of the dump. The OpenXR commands read the bridge's snapshots, and openxr_control ends
// in the same reply as openxr_stats.
constexpr size_t k_abort_detail_buffer = 1152;
constexpr size_t k_failure_buffer = 2048;
constexpr size_t k_captures_buffer = 32768;
constexpr size_t k_dump_path_max = k_render_dump_path_max;
constexpr size_t k_hands_buffer = 4096;
constexpr size_t k_stats_buffer = 8192;

using ull = unsigned long long;

// Dumps go into a folder of the working folder, made (one level) when it is
// not there yet, as overlay_dump does; a link in its place is refused.
bool dump_folder_ok(const char* path) {
    // The name test comes before mkdir, so a refused name creates nothing. The mkdir result is
    // ignored because lstat decides: it looks at the entry itself and not through a link, so a
    // link to a folder fails S_ISDIR, as does a plain file of that name.
    if (!debug_bare_file_name(path)) return false;
    ::mkdir(path, 0755);  // a folder already there is fine
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The dump's folder key: 1 with the name, 0 when absent, -1 when refused.
int dump_folder(const char* line, char* path, size_t size) {
    if (!json_get_str(line, "path", path, size)) return 0;
    // A cut name would point to a different folder, so it counts as refused, and the && keeps
    // mkdir from running for it. On -1 path is already filled, so callers may use it on 1 alone.
    return !debug_request_value_cut() && dump_folder_ok(path) ? 1 : -1;
}

// Writes one JSON object with the attempt's own fields and the GL state nested under gl. The
// caller tests f.reason first and writes null in place of the object when there is no failure.
void add_failure(ReplyText& t, const RenderPassAttempt& f) {
    const PassBeginDiag& g = f.gl;
    // The format below puts these texts between quotes, so they have to be escaped first: a raw
    // quote or backslash would break the whole reply.
    char reason[256], gl_reason[256], resource[256];
    debug_json_escape(f.reason, reason, sizeof reason);
    debug_json_escape(g.reason, gl_reason, sizeof gl_reason);
    debug_json_escape(g.resource, resource, sizeof resource);
    t.add("{\"reason\":\"%s\",\"attempt\":%llu,\"plan\":%llu,\"guest_cycle\":%llu,\"status\":%u,\"alpha_q16\":%u,"
          "\"struct_size\":%u,\"rect\":{\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u},"
          "\"gl\":{\"reason\":\"%s\",\"resource\":\"%s\",\"status\":%u,\"active\":%d,\"open_gen\":%d,\"generation\":%d,"
          "\"valid\":%d,\"promoted\":%d,\"hr_scale\":%d,\"out_scale\":%d,\"source_path\":%d,\"wide\":%d,"
          "\"requested_w\":%d,\"requested_h\":%d,\"capture_w\":%d,\"capture_h\":%d,"
          "\"generation_rect\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d},\"fbo_status\":%u,\"gl_error_before\":%u,"
          "\"gl_error\":%u}}",
          reason, ull(f.attempt), ull(f.plan), ull(f.guest_cycle), f.status, f.alpha_q16, f.struct_size, f.x, f.y, f.w,
          f.h, gl_reason, resource, uint32_t(g.status), g.active, g.open_gen, g.generation, g.valid, g.promoted,
          g.hr_scale, g.out_scale, g.source_path, g.wide, g.requested_w, g.requested_h, g.capture_w, g.capture_h,
          g.generation_rect[0], g.generation_rect[1], g.generation_rect[2], g.generation_rect[3],
          uint32_t(g.fbo_status), uint32_t(g.gl_error_before), uint32_t(g.gl_error));
}

void send_openxr_stats(int id) {
    OpenXrStats s;
    psx_openxr_stats(&s);
    char runtime[sizeof s.runtime * 6], failure[256 * 6], stage[64];
    // The last byte is set to zero before escaping, so the text ends even if the name filled its
    // array.
    s.runtime[sizeof s.runtime - 1] = '\0';
    debug_json_escape(s.runtime, runtime, sizeof runtime);
    // last_failure and stage are pointers that may be null; a null prints as an empty text and as
    // "off".
    debug_json_escape(s.last_failure ? s.last_failure : "", failure, sizeof failure);
    debug_json_escape(s.stage ? s.stage : "off", stage, sizeof stage);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"compiled\":%u,\"enabled\":%u,\"initialized\":%u,\"running\":%u,\"state\":%u,"
        "\"tracking\":%u,\"frame_open\":%u,\"result\":%d,\"stage\":\"%s\",\"runtime\":\"%s\",\"last_failure\":\"%s\","
        "\"last_failure_result\":%d,\"view_flags\":%llu,\"waits\":%llu,\"submitted\":%llu,\"empty\":%llu,"
        "\"failures\":%llu,\"session_generation\":%llu,\"submitted_session_generation\":%llu,\"predicted_time\":%llu,"
        "\"ipd_m\":%.6f,\"origin_up_dot\":%.6f,\"origin_inversion_streak\":%u,\"origin_ambiguous\":%u,"
        "\"units_per_meter\":%.6f,\"gl_version\":%llu,\"min_gl_version\":%llu,\"max_gl_version\":%llu,"
        "\"swapchain_format\":%lld,\"submitted_layer\":%u,\"quad_submitted\":%llu,\"submitted_source\":%u,"
        "\"native_submitted\":%llu,\"submitted_native_frame\":%llu,\"quad_distance_m\":%.6f,\"quad_width_m\":%.6f,"
        "\"quad_height_m\":%.6f,\"losses\":%llu,\"submitted_surfaces\":%u,\"surface_uploads\":%llu,"
        "\"surface_failures\":%llu}",
        id, s.compiled, s.enabled, s.initialized, s.running, s.state, s.tracking, s.frame_open, s.result, stage, runtime,
        failure, s.last_failure_result, ull(s.view_flags), ull(s.waits), ull(s.submitted), ull(s.empty),
        ull(s.failures), ull(s.session_generation), ull(s.submitted_session_generation), ull(s.predicted_time),
        double(s.ipd_m), double(s.origin_up_dot), s.origin_inversion_streak, s.origin_ambiguous,
        double(s.units_per_meter), ull(s.gl_version), ull(s.min_gl_version), ull(s.max_gl_version),
        (long long)s.swapchain_format, s.submitted_layer, ull(s.quad_submitted), s.submitted_source,
        ull(s.native_submitted), ull(s.submitted_native_frame), double(s.quad_distance_m), double(s.quad_width_m),
        double(s.quad_height_m), ull(s.losses), s.submitted_surfaces, ull(s.surface_uploads),
        ull(s.surface_failures));
}

// Sends one element of the eyes array, not a whole reply. The comma before it depends on index, so
// eye 0 has to go first, between the head and the tail that handle_openxr_views sends.
void send_eye(int index, const OpenXrEyeView& e) {
    const int32_t* r = e.rotation_q12;
    debug_server_send_fmt(
        "%s{\"eye\":%d,\"position_m\":[%.6f,%.6f,%.6f],\"orientation_xyzw\":[%.6f,%.6f,%.6f,%.6f],"
        "\"fov_lrud\":[%.6f,%.6f,%.6f,%.6f],\"rotation_q12\":[%d,%d,%d,%d,%d,%d,%d,%d,%d],\"translation\":[%d,%d,%d],"
        "\"projection_q16\":[%d,%d,%d,%d]}",
        index ? "," : "", index, double(e.position_m[0]), double(e.position_m[1]), double(e.position_m[2]),
        double(e.orientation_xyzw[0]), double(e.orientation_xyzw[1]), double(e.orientation_xyzw[2]),
        double(e.orientation_xyzw[3]), double(e.fov_lrud[0]), double(e.fov_lrud[1]), double(e.fov_lrud[2]),
        double(e.fov_lrud[3]), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], e.translation[0],
        e.translation[1], e.translation[2], e.projection_q16[0], e.projection_q16[1], e.projection_q16[2],
        e.projection_q16[3]);
}

void add_pose(ReplyText& t, const OpenXrPose& p, bool comma) {
    t.add("%s{\"active\":%u,\"flags\":%u,\"position_m\":[%.9f,%.9f,%.9f],\"orientation_xyzw\":[%.9f,%.9f,%.9f,%.9f]}",
          comma ? "," : "", p.active, p.flags, double(p.position_m[0]), double(p.position_m[1]),
          double(p.position_m[2]), double(p.orientation_xyzw[0]), double(p.orientation_xyzw[1]),
          double(p.orientation_xyzw[2]), double(p.orientation_xyzw[3]));
}

}  // namespace

// Quote and backslash escaped, every control character as \u00XX; an escape
// that would not fit whole ends the text.
extern "C" size_t debug_abort_detail_escape(const char* text, char* out, size_t size) {
    // With no room even for a terminator nothing is written. Otherwise out ends in a zero, also
    // for a null text, which counts as empty, and the return value leaves that zero out.
    if (!out || size == 0) return 0;
    size_t n = 0;
    // Reading the bytes as unsigned keeps those from 0x80 up out of the control-character test, so
    // UTF-8 text passes through unchanged.
    for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; ++p) {
        char esc[8];
        size_t len = 1;
        if (*p == '"' || *p == '\\') esc[0] = '\\', esc[1] = char(*p), len = 2;
        else if (*p < 0x20) len = size_t(std::snprintf(esc, sizeof esc, "\\u00%02X", *p));
        else esc[0] = char(*p);
        // The 1 keeps a place for the terminator. For a"b and size 4, a takes one character and
        // the quote two, which gives 3 + 1 = 4 and fits; b would need 5, so the text ends as a\"
        // with length 3.
        if (n + len + 1 > size) break;
        std::memcpy(out + n, esc, len);
        n += len;
    }
    out[n] = '\0';
    return n;
}

extern "C" void handle_render_pass_stats(int id, const char*) {
    RenderPassStats s;
    render_pass_get_stats(&s);
    GlPassDiag d{};
    gl_renderer_pass_diag(&d);
    GlPassPlanDiag plan{};
    gl_renderer_pass_plan_diag(&plan);
    uint64_t image_bytes = 0;
    const uint32_t image_textures = gl_renderer_pass_image_textures(&image_bytes);
    SpanRunFailure span{};
    dirty_ram_span_last_failure(&span);

    // The failure is built in a buffer of its own, as an object or the bare word null, and goes
    // into the reply below without quotes.
    ReplyText failure(k_failure_buffer);
    if (!failure.ok()) return send_error(id, "alloc failed");
    if (s.last_failure.reason) add_failure(failure, s.last_failure);
    else failure.add("null");
    // The stored detail is copied at its full length with one more byte for a zero, so the
    // escaping stops even when the text fills the field.
    char detail_src[RENDER_PASS_DETAIL_CHARS + 1];
    std::memcpy(detail_src, s.last_abort_detail, RENDER_PASS_DETAIL_CHARS);
    detail_src[RENDER_PASS_DETAIL_CHARS] = '\0';
    char detail[k_abort_detail_buffer];
    debug_abort_detail_escape(detail_src, detail, sizeof detail);

    // The six counters are printed by position: spu, cd, timer, dma, gpu, other. Changing the
    // array's order without the keys would put counts under wrong names.
    const uint64_t* dr = s.dropped;
    ReplyText t(k_stats_buffer);
    if (!t.ok()) return send_error(id, "alloc failed");
    // Five add calls write one object: the first opens it, the first four end in a comma, and the
    // last closes it. A new group has to go before the last one and end in a comma too.
    t.add(
        "{\"id\":%d,\"ok\":true,\"plans\":%llu,\"planned\":%llu,\"wanted\":%llu,\"refused\":%llu,\"passes\":%llu,"
        "\"aborted\":%llu,\"discarded\":%llu,\"watchdog\":%llu,\"vram_leaks\":%llu,\"nesting_repairs\":%llu,"
        "\"device_reads\":%llu,\"last_device_read\":\"0x%08X\",\"last_device_read_width\":%u,\"verify_checks\":%llu,"
        "\"verify_mismatch\":%llu,\"dropped\":{\"spu\":%llu,\"cd\":%llu,\"timer\":%llu,\"dma\":%llu,\"gpu\":%llu,"
        "\"other\":%llu},\"last_pass_ms\":%.3f,\"avg_pass_ms\":%.3f,\"avg_begin_ms\":%.3f,\"avg_guest_ms\":%.3f,"
        "\"avg_end_ms\":%.3f,\"avg_restore_ms\":%.3f,\"guest_cycles_last\":%llu,\"disabled\":%d,",
        id, ull(s.plans), ull(s.planned), ull(s.wanted), ull(s.refused), ull(s.passes), ull(s.aborted),
        ull(s.discarded), ull(s.watchdog), ull(s.vram_leaks), ull(s.nesting_repairs), ull(s.device_reads),
        s.last_device_read, s.last_device_read_width, ull(s.verify_checks), ull(s.verify_mismatch), ull(dr[0]),
        ull(dr[1]), ull(dr[2]), ull(dr[3]), ull(dr[4]), ull(dr[5]), s.last_pass_ms, s.avg_pass_ms, s.avg_begin_ms,
        s.avg_guest_ms, s.avg_end_ms, s.avg_restore_ms, ull(s.guest_cycles_last), s.disabled);
    t.add(
        "\"promotions\":%llu,\"pass_presents\":%llu,\"blended_presents\":%llu,\"expired\":%llu,\"late_presents\":%llu,"
        "\"unmatched_flips\":%llu,\"early_presents\":%llu,\"cost_us\":%llu,\"cost_rewarms\":%llu,"
        "\"frame_images\":%llu,\"journaled\":%llu,\"image_textures\":%u,\"image_bytes\":%llu,\"status\":%u,"
        "\"backups_reused\":%llu,",
        ull(d.promotions), ull(d.pass_presents), ull(d.blended_presents), ull(d.expired), ull(d.late_presents),
        ull(d.unmatched_flips), ull(d.early_presents), ull(d.cost_us), ull(d.cost_rewarms), ull(d.frame_images),
        ull(gl_renderer_pass_journaled()), image_textures, ull(image_bytes), uint32_t(psx_mod_render_pass_status()),
        ull(gl_renderer_pass_backups_reused()));
    t.add(
        "\"pass_attempts\":%llu,\"argument_refused\":%llu,\"status_refused\":%llu,\"begin_refused\":%llu,"
        "\"checkpoint_refused\":%llu,\"spans\":%llu,\"span_failures\":%llu,\"local_views\":%llu,"
        "\"local_attempts\":%llu,\"local_status\":%u,",
        ull(s.pass_attempts), ull(s.argument_refused), ull(s.status_refused), ull(s.begin_refused),
        ull(s.checkpoint_refused), ull(s.spans), ull(s.span_failures), ull(s.local_views), ull(s.local_attempts),
        uint32_t(psx_mod_render_local_view_status()));
    // These figures come from the plan diagnostics, so plans, wanted and planned inside admission
    // are separate from the top-level keys of the same names, which come from the pass statistics.
    t.add(
        "\"admission\":{\"plans\":%llu,\"frame\":%llu,\"zero_credit_refusals\":%llu,\"idle_ms\":%.3f,"
        "\"present_ms\":%.3f,\"prior_pass_ms\":%.3f,\"present_reserve_ms\":%.3f,\"spare_ms\":%.3f,\"frame_ms\":%.3f,"
        "\"cost_ms\":%.3f,\"budget_ms\":%.3f,\"wanted\":%u,\"planned\":%u},",
        ull(plan.plans), ull(plan.frame), ull(plan.zero_credit_refusals), plan.idle_ms, plan.present_ms,
        plan.prior_pass_ms, plan.present_reserve_ms, plan.spare_ms, plan.frame_ms, plan.cost_ms, plan.budget_ms,
        plan.wanted, plan.planned);
    t.add(
        "\"last_failure\":%s,\"last_abort_detail\":\"%s\",\"span_fail\":{\"reason\":%u,\"pc\":\"0x%08X\","
        "\"start\":\"0x%08X\",\"stop\":\"0x%08X\",\"ra\":\"0x%08X\",\"after\":\"0x%08X\",\"insns\":%llu}}",
        failure.text(), detail, span.reason, span.pc, span.span_lo, span.span_hi, span.r31, span.pc_after_call,
        ull(span.insns));
    debug_server_send_line(t.text());
}

extern "C" void handle_render_pass_dump(int id, const char* line) {
    const int32_t count = json_get_int(line, "count", 1);
    char path[k_dump_path_max + 1];
    const int folder = dump_folder(line, path, sizeof path);
    // A missing key and a refused name get separate messages; both return before the renderer is
    // armed, so a failed request changes nothing there.
    if (folder == 0) return send_error(id, "missing path");
    if (folder < 0) return send_error(id, "path must be a bare folder name in the working folder");
    gl_renderer_pass_dump_arm(path, count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, count);
}

extern "C" void handle_render_pass_refuse(int id, const char* line) {
    // Any non-zero number turns the refusal on, as does a request without the key; on = 0 turns it
    // off.
    const int on = json_get_int(line, "on", 1) != 0 ? 1 : 0;
    gl_renderer_pass_force_refuse(on);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"status\":%u}", id, on,
                          uint32_t(psx_mod_render_pass_status()));
}

extern "C" void handle_stereo_stats(int id, const char*) {
    // Static keeps the records off the stack. The array is shared by the calls of this handler and
    // refilled by the next one, so it must not run twice at the same time.
    static GlStereoCapture records[k_stereo_captures_max];
    const int n = gl_renderer_stereo_capture_records(records, k_stereo_captures_max);
    ReplyText caps(k_captures_buffer);
    if (!caps.ok()) return send_error(id, "alloc failed");
    caps.add("[");
    for (int i = 0; i < n; ++i) {
        const GlStereoCapture& c = records[i];
        char item[512];
        const int len = std::snprintf(item, sizeof item,
                                      "%s{\"pair_id\":%llu,\"guest_cycle\":%llu,\"width\":%u,\"height\":%u,"
                                      "\"left_eye\":0,\"right_eye\":1,\"view_offset\":[[%d,%d,%d],[%d,%d,%d]]}",
                                      i ? "," : "", ull(c.pair_id), ull(c.guest_cycle), c.width, c.height,
                                      c.view_offset[0][0], c.view_offset[0][1], c.view_offset[0][2],
                                      c.view_offset[1][0], c.view_offset[1][1], c.view_offset[1][2]);
        // An item must have come out whole and leave room for the closing bracket and the
        // terminator. With 32500 characters held, an item of 265 gives 32765 < 32766 and fits; one
        // of 266 does not.
        const bool fits = len >= 0 && size_t(len) < sizeof item &&
                          (i == 0 ? size_t(len) <= k_captures_buffer - 4 : caps.size() + size_t(len) < k_captures_buffer - 2);
        // One item that does not fit turns the whole request into an error, so a client does not
        // take a shortened list for the full one.
        if (!fits || !caps.add("%s", item)) return send_error(id, "capture metadata response overflow");
    }
    caps.add("]");

    RenderStereoStats eyes;
    render_stereo_get_stats(&eyes);
    StereoPairStats p{};
    render_stereo_pair_stats(&p);
    GlStereoDiag pub{};
    gl_renderer_stereo_diag(&pub);
    char failure[256], failed_reason[256];
    debug_json_escape(eyes.last_failure, failure, sizeof failure);
    debug_json_escape(p.last_failed_reason, failed_reason, sizeof failed_reason);
    const int32_t(*v)[3] = eyes.eye_view;
    // The capture list goes into this text, so its length is added to the fixed allowance:
    // k_stats_buffer is 8192, while the list may reach nearly 32768.
    ReplyText t(k_stats_buffer + caps.size());
    if (!t.ok()) return send_error(id, "alloc failed");
    t.add(
        "{\"id\":%d,\"ok\":true,\"attempts\":%llu,\"pairs\":%llu,\"refused\":%llu,\"failed\":%llu,\"shed\":%llu,"
        "\"status\":%u,\"last_pair_id\":%llu,\"last_guest_cycle\":%llu,\"eye_cycles\":[%llu,%llu],"
        "\"eye_hashes\":[\"%016llx\",\"%016llx\"],\"eye_view\":[[%d,%d,%d],[%d,%d,%d]],\"last_eye\":%d,"
        "\"last_failure\":\"%s\",\"last_failed_attempt\":%llu,\"last_failed_eye\":%d,\"last_failed_reason\":\"%s\","
        "\"retained_pair_id\":%llu,\"shedding\":%d,\"shed_streak\":%llu,\"shed_streak_ms\":%u,\"shed_streak_max\":%llu,"
        "\"stale_frames\":%llu,\"budget_resets\":%llu,\"budget_ms\":%.3f,\"budget_source\":%u,",
        id, ull(p.attempts), ull(p.pairs), ull(p.refused), ull(p.failed), ull(p.shed),
        uint32_t(psx_mod_render_stereo_status()), ull(p.last_pair_id), ull(p.last_guest_cycle), ull(eyes.eye_cycles[0]),
        ull(eyes.eye_cycles[1]), ull(eyes.eye_hashes[0]), ull(eyes.eye_hashes[1]), v[0][0], v[0][1], v[0][2], v[1][0],
        v[1][1], v[1][2], eyes.last_eye, failure, ull(p.last_failed_attempt), p.last_failed_eye, failed_reason,
        ull(p.retained_pair_id), p.shedding, ull(p.shed_streak), p.shed_streak_ms, ull(p.shed_streak_max),
        ull(p.stale_frames), ull(p.budget_resets), p.budget_ms, p.budget_source);
    t.add(
        "\"checkpoint_saves\":%llu,\"checkpoint_reuses\":%llu,\"checkpoint_ram_bytes\":%llu,\"last_pair_age_ms\":%llu,"
        "\"last_pair_ms\":%.3f,\"avg_pair_ms\":%.3f,\"published\":{\"valid\":%u,\"pair_id\":%llu,\"guest_cycle\":%llu,"
        "\"width\":%u,\"height\":%u,\"staged_mask\":%u,\"mode\":%u,\"presents\":%llu},\"captures\":%s}",
        ull(eyes.checkpoint_saves), ull(eyes.checkpoint_reuses), ull(eyes.checkpoint_ram_bytes),
        ull(p.last_pair_age_ms), p.last_pair_ms, p.avg_pair_ms, pub.valid, ull(pub.pair_id), ull(pub.guest_cycle),
        pub.width, pub.height, pub.staged_mask, pub.mode, ull(pub.presents), caps.text());
    debug_server_send_line(t.text());
}

extern "C" void handle_stereo_dump(int id, const char* line) {
    const int32_t count = json_get_int(line, "count", 1);
    char path[k_dump_path_max + 1];
    // The folder is checked before the count, but its refusal is reported after it: a request with
    // count 0 and a refused name gets the count message, and one without a path gets the
    // missing-path message whatever the count.
    const int folder = dump_folder(line, path, sizeof path);
    if (folder == 0) return send_error(id, "missing path");
    // The same constant sizes the record array in handle_stereo_stats. The message spells the
    // limit out as 100, so the two have to change together.
    if (count < 1 || count > k_stereo_captures_max) return send_error(id, "count must be 1..100");
    if (folder < 0) return send_error(id, "path must be a bare folder name in the working folder");
    gl_renderer_stereo_dump_arm(path, count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, count);
}

extern "C" void handle_openxr_stats(int id, const char*) { send_openxr_stats(id); }

extern "C" void handle_openxr_views(int id, const char*) {
    // One snapshot serves the head and both eyes, so the times and the views come from the same
    // read.
    OpenXrStats s;
    psx_openxr_stats(&s);
    // The reply goes out in four sends: this head with the open array, the two eyes, and the
    // closing brackets. They form one object just in this order, and nothing may be sent between
    // them.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"predicted_time\":%llu,\"submitted_pair_id\":%llu,"
                          "\"submitted_guest_cycle\":%llu,\"submitted_predicted_time\":%llu,\"eyes\":[",
                          id, ull(s.view_predicted_time), ull(s.submitted_pair_id), ull(s.submitted_guest_cycle),
                          ull(s.submitted_predicted_time));
    send_eye(0, s.eyes[0]);
    send_eye(1, s.eyes[1]);
    debug_server_send_line("]}");
}

extern "C" void handle_openxr_control(int id, const char* line) {
    // Recentring comes first and is not undone here if the enable request then fails.
    if (json_get_int(line, "recenter", 0) != 0) psx_mod_openxr_recenter();
    const int32_t enable = json_get_int(line, "enable", -1);
    // An absent or negative enable skips the call; 0 asks for off and a positive number for on. A
    // zero return ends in the error reply, without the statistics.
    if (enable >= 0 && !psx_mod_openxr_enable(enable != 0))
        return send_error(id, "OpenXR enable refused (not compiled or rendering)");
    send_openxr_stats(id);
}

extern "C" void handle_openxr_input(int id, const char*) {
    OpenXrInputSnapshot s;
    psx_openxr_input_snapshot(&s);
    // The pairs are printed as index 0, then 1. p1_source is the one value not taken from the
    // snapshot: the debug host is asked for it while the reply is built.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"sequence\":%llu,\"synthetic\":%u,\"focused\":%u,\"active\":[%u,%u],"
        "\"stick\":[[%.6f,%.6f],[%.6f,%.6f]],\"trigger\":[%.6f,%.6f],\"squeeze\":[%.6f,%.6f],"
        "\"trigger_active\":[%u,%u],\"squeeze_active\":[%u,%u],\"buttons\":[%u,%u],\"buttons_active\":[%u,%u],"
        "\"p1_source\":%d}",
        id, ull(s.sequence), s.synthetic, s.focused, s.active[0], s.active[1], double(s.stick[0][0]),
        double(s.stick[0][1]), double(s.stick[1][0]), double(s.stick[1][1]), double(s.trigger[0]),
        double(s.trigger[1]), double(s.squeeze[0]), double(s.squeeze[1]), s.trigger_active[0], s.trigger_active[1],
        s.squeeze_active[0], s.squeeze_active[1], s.buttons[0], s.buttons[1], s.buttons_active[0],
        s.buttons_active[1], debug_host()->controller_source_present(0) ? 1 : 0);
}

extern "C" void handle_openxr_hands(int id, const char*) {
    OpenXrHands h{};
    // The size is set after the zeroing, which would wipe it, and before the call, so the bridge
    // can tell which layout of the struct it was given.
    h.size = sizeof(OpenXrHands);
    // A failed snapshot gives an error and not a reply full of zeros, which would look like hands
    // at the origin.
    if (!psx_openxr_hands(&h)) return send_error(id, "hand snapshot unavailable");
    ReplyText t(k_hands_buffer);
    if (!t.ok()) return send_error(id, "alloc failed");
    t.add("{\"id\":%d,\"ok\":true,\"sequence\":%llu,\"synthetic\":%u,\"focused\":%u,\"origin_valid\":%u,"
          "\"predicted_time\":%llu,\"age_ms\":%u,\"origin_position_m\":[%.9f,%.9f,%.9f],"
          "\"origin_orientation_xyzw\":[%.9f,%.9f,%.9f,%.9f],\"pose\":[",
          id, ull(h.sequence), h.synthetic, h.focused, h.origin_valid, ull(h.predicted_time), h.age_ms,
          double(h.origin_position_m[0]), double(h.origin_position_m[1]), double(h.origin_position_m[2]),
          double(h.origin_orientation_xyzw[0]), double(h.origin_orientation_xyzw[1]),
          double(h.origin_orientation_xyzw[2]), double(h.origin_orientation_xyzw[3]));
    // The poses become an array of two hands with two poses in each: [[a,b],[c,d]]. The comma
    // between the hands is written here, the one between the poses by add_pose.
    for (int hand = 0; hand < 2; ++hand) {
        t.add("%s[", hand ? "," : "");
        add_pose(t, h.pose[hand][0], false);
        add_pose(t, h.pose[hand][1], true);
        t.add("]");
    }
    t.add("]}");
    debug_server_send_line(t.text());
}
