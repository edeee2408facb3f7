// Host input and presentation commands: input injected as SDL events that
// the front end handles at its next event poll like real input, the host
// pause, window and display settings, and the host-side reports.
#include <cmath>
#include <cstring>

#include "debug/commands/host_video_handlers.h"
#include "debug/commands/host_video_text.h"
#include "debug/recorders/recorders.h"
#include "debug/rings/gpu_timeline.h"
#include "debug/rings/present_image_ring.h"
#include "debug/server/debug_host.h"
#include "debug/server/debug_server_core.h"
#include "render/effects/framegen/fg_control.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/thread/gl_rth.h"
#include "render/hd_textures/hd_textures.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu_diag.h"

using debug_cmd::send_error;
using debug_cmd::send_members;

namespace {

constexpr size_t k_report_buffer = 4096;
constexpr size_t k_uploads_buffer = 16384;
// Static storage keeps 16 KiB off the stack, but the handler is therefore not reentrant: each
// request overwrites the previous text.
char s_uploads[k_uploads_buffer];

// A press, or with `down` 0 or more just that edge. A release follows a
// press only when the press was queued.
void push_named(int id, const char* line, int (*push)(const char*, int)) {
    char name[64] = "";
    json_get_str(line, "name", name, sizeof name);
    // Left out, down is -1 and the call sends a full press and release. A value of 0 or more is
    // passed on unchanged as a single edge.
    const int32_t down = json_get_int(line, "down", -1);
    bool ok;
    if (debug_request_value_cut()) {
        ok = false;  // a cut name is no key's name: nothing is pushed
    } else if (down >= 0) {
        ok = push(name, down) != 0;
    } else {
        // If the press is queued but the release is not, ok is false even though the press went
        // out. A caller can then send down 0 to retry the release.
        ok = push(name, 1) != 0;
        if (ok) ok = push(name, 0) != 0;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s}", id, debug_cmd::bool_text(ok));
}

}  // namespace

extern "C" void handle_host_key(int id, const char* line) { push_named(id, line, debug_host()->push_host_key); }

extern "C" void handle_host_button(int id, const char* line) { push_named(id, line, debug_host()->push_host_button); }

// Position and wheel travel in one call. Omitted fields are sent as 0, not as the current values,
// so a wheel-only request also passes x 0 and y 0.
extern "C" void handle_host_mouse(int id, const char* line) {
    const int32_t x = json_get_int(line, "x", 0);
    const int32_t y = json_get_int(line, "y", 0);
    const int32_t wheel = json_get_int(line, "wheel", 0);
    const bool ok = debug_host()->push_host_mouse(x, y, wheel) != 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s}", id, debug_cmd::bool_text(ok));
}

// Only 1 and 0 act, as a push and a pop. Any other value, or none, leaves the pause alone and just
// reports the depth, which is read after the change. A pop has no result to check, so ok stays
// true for it.
extern "C" void handle_host_pause(int id, const char* line) {
    const int32_t on = json_get_int(line, "on", -1);
    bool ok = true;
    if (on == 1) {
        ok = debug_host()->host_pause_push("debug") != 0;
    } else if (on == 0) {
        debug_host()->host_pause_pop();
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"depth\":%d}", id, debug_cmd::bool_text(ok),
                          debug_host()->host_pause_depth());
}

extern "C" void handle_debug_key(int id, const char* line) {
    const int32_t key = json_get_int(line, "key", -1);
    char state[256] = "";
    bool ok = false;
    int code = -1;
    // Keys 0 to 9 become their character codes, so 7 is sent as '7', while 110 to 112 become 98 to
    // 100. Any other key leaves code at -1, and the reply is ok false without calling the host.
    if (key >= 0 && key <= 9) code = '0' + key;
    if (key >= 110 && key <= 112) code = key - 12;
    if (code >= 0) ok = debug_host()->toggle_key(code, state, int(sizeof state)) != 0;
    // The state text is placed in the reply without JSON escaping, so a quote or backslash, which
    // would break the string, is replaced by an apostrophe.
    for (char* p = state; *p; ++p)
        if (*p == '"' || *p == '\\') *p = '\'';
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"state\":\"%s\"}", id, debug_cmd::bool_text(ok), state);
}

extern "C" void handle_display_aspect(int id, const char* line) {
    const int32_t num = json_get_int(line, "num", -1);
    const int32_t den = json_get_int(line, "den", -1);
    const int adaptive = json_get_int(line, "adaptive", 0) ? 1 : 0;
    // A missing term is -1, which the cast turns into 4294967295, far outside the 1..99 named in
    // the error. The host callback does the checking, so the reply's values are those it accepted.
    if (!debug_host()->display_aspect(unsigned(num), unsigned(den), adaptive))
        return send_error(id, "invalid display aspect (4:3 or wider, terms 1..99)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d,\"adaptive\":%d}", id, num, den, adaptive);
}

extern "C" void handle_window_size(int id, const char* line) {
    const int32_t w = json_get_int(line, "w", -1);
    const int32_t h = json_get_int(line, "h", -1);
    // Limits are checked by the host callback, and a missing w or h reaches it as -1. The reply
    // echoes the requested size, not one measured afterwards.
    if (!debug_host()->window_size(w, h)) return send_error(id, "need a window and 64<=w,h<=16384");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"w\":%d,\"h\":%d}", id, w, h);
}

// Reads the current settings, changes only what the request names and writes both back. Leaving
// out on keeps the current state, and a pct outside 0..100 keeps the strength. With neither given
// it works as a query.
extern "C" void handle_scanline(int id, const char* line) {
    const int32_t on = json_get_int(line, "on", -1);
    const int32_t pct = json_get_int(line, "pct", -1);
    float strength = 0.0f;
    const int current = debug_host()->get_scanlines(&strength);
    const int want = on < 0 ? current : (on != 0 ? 1 : 0);
    if (pct >= 0 && pct <= 100) strength = float(pct) / 100.0f;
    debug_host()->set_scanlines(want, strength);
    // Read back after the set, so the reply shows what the host actually holds and not what was
    // asked for.
    float now = 0.0f;
    const int state = debug_host()->get_scanlines(&now);
    // Rounds instead of truncating: 35 percent is stored as a float slightly below 0.35, which
    // truncation would report as 34.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"scanlines\":%d,\"strength_pct\":%d}", id, state,
                          int(std::floor(double(now) * 100.0 + 0.5)));
}

extern "C" void handle_render_thread(int id, const char*) {
    char buf[k_report_buffer];
    // Terminated up front so that send_members gets a valid empty string even if the report writes
    // nothing. The two handlers after this one do the same.
    buf[0] = '\0';
    send_members(id, buf, gl_renderer_render_thread_json(buf, sizeof buf), "\"active\":0");
}

extern "C" void handle_frame_gen(int id, const char*) {
    char buf[k_report_buffer];
    buf[0] = '\0';
    send_members(id, buf, gl_renderer_frame_gen_json(buf, sizeof buf), "\"enabled\":0");
}

extern "C" void handle_menu_host(int id, const char*) {
    char buf[768];
    buf[0] = '\0';
    send_members(id, buf, debug_host()->menu_host_json(buf, int(sizeof buf)), "");
}

extern "C" void handle_hd_uploads(int id, const char* line) {
    const int32_t x = json_get_int(line, "x", 0);
    const int32_t y = json_get_int(line, "y", 0);
    // Clears the previous request's text, because the buffer goes straight between the brackets of
    // the reply whatever the count is.
    s_uploads[0] = '\0';
    const int count = gpu_hd_textures_debug_uploads_at(x, y, s_uploads, int(sizeof s_uploads));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"uploads\":[%s]}", id, count, s_uploads);
}

// After any accepted op the handler falls through to one common status reply, so mark and release
// also show the resulting state. With no op given it only reports.
extern "C" void handle_capture_mark(int id, const char* line) {
    char op[16] = "status";
    json_get_str(line, "op", op, sizeof op);
    DebugRecorders& d = g_debug_rec;
    if (std::strcmp(op, "mark") == 0) {
        debug_server_capture_mark();
    } else if (std::strcmp(op, "release") == 0) {
        // The flag and the three rings are thawed together. Leaving one out would keep that ring
        // frozen while the reply says frozen 0.
        d.capture_frozen = false;
        gpu_gp0_ring_set_frozen(0);
        present_image_ring_set_frozen(0);
        gpu_timeline_set_frozen(0);
    } else if (std::strcmp(op, "status") != 0 || debug_request_value_cut()) {
        return send_error(id, "op must be status|mark|release");
    }
    uint64_t gp0_lo = 0, gp0_hi = 0;
    gpu_gp0_ring_frame_span(&gp0_lo, &gp0_hi);
    // Has to stay ahead of the scan below, which reads the display ring with no lock of its own.
    gl_renderer_render_thread_sync("display_ring");
    uint32_t lo = 0, hi = 0;
    bool any = false;
    const DebugDispSlot* ring = debug_disp_ring();
    // Slots are not in frame order, so the whole ring is searched for the lowest and highest valid
    // frame. Slots holding 57, 50 and 53 give [50,57]. The first valid slot sets both ends, since
    // lo starts at 0 and would otherwise never rise, and with no valid slot the span stays [0,0].
    for (uint32_t i = 0; i < DEBUG_DISP_RING; ++i) {
        if (!ring[i].valid) continue;
        const uint32_t f = ring[i].frame;
        if (!any || f < lo) lo = f;
        if (!any || f > hi) hi = f;
        any = true;
    }
    // Twice the path's size leaves room for every character to be a two-character escape such as
    // \\.
    char path[sizeof d.capture_wide_path * 2];
    debug_json_escape(d.capture_wide_path, path, sizeof path);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"frozen\":%d,\"mark_frame\":%llu,\"count\":%llu,\"wide_path\":\"%s\",\"wide_ok\":%u,"
        "\"display_ring\":[%u,%u],\"gp0_ring\":[%llu,%llu],\"frame\":%llu}",
        id, d.capture_frozen ? 1 : 0, (unsigned long long)d.capture_mark_frame,
        (unsigned long long)d.capture_mark_count, path, d.capture_wide_ok, lo, hi, (unsigned long long)gp0_lo,
        (unsigned long long)gp0_hi, (unsigned long long)g_frame_count);
}
