// The renderer switch: one gr_ function per backend operation, plus the
// reports to HD texture replacement that must happen whatever backend draws.
#include "runtime/gpu/core/gpu_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/gpu/core/gpu_backend_test.h"
#include "runtime/gpu/core/gpu_state.h"

// No renderer registered: OpenGL unavailable, every service off.
static const GpuBackend* none_table(void) { return nullptr; }
static int none_int(void) { return 0; }
static int none_bank(uint32_t) { return 0; }
static void none_flag(int) {}
static void none_fg_source(const uint32_t*, const int32_t*, const int32_t*, const int32_t*, const int32_t*) {}
static void none_set_vram(uint16_t*) {}
static void none_box(int, int, int, int) {}
static void none_copy(int, int, int, int, int, int) {}
static void none_end(void) {}
static void none_observe(int, int, int, const HdUvBounds*, uint32_t, int) {}
static int none_projected(const double*, int, int, int, int, int, int) { return 0; }

// Fills every service with a harmless answer, so the callers below need no null test on a slot.
// Its table function returns null, which makes select_backend fall back to software.
static const GpuBackendEntries k_no_renderer = {
    .table = none_table,
    .texture_banks_supported = none_int,
    .select_texture_bank = none_bank,
    .select_texture_bank_live_clut = none_bank,
    .note_wide_triangle_recovery = none_flag,
    .pgxp_render_wanted = none_int,
    .frame_generation = none_int,
    .fg_source = none_fg_source,
    .hd_set_vram = none_set_vram,
    .hd_active = none_int,
    .hd_dump_enabled = none_int,
    .hd_invalidate = none_box,
    .hd_begin_upload = none_box,
    .hd_track_upload = none_box,
    .hd_begin_copy = none_copy,
    .hd_end_copy = none_end,
    .hd_observe_draw = none_observe,
    .projective_supported = none_int,
    .draw_projected_triangle = none_projected,
    .post_mask_wanted = none_int,
};

const GpuBackendEntries* g_gpu_backend_entries = &k_no_renderer;

// Registering leaves the current selection alone: s_b changes only with a later gr_set_backend or
// gr_refresh_backend. Null brings the empty entries back, so the pointer stays usable.
extern "C" void gpu_backend_register(const GpuBackendEntries* entries) {
    g_gpu_backend_entries = entries ? entries : &k_no_renderer;
}

// The table that draws now. s_effective holds the number of the selected backend, 0 software, 1
// OpenGL or 2 Vulkan, and a table installed for a test does not change it.
static const GpuBackend* s_b = &SW_BACKEND;
static int s_effective = 0;
// Copies of the state last sent to the backend, kept because each observed draw is reported
// together with its texture window and semi-transparency flag.
static uint32_t s_hd_texture_window = 0;
static int s_hd_semi = 0;
// Applies to one triangle: set by gr_set_perspective_triangle and cleared by every triangle draw,
// so that old weights do not affect the bounds of the next one.
static int s_hd_perspective = 0;

// Test override of the HD texture replacement entry points.
static const GrHdHooks* s_hd_hooks = nullptr;

extern "C" void gr_test_set_hd_hooks(const GrHdHooks* hooks) { s_hd_hooks = hooks; }

// Test hooks, when set, answer in place of the registered renderer.
static int hd_active() { return s_hd_hooks ? s_hd_hooks->active() : g_gpu_backend_entries->hd_active(); }
static int hd_dump_enabled() {
    return s_hd_hooks ? s_hd_hooks->dump_enabled() : g_gpu_backend_entries->hd_dump_enabled();
}

// Single choke point for every report, so a recording backend keeps order.
static void hd_note(int kind, int a, int b, int c, int d, int e, int f) {
    // The first taker wins: the backend's own slot, then the test hooks, then the registered
    // entries.
    if (s_b->hd_texture_note) {
        s_b->hd_texture_note(kind, a, b, c, d, e, f);
        return;
    }
    if (s_hd_hooks) {
        s_hd_hooks->note(kind, a, b, c, d, e, f);
        return;
    }
    const GpuBackendEntries* r = g_gpu_backend_entries;
    switch (kind) {
    case 0: r->hd_invalidate(a, b, c, d); break;
    case 1: r->hd_track_upload(a, b, c, d); break;
    case 2: r->hd_begin_upload(a, b, c, d); break;
    // A copy report carries the destination box in a to d and the source corner in e and f, while
    // hd_begin_copy wants the source first; hence the changed order.
    case 3: r->hd_begin_copy(e, f, a, b, c, d); break;
    case 4: r->hd_end_copy(); break;
    default: break;
    }
}

// Draw observations do not pass through hd_note, so a backend's hd_texture_note slot does not see
// them.
static void hd_observe(int texpage, int clut_x, int clut_y, const HdUvBounds* bounds) {
    if (s_hd_hooks) {
        s_hd_hooks->observe(texpage, clut_x, clut_y, bounds, s_hd_texture_window, s_hd_semi);
        return;
    }
    g_gpu_backend_entries->hd_observe_draw(texpage, clut_x, clut_y, bounds, s_hd_texture_window, s_hd_semi);
}

// A range whose ends differ above bit 7 wraps the page: take all of it.
static void uv_finish(int32_t* lo, int32_t* hi) {
    // Both ends must already be inclusive. For 250 to 260 the XOR is 510, so the result is 0 to
    // 255; for 256 to 300 it is 44, and masking gives 0 to 44.
    if ((*lo ^ *hi) >= 256) {
        *lo = 0;
        *hi = 255;
    } else {
        *lo &= 0xFF;
        *hi &= 0xFF;
    }
}

// Gives a signed direction only when the gradient lies along one screen axis: (5, 0) gives 5, (0,
// -3) gives -3. A diagonal gradient such as (5, -3) gives 0, and the caller then leaves the range
// whole.
static int64_t gradient_dir(int64_t nx, int64_t ny) {
    if (nx == 0) return ny;
    if (ny != 0) return 0;
    return nx;
}

extern "C" HdUvBounds gr_triangle_uv_bounds(const int* xs, const int* ys, const int* us, const int* vs,
                                            int perspective) {
    HdUvBounds b;
    b.u_min = std::min({us[0], us[1], us[2]});
    b.u_max = std::max({us[0], us[1], us[2]});
    b.v_min = std::min({vs[0], vs[1], vs[2]});
    b.v_max = std::max({vs[0], vs[1], vs[2]});
    // With perspective the coordinates do not change linearly across the screen, so the gradients
    // below would not hold and the full vertex range stands.
    if (!perspective) {
        int64_t x0 = xs[0], x1 = xs[1], x2 = xs[2], y0 = ys[0], y1 = ys[1], y2 = ys[2];
        // Twice the signed area. Dividing the four sums below by it would give the true gradients,
        // but only their signs matter, so no division is made. The 64-bit operands keep the
        // products from overflowing int.
        int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
        int64_t nux = us[0] * (y1 - y2) + us[1] * (y2 - y0) + us[2] * (y0 - y1);
        int64_t nuy = us[0] * (x2 - x1) + us[1] * (x0 - x2) + us[2] * (x1 - x0);
        int64_t nvx = vs[0] * (y1 - y2) + vs[1] * (y2 - y0) + vs[2] * (y0 - y1);
        int64_t nvy = vs[0] * (x2 - x1) + vs[1] * (x0 - x2) + vs[2] * (x1 - x0);
        // For screen corners (0,0), (16,0), (0,16) with u = 0, 16, 0 the area is 256, nux is 256
        // and nuy is 0. So u grows to the right and its range 0 to 16 becomes 0 to 15. With u =
        // 16, 0, 16 the sign turns round and the range becomes 1 to 16.
        int64_t gu = gradient_dir(nux, nuy), gv = gradient_dir(nvx, nvy);
        // A triangle without area has no gradient, so nothing is trimmed.
        if (area == 0) {
            gu = gv = 0;
        } else if (area < 0) {
            // Opposite winding negates the area and the sums alike; flipping the signs makes the
            // direction independent of vertex order.
            gu = -gu;
            gv = -gv;
        }
        // The end at the far side, right or bottom, is dropped: the maximum when the coordinate
        // grows that way, the minimum when it falls. The comparison keeps at least one texel in
        // the range.
        if (b.u_max > b.u_min && gu > 0) b.u_max--;
        if (b.u_max > b.u_min && gu < 0) b.u_min++;
        if (b.v_max > b.v_min && gv > 0) b.v_max--;
        if (b.v_max > b.v_min && gv < 0) b.v_min++;
    }
    // Wrapping is judged after the trim; a range of 240 to 256 trimmed to 255 stays inside the
    // page instead of widening to all of it.
    uv_finish(&b.u_min, &b.u_max);
    uv_finish(&b.v_min, &b.v_max);
    return b;
}

// Turns a start a and an exclusive end b into inclusive bounds. From 0 to 16 gives 0 to 15; the
// mirrored 16 to 0 gives 1 to 16; equal ends give that single texel.
static void rect_axis(int a, int b, int32_t* lo, int32_t* hi) {
    int32_t mx = std::max(a, b);
    if (b > a) mx--;
    int32_t mn = std::min(a, b);
    if (b < a && mn < mx) mn++;
    *lo = mn;
    *hi = mx;
}

extern "C" HdUvBounds gr_rect_uv_bounds(int ua, int va, int ub, int vb) {
    HdUvBounds r;
    rect_axis(ua, ub, &r.u_min, &r.u_max);
    rect_axis(va, vb, &r.v_min, &r.v_max);
    // Comes after the exclusive end is gone: u = 240 with width 16 ends at 255 and stays in the
    // page, while width 32 reaches 271, wraps and takes 0 to 255.
    uv_finish(&r.u_min, &r.u_max);
    uv_finish(&r.v_min, &r.v_max);
    return r;
}

// Draws are reported from here only while dumping is on and OpenGL is not the selected backend.
static bool observing() { return s_effective != 1 && hd_dump_enabled(); }

// Takes inclusive corners and clips them to the backend's draw area, so only pixels a draw could
// have changed are reported. The report wants a size, hence the + 1: x from 10 to 20 in an area
// ending at 15 becomes x = 10, width 6.
static void invalidate_box(int x1, int y1, int x2, int y2) {
    if (!hd_active()) return;
    int ax1, ay1, ax2, ay2;
    s_b->get_draw_area(&ax1, &ay1, &ax2, &ay2);
    x1 = std::max(x1, ax1);
    x2 = std::min(x2, ax2);
    y1 = std::max(y1, ay1);
    y2 = std::min(y2, ay2);
    if (x2 < x1 || y2 < y1) return;
    hd_note(0, x1, y1, x2 - x1 + 1, y2 - y1 + 1, 0, 0);
}

// Reports the bounding box, which may cover pixels the triangle did not touch.
static void invalidate_tri(int x0, int y0, int x1, int y1, int x2, int y2) {
    invalidate_box(std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}),
                   std::max({y0, y1, y2}));
}

static void invalidate_rect(int x, int y, int w, int h) {
    // An empty or negative size would give corners in the wrong order, so it is dropped here.
    if (w > 0 && h > 0) invalidate_box(x, y, x + w - 1, y + h - 1);
}

// --- Selection ---

static void select_backend(int backend) {
    const GpuBackend* t = nullptr;
    const char* label = nullptr;
    if (backend == 1) {
        t = g_gpu_backend_entries->table();
        label = "opengl";
    } else if (backend == 2) {
        // Returns null in this build, so asking for Vulkan ends in the software fallback below.
        t = vk_backend_get();
        label = "vulkan";
    } else {
        // Any number other than 1 or 2 selects software, without a message.
        s_b = &SW_BACKEND;
        s_effective = 0;
        return;
    }
    if (t) {
        s_b = t;
        s_effective = backend;
        std::printf("kelvane: renderer = %s (%s)\n", label, t->name ? t->name : "");
    } else {
        std::printf("kelvane: renderer = %s requested but unavailable \xE2\x80\x94 falling back to software\n", label);
        // The effective number becomes 0 as well, so gr_backend tells what really draws and not
        // what was asked for.
        s_b = &SW_BACKEND;
        s_effective = 0;
    }
    std::fflush(stdout);
}

// Another renderer keeps VRAM's processor copy its own way (OpenGL reads
// back rows it never marks): to the readers of changed rows every row changed.
extern "C" void gr_set_backend(int backend) {
    const GpuBackend* before = s_b;
    select_backend(backend);
    // Tables are compared, not numbers: a failed request made while software draws changes nothing
    // and marks no rows.
    if (s_b != before) gpu_vram_dirty_mark_all();
}

extern "C" int gr_backend(void) { return s_effective; }

// Fetches the OpenGL table again, for when the registered entries now return another one. If they
// return none, the current table stays in use.
extern "C" void gr_refresh_backend(void) {
    if (s_effective != 1) return;
    if (const GpuBackend* t = g_gpu_backend_entries->table()) s_b = t;
}

extern "C" const GpuBackend* gr_active_table(void) { return s_b; }

extern "C" void gr_install_backend_for_test(const GpuBackend* table) {
    s_b = table ? table : &SW_BACKEND;
    gpu_vram_dirty_mark_all();
}

// Forgets the selection, the copied draw state and the test hooks. It calls no backend function
// and keeps the registered entries.
extern "C" void gr_power_on_reset(void) {
    s_b = &SW_BACKEND;
    s_effective = 0;
    s_hd_texture_window = 0;
    s_hd_semi = 0;
    s_hd_perspective = 0;
    s_hd_hooks = nullptr;
}

// Select the backend first: only the current table gets init, and gr_set_backend does not call it.
extern "C" void gr_init(uint16_t* vram) {
    g_gpu_backend_entries->hd_set_vram(vram);
    s_b->init(vram);
    s_hd_texture_window = 0;
    s_hd_semi = 0;
    s_hd_perspective = 0;
}

// --- Plain forwarders ---

extern "C" void gr_set_scale(int scale) { s_b->set_scale(scale); }
// The slots in this group are called without a null test, so every backend table has to fill them.
extern "C" int gr_scale(void) { return s_b->scale(); }
extern "C" void gr_set_texture_filter(int mode) { s_b->set_texture_filter(mode); }
extern "C" int gr_texture_filter(void) { return s_b->texture_filter(); }
extern "C" void gr_set_mask_bits(int set_mask, int check_mask) { s_b->set_mask_bits(set_mask, check_mask); }
extern "C" void gr_set_color_modulation(int r, int g, int b, int raw) { s_b->set_color_modulation(r, g, b, raw); }
extern "C" int gr_render_display(uint32_t* out, size_t capacity, int pitch, int x, int y, int w, int h) {
    return s_b->render_display(out, capacity, pitch, x, y, w, h);
}
extern "C" int gr_render_display_hires(uint32_t* out, size_t capacity, int pitch, int x, int y, int w, int h) {
    return s_b->render_display_hires(out, capacity, pitch, x, y, w, h);
}
extern "C" uint16_t gr_vram_read(int x, int y) { return s_b->vram_read(x, y); }
extern "C" void gr_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
    s_b->vram_transfer_out(x, y, w, h, dst);
}
extern "C" void gr_set_draw_area(int x1, int y1, int x2, int y2) { s_b->set_draw_area(x1, y1, x2, y2); }
extern "C" void gr_get_draw_area(int* x1, int* y1, int* x2, int* y2) { s_b->get_draw_area(x1, y1, x2, y2); }
extern "C" void gr_set_draw_offset(int x, int y) { s_b->set_draw_offset(x, y); }

// --- Optional slots ---

extern "C" void gr_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                        int32_t y2) {
    // From here to gr_wide_supported a table may leave a slot null. The call then does nothing,
    // and those with a result return 0 or null.
    if (s_b->set_precise_triangle) s_b->set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}
extern "C" void gr_set_dither(int enabled) {
    if (s_b->set_dither) s_b->set_dither(enabled);
}
extern "C" void gr_set_depth_triangle(int valid, float z0, float z1, float z2) {
    if (s_b->set_depth_triangle) s_b->set_depth_triangle(valid, z0, z1, z2);
}
extern "C" void gr_wide_configure(int width, int margin) {
    if (s_b->wide_configure) s_b->wide_configure(width, margin);
}
extern "C" int gr_wide_set_view(int enabled, int shift, int pad_left, int pad_right) {
    return s_b->wide_set_view ? s_b->wide_set_view(enabled, shift, pad_left, pad_right) : 0;
}
extern "C" uint16_t* gr_wide_set_target(int key) { return s_b->wide_set_target ? s_b->wide_set_target(key) : nullptr; }
extern "C" int gr_wide_disable_target(void) { return s_b->wide_disable_target ? s_b->wide_disable_target() : 0; }
extern "C" int gr_wide_clear(int key, int first_row, int row_count, uint16_t colour) {
    return s_b->wide_clear ? s_b->wide_clear(key, first_row, row_count, colour) : 0;
}
extern "C" void gr_wide_clear_margins(int key, int first_row, int row_count, uint16_t colour, int flags) {
    if (s_b->wide_clear_margins) s_b->wide_clear_margins(key, first_row, row_count, colour, flags);
}
extern "C" int gr_render_wide_display(uint32_t* out, int pitch, int key, int first_row, int row_count) {
    return s_b->render_wide_display ? s_b->render_wide_display(out, pitch, key, first_row, row_count) : 0;
}
extern "C" int gr_wide_dump_full(uint32_t* out, int capacity, int* out_w, int* out_h, int key) {
    return s_b->wide_dump_full ? s_b->wide_dump_full(out, capacity, out_w, out_h, key) : 0;
}
extern "C" int gr_wide_feedback_rect(int src_key, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b,
                                     int raw, int mode) {
    return s_b->wide_feedback_rect ? s_b->wide_feedback_rect(src_key, sx, sy, dx, dy, w, h, r, g, b, raw, mode) : 0;
}
// Judged by the display slot alone; the other wide slots may still be missing.
extern "C" int gr_wide_supported(void) { return s_b->render_wide_display ? 1 : 0; }

// --- Forwarders with work of their own ---

extern "C" void gr_set_semi_transparency(int enabled, int mode) {
    s_b->set_semi_transparency(enabled, mode);
    // Only the flag is kept for the reports; the blend mode goes to the backend alone.
    s_hd_semi = enabled;
}

extern "C" void gr_set_texture_window(uint32_t word) {
    s_b->set_texture_window(word);
    s_hd_texture_window = word;
}

extern "C" void gr_set_perspective_triangle(int valid, float w0, float w1, float w2) {
    // One weight of zero or below makes the bounds code treat the triangle as affine, even with
    // valid set. The backend still gets the values unchanged.
    s_hd_perspective = valid && w0 > 0.0f && w1 > 0.0f && w2 > 0.0f;
    if (s_b->set_perspective_triangle) s_b->set_perspective_triangle(valid, w0, w1, w2);
}

extern "C" void gr_fill_rect(int x, int y, int w, int h, uint16_t colour) {
    s_b->fill_rect(x, y, w, h, colour);
    // Fills, pixel writes and uploads are reported with the box as given, not clipped to the draw
    // area as draws are.
    if (hd_active()) hd_note(0, x, y, w, h, 0, 0);
}

extern "C" void gr_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    // The test is made once, before the copy, so a begin report is always followed by its end
    // report even if the copy changes the answer.
    if (!hd_active()) {
        s_b->copy_rect(sx, sy, dx, dy, w, h);
    } else if (s_b->hd_texture_note) {
        // Begin, copy and end all go to the same backend, in this order, so one that records its
        // calls can replay them correctly.
        hd_note(3, dx, dy, w, h, sx, sy);
        s_b->copy_rect(sx, sy, dx, dy, w, h);
        hd_note(4, 0, 0, 0, 0, 0, 0);
    } else {
        if (s_hd_hooks) {
            s_hd_hooks->note(3, dx, dy, w, h, sx, sy);
        } else {
            g_gpu_backend_entries->hd_begin_copy(sx, sy, dx, dy, w, h);
        }
        s_b->copy_rect(sx, sy, dx, dy, w, h);
        if (s_hd_hooks) {
            s_hd_hooks->note(4, 0, 0, 0, 0, 0, 0);
        } else {
            g_gpu_backend_entries->hd_end_copy();
        }
    }
}

extern "C" void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    s_b->draw_flat_triangle(x0, y0, x1, y1, x2, y2, colour);
    // The report follows the draw, and the perspective flag is cleared last.
    invalidate_tri(x0, y0, x1, y1, x2, y2);
    s_hd_perspective = 0;
}

extern "C" void gr_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                                         uint16_t c2) {
    s_b->draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
    invalidate_tri(x0, y0, x1, y1, x2, y2);
    s_hd_perspective = 0;
}

static void observe_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                             int v2, int clut_x, int clut_y, int texpage) {
    if (!observing()) return;
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    // Reads the perspective flag, so it must run before the draw function clears it.
    HdUvBounds b = gr_triangle_uv_bounds(xs, ys, us, vs, s_hd_perspective);
    hd_observe(texpage, clut_x, clut_y, &b);
}

extern "C" void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                          int y2, int u2, int v2, int clut_x, int clut_y, int texpage) {
    // Observed before drawing, while VRAM still holds what the draw is about to sample; the
    // invalidation afterwards covers what it overwrote.
    observe_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
    s_b->draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
    invalidate_tri(x0, y0, x1, y1, x2, y2);
    s_hd_perspective = 0;
}

extern "C" void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                                 int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                                 int clut_x, int clut_y, int texpage, int raw) {
    observe_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
    s_b->draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x, clut_y,
                                       texpage, raw);
    invalidate_tri(x0, y0, x1, y1, x2, y2);
    s_hd_perspective = 0;
}

extern "C" void gr_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
    s_b->draw_flat_rect(x, y, w, h, colour);
    invalidate_rect(x, y, w, h);
}

extern "C" void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, int texpage) {
    if (observing()) {
        // u + w and v + h are exclusive ends, as gr_rect_uv_bounds expects.
        HdUvBounds b = gr_rect_uv_bounds(u, v, u + w, v + h);
        hd_observe(texpage, clut_x, clut_y, &b);
    }
    s_b->draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage);
    invalidate_rect(x, y, w, h);
}

extern "C" void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x,
                                             int clut_y, int texpage) {
    if (observing()) {
        // The ends may run backwards for a mirrored rectangle; rect_axis handles both directions.
        HdUvBounds b = gr_rect_uv_bounds(u0, v0, u1, v1);
        hd_observe(texpage, clut_x, clut_y, &b);
    }
    s_b->draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
    invalidate_rect(x, y, w, h);
}

extern "C" void gr_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
    s_b->draw_line(x0, y0, x1, y1, colour);
    // Both end points belong to the line and may come in any order, so they are sorted into
    // inclusive corners.
    invalidate_box(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

extern "C" void gr_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    s_b->draw_shaded_line(x0, y0, c0, x1, y1, c1);
    invalidate_box(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

extern "C" void gr_vram_write(int x, int y, uint16_t pixel) {
    s_b->vram_write(x, y, pixel);
    if (hd_active()) hd_note(0, x, y, 1, 1, 0, 0);
}

extern "C" void gr_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src) {
    s_b->vram_transfer_in(x, y, w, h, src);
    // Kind 1 reports an upload to be tracked, where other writes only invalidate.
    if (hd_active()) hd_note(1, x, y, w, h, 0, 0);
}

extern "C" void gr_vram_upload_begin(int x, int y, int w, int h) {
    // Opens the upload in the backend before the report. gr_vram_upload_commit mirrors it: the
    // pixels go in, the upload is tracked, and only then is it closed.
    if (s_b->vram_upload_open) s_b->vram_upload_open(1);
    if (hd_active()) hd_note(2, x, y, w, h, 0, 0);
}

extern "C" void gr_vram_upload_commit(int x, int y, int w, int h, const uint16_t* src) {
    s_b->vram_transfer_in(x, y, w, h, src);
    if (hd_active()) hd_note(1, x, y, w, h, 0, 0);
    if (s_b->vram_upload_open) s_b->vram_upload_open(0);
}

extern "C" void gr_vram_upload_set_open(int open) {
    // Changes the open state alone, with no report, and passes any non-zero value on as 1.
    if (s_b->vram_upload_open) s_b->vram_upload_open(open ? 1 : 0);
}

// --- Vulkan: named in the interface, not built ---

extern "C" const GpuBackend* vk_backend_get(void) { return nullptr; }
extern "C" int vk_renderer_init_context(void) { return 0; }
extern "C" int vk_renderer_present_vram(void) { return 0; }
extern "C" int vk_renderer_present_wide(void) { return 0; }
extern "C" void vk_renderer_shutdown(void) {}
extern "C" void vk_renderer_present_cpu(void) {}
extern "C" void vk_renderer_present_blank(void) {}
extern "C" void vk_renderer_sync_cpu(void) {}
extern "C" void vk_renderer_restage_vram_after_savestate(void) {}
extern "C" void vk_renderer_set_present_mode(int) {}
extern "C" void vk_renderer_set_display_aspect(float) {}
extern "C" int vk_perf_json(char* buf, int size) {
    // Needs room for the two brackets and the NUL; the result 2 is the text length without the
    // NUL, and 0 means nothing was written.
    if (!buf || size < 3) return 0;
    std::memcpy(buf, "[]", 3);
    return 2;
}
