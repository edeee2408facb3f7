// The backend table in use while the render thread runs: drawing and state
// operations are recorded into the ring, queries answer from mirrors of the
// render thread's state, and what cannot be recorded runs directly after
// taking the context.
#include <algorithm>
#include <cstring>

#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_state.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "render/hd_textures/hd_textures.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "render/gl/scale/gl_dynres.h"

// Updated at the moment a command is recorded, so queries see the new state before the render
// thread has run the command. gl_rtb_refresh_mirrors reloads it from the real state.
RtMirror g_rt_mirror;

namespace {

const GpuBackend& direct() { return *gl_direct_backend(); }

// The render thread owns the context: mirrors answer for it.
bool thread_owns() { return g_rth_on.load(std::memory_order_relaxed) && !rt_held(); }

// The overloads turn each argument into one 32-bit word: signed values keep their bit pattern,
// 16-bit values are zero-extended, and floats are copied bit for bit rather than converted.
uint32_t word(int v) { return uint32_t(v); }
uint32_t word(uint16_t v) { return v; }
uint32_t word(uint32_t v) { return v; }
uint32_t word(float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}

// One record of 32-bit fields; false when the ring refused it.
template <class... A>
bool rec(uint16_t op, uint16_t tag, A... args) {
    // Each argument takes four bytes in call order, whatever its type. A fill_rect record, with
    // four ints and a 16-bit colour, is 5 words or 20 bytes, and the reader has to unpack the same
    // layout.
    const uint32_t w[] = {word(args)...};
    uint8_t* p = rt_cmd_begin(op, tag, uint32_t(sizeof w));
    if (!p) return false;
    std::memcpy(p, w, sizeof w);
    // The payload has to be complete before this call, since the commit hands the record over.
    rt_cmd_commit();
    return true;
}

uint16_t prim_tag() { return rth_prim_tag(); }

// Brings the context to the calling thread. It does nothing when the render thread is off, when
// already running on it, or when the context is already held, so functions can call it without
// checking first.
void take(const char* reason) {
    if (g_rth_on.load(std::memory_order_relaxed) && !rt_on_render_thread() && !rt_held()) gl_rth_acquire(reason);
}

void rtb_init(uint16_t* vram) {
    const bool on = g_rth_on.load();
    if (on) {
        take("init");
        g_rth_vram_pub = vram;
    }
    g_rt_mirror.vram_upload_open = 0;
    direct().init(vram);
    if (g_hd_authority_pending) gl_renderer_set_hd_texture_mode(1);
    // If the context is not held here after initialisation, the software renderer and the HD
    // textures are pointed at g_rth_vram_priv instead of the array passed in.
    if (on && !rt_on_render_thread() && !rt_held()) {
        sw_renderer_rebind_vram(g_rth_vram_priv);
        gpu_hd_textures_set_vram(g_rth_vram_priv);
    }
}

void rtb_set_scale(int scale) {
    take("set_scale");
    direct().set_scale(scale);
    // The software renderer stays at scale 1 whatever scale GL uses.
    sw_renderer_set_scale(1);
}

// While the render thread owns the context its own scale may be in use or behind the ring, so the
// mirror answers.
int rtb_scale(void) { return thread_owns() ? g_rt_mirror.scale : direct().scale(); }

void rtb_set_texture_filter(int mode) {
    take("texture_filter");
    const int next = mode >= 0 && mode <= 3 ? mode : 0;
    // Applies when going from mode 0 to a nonzero one; a change between two nonzero modes keeps
    // the cache. A mode outside 0 to 3 counts as 0 in this test.
    if (next != 0 && g_gl_prim.texture_filter == 0) {
        // Replacement textures were made without mipmaps.
        HdGlCacheStats st{};
        hd_gl_cache_stats(&st);
        if (st.bytes > 0) gl_renderer_clear_hd_texture_cache();
    }
    direct().set_texture_filter(mode);
}

// Needs no mirror, because rtb_set_texture_filter takes the context and changes the mode directly
// instead of recording it.
int rtb_texture_filter(void) { return direct().texture_filter(); }

// A dropped record is lost (the ring refuses only records beyond half its size).
#define RTB_RECORD_OR_DROP(name, op, tagexpr, params, args) \
    void rtb_##name params {                                \
        if (rth_record_mode()) {                            \
            rec(op, tagexpr, RTB_UNPAREN args);             \
            return;                                         \
        }                                                   \
        direct().name args;                                 \
    }
// Removes the parentheses around an argument list. The list is passed as one macro argument: with
// its parentheses it forms the direct call, without them it continues the argument list of rec.
#define RTB_UNPAREN(...) __VA_ARGS__

// In this list, state changes, fills, copies and single-pixel writes carry tag 0, while the draw
// calls carry prim_tag(). The tag is evaluated while recording, so it describes the primitive
// being issued and not a later one.
RTB_RECORD_OR_DROP(set_semi_transparency, RT_OP_SET_SEMI_TRANSPARENCY, 0, (int e, int m), (e, m))
RTB_RECORD_OR_DROP(set_mask_bits, RT_OP_SET_MASK_BITS, 0, (int s, int c), (s, c))
RTB_RECORD_OR_DROP(set_texture_window, RT_OP_SET_TEXTURE_WINDOW, 0, (uint32_t w), (w))
RTB_RECORD_OR_DROP(set_color_modulation, RT_OP_SET_COLOR_MODULATION, 0, (int r, int g, int b, int raw),
                   (r, g, b, raw))
RTB_RECORD_OR_DROP(set_precise_triangle, RT_OP_SET_PRECISE_TRIANGLE, 0,
                   (int v, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2),
                   (v, x0, y0, x1, y1, x2, y2))
RTB_RECORD_OR_DROP(set_perspective_triangle, RT_OP_SET_PERSPECTIVE_TRIANGLE, 0, (int v, float a, float b, float c),
                   (v, a, b, c))
RTB_RECORD_OR_DROP(fill_rect, RT_OP_FILL_RECT, 0, (int x, int y, int w, int h, uint16_t c), (x, y, w, h, c))
RTB_RECORD_OR_DROP(copy_rect, RT_OP_COPY_RECT, 0, (int sx, int sy, int dx, int dy, int w, int h),
                   (sx, sy, dx, dy, w, h))
RTB_RECORD_OR_DROP(draw_flat_triangle, RT_OP_DRAW_FLAT_TRIANGLE, prim_tag(),
                   (int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c), (x0, y0, x1, y1, x2, y2, c))
RTB_RECORD_OR_DROP(draw_gouraud_triangle, RT_OP_DRAW_GOURAUD_TRIANGLE, prim_tag(),
                   (int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2, uint16_t c2),
                   (x0, y0, c0, x1, y1, c1, x2, y2, c2))
RTB_RECORD_OR_DROP(draw_textured_triangle, RT_OP_DRAW_TEXTURED_TRIANGLE, prim_tag(),
                   (int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2, int v2,
                    int cx, int cy, int tp),
                   (x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, tp))
RTB_RECORD_OR_DROP(draw_shaded_textured_triangle, RT_OP_DRAW_SHADED_TEXTURED_TRIANGLE, prim_tag(),
                   (int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1, uint32_t c1, int x2,
                    int y2, int u2, int v2, uint32_t c2, int cx, int cy, int tp, int raw),
                   (x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, tp, raw))
RTB_RECORD_OR_DROP(draw_flat_rect, RT_OP_DRAW_FLAT_RECT, prim_tag(), (int x, int y, int w, int h, uint16_t c),
                   (x, y, w, h, c))
RTB_RECORD_OR_DROP(draw_textured_rect, RT_OP_DRAW_TEXTURED_RECT, prim_tag(),
                   (int x, int y, int w, int h, int u, int v, int cx, int cy, int tp), (x, y, w, h, u, v, cx, cy, tp))
RTB_RECORD_OR_DROP(draw_textured_rect_scaled, RT_OP_DRAW_TEXTURED_RECT_SCALED, prim_tag(),
                   (int x, int y, int w, int h, int u0, int v0, int u1, int v1, int cx, int cy, int tp),
                   (x, y, w, h, u0, v0, u1, v1, cx, cy, tp))
RTB_RECORD_OR_DROP(draw_line, RT_OP_DRAW_LINE, prim_tag(), (int x0, int y0, int x1, int y1, uint16_t c),
                   (x0, y0, x1, y1, c))
RTB_RECORD_OR_DROP(draw_shaded_line, RT_OP_DRAW_SHADED_LINE, prim_tag(),
                   (int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1), (x0, y0, c0, x1, y1, c1))
RTB_RECORD_OR_DROP(vram_write, RT_OP_VRAM_WRITE, 0, (int x, int y, uint16_t p), (x, y, p))
RTB_RECORD_OR_DROP(set_draw_offset, RT_OP_SET_DRAW_OFFSET, 0, (int x, int y), (x, y))
RTB_RECORD_OR_DROP(set_depth_triangle, RT_OP_SET_DEPTH_TRIANGLE, 0, (int v, float a, float b, float c), (v, a, b, c))

void rtb_set_dither(int on) {
    if (rth_record_mode()) {
        // Reduced to 0 or 1 in the record, while the direct path gets the value as passed.
        rec(RT_OP_SET_DITHER, 0, on ? 1 : 0);
        return;
    }
    direct().set_dither(on);
}

// Reads that need the processor VRAM or GL state take the context.
int rtb_render_display(uint32_t* out, size_t capacity, int pitch, int x, int y, int w, int h) {
    take("render_display");
    return direct().render_display(out, capacity, pitch, x, y, w, h);
}
int rtb_render_display_hires(uint32_t* out, size_t capacity, int pitch, int x, int y, int w, int h) {
    take("render_display_hires");
    return direct().render_display_hires(out, capacity, pitch, x, y, w, h);
}
uint16_t rtb_vram_read(int x, int y) {
    take("vram_read");
    return direct().vram_read(x, y);
}
void rtb_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
    take("vram_transfer_out");
    direct().vram_transfer_out(x, y, w, h, dst);
}

void rtb_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src) {
    if (rth_record_mode()) {
        // Counted in 64 bits so that large sizes cannot wrap; an empty or negative size gives a
        // record with the header alone.
        const uint64_t pixels = w > 0 && h > 0 ? uint64_t(w) * uint64_t(h) : 0;
        // Four header words, then two bytes per pixel: a 1024x512 upload needs 16 + 2 * 524288 =
        // 1048592 bytes.
        const uint64_t bytes = 16 + 2 * pixels;
        uint8_t* p = bytes <= 0xFFFFFFFFull ? rt_cmd_begin(RT_OP_VRAM_TRANSFER_IN, 0, uint32_t(bytes)) : nullptr;
        if (p) {
            const uint32_t head[4] = {word(x), word(y), word(w), word(h)};
            std::memcpy(p, head, 16);
            // The pixels are copied into the ring, so the caller may reuse src as soon as this
            // returns.
            if (pixels) std::memcpy(p + 16, src, size_t(2 * pixels));
            rt_cmd_commit();
            return;
        }
        // Unlike the other records, an upload that the ring refuses is not dropped: the context is
        // taken and the upload runs directly.
        take("oversize_upload");
    }
    direct().vram_transfer_in(x, y, w, h, src);
}

void rtb_set_draw_area(int x1, int y1, int x2, int y2) {
    if (rth_record_mode()) {
        // The mirror changes along with the record, so rtb_get_draw_area returns the new area at
        // once, though the render thread may not have reached it.
        g_rt_mirror.area[0] = x1;
        g_rt_mirror.area[1] = y1;
        g_rt_mirror.area[2] = x2;
        g_rt_mirror.area[3] = y2;
        rec(RT_OP_SET_DRAW_AREA, 0, x1, y1, x2, y2);
        return;
    }
    direct().set_draw_area(x1, y1, x2, y2);
}

void rtb_get_draw_area(int* x1, int* y1, int* x2, int* y2) {
    // With the context held here, or no render thread running, the backend itself has the current
    // area.
    if (!thread_owns()) {
        direct().get_draw_area(x1, y1, x2, y2);
        return;
    }
    *x1 = g_rt_mirror.area[0];
    *y1 = g_rt_mirror.area[1];
    *x2 = g_rt_mirror.area[2];
    *y2 = g_rt_mirror.area[3];
}

// Whether the origin's surface would fit the GPU at the scale it gets.
bool wide_fits() {
    const int64_t k = std::max(g_rt_mirror.scale, g_alloc_scale);
    // Both width and height (512) must fit at the larger of the two scales. With wide_w 700 and k
    // 8 the surface is 5600x4096: a maximum of 8192 accepts it, 4096 does not. A maximum of zero
    // skips the test.
    return !(g_gl_scale.max_dimension > 0 &&
             (int64_t(g_rt_mirror.wide_w) * k > g_gl_scale.max_dimension || 512 * k > g_gl_scale.max_dimension));
}
int wide_slot(int origin) {
    for (int i = 0; i < k_wide_slots; ++i)
        if (g_rt_mirror.base[i] == origin) return i;
    return -1;
}
// The first free base slot takes the origin; false when all four are taken.
bool wide_take_slot(int origin) {
    // Free slots hold -1, so looking up -1 finds the first free one.
    const int i = wide_slot(-1);
    if (i < 0) return false;
    g_rt_mirror.base[i] = origin;
    return true;
}
void wide_register(int origin) {
    // Predicts whether a clear gives the origin a surface, so that a later rtb_wide_set_target
    // finds it in the mirror. An origin already present is not added twice, and with all slots
    // taken the mirror stays as it is.
    if (!g_gl_context.pipeline_ready || g_ws_ablate == 1 || g_rt_mirror.wide_w <= 0 || wide_slot(origin) >= 0 ||
        !wide_fits())
        return;
    wide_take_slot(origin);
}

void rtb_wide_configure(int width, int offset) {
    if (!rth_record_mode()) {
        direct().wide_configure(width, offset);
        return;
    }
    if (g_gl_context.pipeline_ready) {
        // A new or non-positive width frees all slots and drops the target, because the surfaces
        // had the old width. A change of offset alone keeps them.
        if (width <= 0 || width != g_rt_mirror.wide_w) {
            for (int& b : g_rt_mirror.base) b = -1;
            g_rt_mirror.cur = 0;
        }
        g_rt_mirror.wide_w = std::max(width, 0);
        g_rt_mirror.wide_off = width > 0 ? offset : 0;
    }
    // The record carries the arguments as passed, without the clamping applied to the mirror.
    rec(RT_OP_WIDE_CONFIGURE, 0, width, offset);
}
int rtb_wide_set_view(int e, int s, int l, int r) {
    if (!rth_record_mode()) return direct().wide_set_view(e, s, l, r);
    rec(RT_OP_WIDE_SET_VIEW, 0, e, s, l, r);
    // The real result is not known until the render thread runs the record, so success is reported
    // now. The other recorded wide calls that return a status do the same.
    return 1;
}
uint16_t* rtb_wide_set_target(int origin) {
    if (!rth_record_mode()) return direct().wide_set_target(origin);
    // Cleared first, so an origin that gets no slot leaves no target selected. One that already
    // has a slot is accepted without testing the size again.
    g_rt_mirror.cur = 0;
    if (g_gl_context.pipeline_ready && g_rt_mirror.wide_w > 0) {
        if (wide_slot(origin) >= 0)
            g_rt_mirror.cur = 1;
        else if (wide_fits() && wide_take_slot(origin))
            g_rt_mirror.cur = 1;
    }
    rec(RT_OP_WIDE_SET_TARGET, 0, origin);
    // GL surfaces have no processor copy.
    return nullptr;
}
int rtb_wide_disable_target(void) {
    if (!rth_record_mode()) return direct().wide_disable_target();
    g_rt_mirror.cur = 0;
    // The 0 is a filler: rec builds an array from its arguments, and an array cannot be empty.
    rec(RT_OP_WIDE_DISABLE_TARGET, 0, 0);
    return 1;
}
int rtb_wide_clear(int origin, int first, int count, uint16_t c) {
    if (!rth_record_mode()) return direct().wide_clear(origin, first, count, c);
    // Registered before recording, so the mirror already counts the origin when the next call
    // looks for it.
    wide_register(origin);
    rec(RT_OP_WIDE_CLEAR, 0, origin, first, count, c);
    return 1;
}
void rtb_wide_clear_margins(int origin, int first, int count, uint16_t c, int flags) {
    if (!rth_record_mode()) {
        direct().wide_clear_margins(origin, first, count, c, flags);
        return;
    }
    // With no offset the origin is not registered, unlike in rtb_wide_clear; the record is sent in
    // either case.
    if (g_rt_mirror.wide_off > 0) wide_register(origin);
    rec(RT_OP_WIDE_CLEAR_MARGINS, 0, origin, first, count, c, flags);
}
int rtb_render_wide_display(uint32_t* out, int pitch, int key, int first, int count) {
    take("render_wide_display");
    return direct().render_wide_display(out, pitch, key, first, count);
}
int rtb_wide_dump_full(uint32_t* out, int cap, int* w, int* h, int key) {
    take("wide_dump_full");
    return direct().wide_dump_full(out, cap, w, h, key);
}
int rtb_wide_feedback_rect(int src, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b, int raw,
                           int mode) {
    if (!rth_record_mode()) return direct().wide_feedback_rect(src, sx, sy, dx, dy, w, h, r, g, b, raw, mode);
    rec(RT_OP_WIDE_FEEDBACK_RECT, 0, src, sx, sy, dx, dy, w, h, r, g, b, raw, mode);
    return 1;
}

void rtb_hd_texture_note(int kind, int a, int b, int c, int d, int e, int f) {
    // A refused record is dropped like any other: run here, the note would
    // reach the HD session while the render thread uses it.
    if (rth_record_mode()) {
        rec(RT_OP_HD_TEXTURE_NOTE, 0, kind, a, b, c, d, e, f);
        return;
    }
    rth_hd_texture_note(kind, a, b, c, d, e, f);
}

void rtb_vram_upload_open(int open) {
    g_rt_mirror.vram_upload_open = open;
    // Closing an upload is the point where a pending change of HD authority is carried out, when
    // no upload is open to be disturbed by it.
    if (!open && g_hd_authority_pending) {
        gl_renderer_set_hd_texture_mode(1);
        return;
    }
    // An open upload under HD-native authority keeps the context here until
    // a frame boundary after it closes.
    if (open && g_gl_coherence.hd_native_authority && g_rth_on.load()) take("hd_upload");
}

// The entries are matched by position, so their order has to follow the members of GpuBackend. The
// compiler does not catch a swap of two entries with the same signature, such as
// set_semi_transparency and set_mask_bits.
const GpuBackend GL_RT_BACKEND = {
    "opengl",
    rtb_init,
    rtb_set_scale,
    rtb_scale,
    rtb_set_texture_filter,
    rtb_texture_filter,
    rtb_set_semi_transparency,
    rtb_set_mask_bits,
    rtb_set_texture_window,
    rtb_set_color_modulation,
    rtb_set_precise_triangle,
    rtb_set_perspective_triangle,
    rtb_set_dither,
    rtb_fill_rect,
    rtb_copy_rect,
    rtb_draw_flat_triangle,
    rtb_draw_gouraud_triangle,
    rtb_draw_textured_triangle,
    rtb_draw_shaded_textured_triangle,
    rtb_draw_flat_rect,
    rtb_draw_textured_rect,
    rtb_draw_textured_rect_scaled,
    rtb_draw_line,
    rtb_draw_shaded_line,
    rtb_render_display,
    rtb_render_display_hires,
    rtb_vram_write,
    rtb_vram_read,
    rtb_vram_transfer_in,
    rtb_vram_transfer_out,
    rtb_set_draw_area,
    rtb_get_draw_area,
    rtb_set_draw_offset,
    rtb_wide_configure,
    rtb_wide_set_view,
    rtb_wide_set_target,
    rtb_wide_disable_target,
    rtb_wide_clear,
    rtb_wide_clear_margins,
    rtb_render_wide_display,
    rtb_wide_dump_full,
    rtb_set_depth_triangle,
    rtb_hd_texture_note,
    rtb_vram_upload_open,
    rtb_wide_feedback_rect,
};

}  // namespace

uint16_t rth_prim_tag(void) {
    // Without a wide surface or the backdrop stretch the tag is 0, and the widescreen state is not
    // queried.
    if (g_rt_mirror.wide_w <= 0 || !g_ws_bd_stretch_on) return 0;
    // In this mode the low two bits of the backdrop value are placed at RT_TAG_BACKDROP_SHIFT; the
    // other mode stores a single tagged flag instead.
    if (g_ws_bd_phase_mode) return uint16_t(RT_TAG_PRIM | (psx_ws_prim_in_backdrop() & 3) << RT_TAG_BACKDROP_SHIFT);
    return psx_ws_prim_is_tagged() ? RT_TAG_PRIM | RT_TAG_TAGGED : RT_TAG_PRIM;
}

// Returns 1 when the caller should record and 0 when it should run the operation directly. It is
// more than a test: it may take the context or put a record of its own into the ring, so it has to
// come before the caller's own record.
int rth_record_mode(void) {
    if (!g_rth_on.load(std::memory_order_relaxed) || rt_on_render_thread() || rt_held()) return 0;
    // While the display is in 24-bit mode, the context is taken here and the calls run directly.
    if (gpu_display_is_depth24()) {
        gl_rth_acquire("depth24");
        return 0;
    }
    if (g_rt_mirror.wide_w > 0) {
        const int flat = gpu_ws_nw_flat_backdrop_enabled() ? 1 : 0;
        const int vp = gpu_ws_netplay_local_viewport_width();
        const int full = gpu_ws_background_requires_full_composite() ? 1 : 0;
        // The render thread needs these three settings as they were when the drawing was issued,
        // so a change is sent through the ring ahead of that drawing. Unchanged values cost no
        // record.
        if (flat != g_rt_mirror.sent_flat_backdrop || vp != g_rt_mirror.sent_viewport_w ||
            full != g_rt_mirror.sent_full_composite) {
            g_rt_mirror.sent_flat_backdrop = flat;
            g_rt_mirror.sent_viewport_w = vp;
            g_rt_mirror.sent_full_composite = full;
            rec(RT_OP_COMPOSITE_MODE, 0, flat, vp, full);
        }
    }
    return 1;
}

void rth_hd_texture_note(int kind, int a, int b, int c, int d, int e, int f) {
    // The meaning of the arguments depends on kind: 3 passes e and f ahead of the other four, 4
    // uses none of them, and the rest ignore e and f. An unknown kind invalidates the rectangle.
    switch (kind) {
        case 1: gpu_hd_textures_track_upload(a, b, c, d); break;
        case 2: gpu_hd_textures_begin_upload(a, b, c, d); break;
        case 3: gpu_hd_textures_begin_copy(e, f, a, b, c, d); break;
        case 4: gpu_hd_textures_end_copy(); break;
        default: gpu_hd_textures_invalidate(a, b, c, d); break;
    }
}

// Reads the real state of the GL side, so the render thread must not be changing it during the
// call. The sent_* fields are not touched, as they record what went into the ring.
void gl_rtb_refresh_mirrors(void) {
    g_rt_mirror.scale = g_gl_scale.output;
    g_rt_mirror.wide_w = g_gl_present_surfaces.wide_w > 0 ? g_gl_present_surfaces.wide_w : 0;
    g_rt_mirror.wide_off = g_gl_present_surfaces.wide_w > 0 ? g_gl_present_surfaces.wide_off : 0;
    // A base counts only if its framebuffer exists; otherwise the slot is marked free with -1,
    // which wide_slot relies on.
    for (int i = 0; i < k_wide_slots; ++i)
        g_rt_mirror.base[i] = g_gl_present_surfaces.wide_fbo[i] ? g_gl_present_surfaces.wide_base[i] : -1;
    g_rt_mirror.cur = g_wide_cur ? 1 : 0;
    direct().get_draw_area(&g_rt_mirror.area[0], &g_rt_mirror.area[1], &g_rt_mirror.area[2], &g_rt_mirror.area[3]);
}

extern "C" const GpuBackend* gl_rt_backend_table(void) { return &GL_RT_BACKEND; }
