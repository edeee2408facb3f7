/*
 * Draws an in-between picture by running a captured frame's commands again with moved polygon
 * corners, then puts the result in the window. fg_replay fills the shared position buffers,
 * restores the drawing state the frame began with and passes its commands to replay_record, which
 * applies state, sends polygons through draw_polygon and filters the rest. Positions, fit and
 * drawing state are globals, so replays cannot overlap. fg_replay_moved reads the buffers the last
 * replay left, so it must be asked about that same frame before they are refilled. fg_compose
 * comes after the drawing.
 */
#include "render/effects/framegen/fg_replay.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_hud.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/post/postfx.h"
#include "render/effects/post/postfx_internal.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/core/game_sites.h"

namespace {

constexpr float k_hud_limit = 24.0f;

// A word that does not fit whole in the payload reads as 0: with 8 bytes, k 1 is read and k 2 is
// not.
int32_t word(const uint8_t* p, uint32_t len, int k) {
    int32_t v = 0;
    if (uint32_t(4 * k + 4) <= len) std::memcpy(&v, p + 4 * k, 4);
    return v;
}

// The counterpart of word: a write past the payload's end is dropped.
void put(uint8_t* p, uint32_t len, int k, int32_t v) {
    if (uint32_t(4 * k + 4) <= len) std::memcpy(p + 4 * k, &v, 4);
}

// These flags describe the next triangle alone. They must be cleared after a dropped triangle as
// well, or the following one would inherit its depth, texture or precise positions.
void clear_tri_flags() {
    g_gl_triangle.xy_valid = g_gl_triangle.q_valid = g_gl_triangle.uv_valid = g_gl_triangle.z_valid = 0;
}

bool polygon(uint16_t op) { return (op >= 9 && op <= 12) || op == RT_OP_PROJECTED_TRIANGLE; }

// A range test, so it depends on the opcodes from flat rectangle to shaded line staying next to
// each other.
bool unchanged_draw(uint16_t op) { return op >= RT_OP_DRAW_FLAT_RECT && op <= RT_OP_DRAW_SHADED_LINE; }

// Where each vertex's x and y sit in a triangle record (32-bit words).
int vertex_word(uint16_t op, int k) {
    // Returns the word of x, with y in the word after it. The factor is the number of words per
    // vertex, so the third corner of a textured triangle sits in words 8 and 9.
    switch (op) {
        case RT_OP_DRAW_FLAT_TRIANGLE: return 2 * k;
        case RT_OP_DRAW_GOURAUD_TRIANGLE: return 3 * k;
        case RT_OP_DRAW_TEXTURED_TRIANGLE: return 4 * k;
        default: return 5 * k;  // shaded textured
    }
}

struct Replay {
    const FgFrameSlot* frame;
    bool movers_only;
    bool have_pos;     // full replay: placed positions in the buffers
    bool moving_pos;   // movers only: the moving parts' positions in the buffers
    // Set by the first polygon or other draw that goes through; fills are skipped until then.
    bool drawn;
    // One bit per view, set once a camera polygon of that view has gone by in a movers-only
    // replay.
    unsigned views_begun;
    double t;
    // Zero when there is no wide surface to draw into.
    GLuint wide_fbo;
    int dx, dy;
};

// A primitive moving on its own, moved by interpolation in a movers-only replay; false when a depth
// falls below 1 or the placement is missing.
bool mover_positions(const FgFrameSlot* f, int pi, double t, float* x, float* y) {
    const FgPrim& p = f->prims.items[pi];
    for (int k = 0; k < 3; ++k) {
        const FgVertexPlacement& v = g_fg.fit.verts[3 * pi + k];
        const double xn = p.view_pos[3 * k], yn = p.view_pos[3 * k + 1], zn = p.view_pos[3 * k + 2];
        const double zt = v.old_pos[2] + (zn - v.old_pos[2]) * t;
        // Both depths are divided by below, and one under 1 lies at or behind the eye.
        if (zn < 1.0 || zt < 1.0) return false;
        const double xt = v.old_pos[0] + (xn - v.old_pos[0]) * t;
        const double yt = v.old_pos[1] + (yn - v.old_pos[1]) * t;
        const double h = p.proj_dist[k];
        // Adds the change in projection to the captured position, so the screen centre is not
        // needed and t 1 gives no shift. With h 300, x 50 and depth going from 100 to 200, t 0.5
        // has depth 150 and shifts by 300 * (50/150 - 50/200) = 25 pixels.
        x[k] = float(p.x[k] + h * (xt / zt - xn / zn));
        y[k] = float(p.y[k] + h * (yt / zt - yn / zn));
    }
    return true;
}

// Positions of one polygon, or false when it is not drawn.
bool polygon_positions(Replay& r, uint16_t op, int pi, float* x, float* y) {
    const FgFrameSlot* f = r.frame;
    const FgPrim& p = f->prims.items[pi];
    if (r.movers_only) {
        // Parts flagged as moving already have positions in the buffers and skip the tests below.
        if (r.moving_pos && g_fg.rp.moving[pi]) {
            for (int k = 0; k < 3; ++k) x[k] = g_fg.replay.px[3 * pi + k], y[k] = g_fg.replay.py[3 * pi + k];
            return true;
        }
        // The placements are indexed by primitive and corner, so they must cover the whole list.
        if (!g_fg.fit.verts || g_fg.fit.verts_cap < 3 * f->prims.count) return false;
        int view = 4;
        bool camera = false;
        // Runs backwards so the lowest corner with a view decides: views 2, -1 and 1 give 2. With
        // no view at all the polygon falls under bit 4.
        for (int k = 2; k >= 0; --k) {
            const FgVertexPlacement& v = g_fg.fit.verts[3 * pi + k];
            if (v.view >= 0) view = v.view;
            camera = camera || v.state == k_fg_vert_camera;
        }
        const unsigned bit = 1u << view;
        // Polygons met before their view's first camera polygon are left out, and so is the
        // polygon that opens the view.
        if (!(r.views_begun & bit)) {
            if (camera) r.views_begun |= bit;
            return false;
        }
        if (op != RT_OP_DRAW_TEXTURED_TRIANGLE && op != RT_OP_PROJECTED_TRIANGLE) return false;
        // What is left must move differently from the camera and, by the test after it, be small
        // on screen; larger shapes are not redrawn.
        if (!fg_prim_moves_alone(&f->prims, pi)) return false;
        const float w = std::fmax(std::fmax(p.x[0], p.x[1]), p.x[2]) - std::fmin(std::fmin(p.x[0], p.x[1]), p.x[2]);
        const float h = std::fmax(std::fmax(p.y[0], p.y[1]), p.y[2]) - std::fmin(std::fmin(p.y[0], p.y[1]), p.y[2]);
        if (w > float(k_game_mover_max_w) || h > float(k_game_mover_max_h)) return false;
        return mover_positions(f, pi, r.t, x, y);
    }
    // Without placements the captured corners are used, so the polygon is drawn unmoved.
    if (!r.have_pos) {
        for (int k = 0; k < 3; ++k) x[k] = p.x[k], y[k] = p.y[k];
        return true;
    }
    for (int k = 0; k < 3; ++k) {
        x[k] = g_fg.replay.px[3 * pi + k];
        y[k] = g_fg.replay.py[3 * pi + k];
        // NaN marks a corner without a place, and one such corner leaves the whole polygon out.
        if (std::isnan(x[k])) return false;
    }
    return true;
}

void draw_polygon(Replay& r, const RtRecordHeader* h, const uint8_t* payload, int pi) {
    float x[3], y[3];
    if (!polygon_positions(r, h->opcode, pi, x, y)) {
        clear_tri_flags();
        return;
    }
    // The payload is copied so every field but the positions passes through.
    uint8_t buf[512];
    // A longer payload is cut to the buffer, and the copied header gets the shorter length so both
    // agree.
    const uint32_t n = h->payload < sizeof buf ? h->payload : uint32_t(sizeof buf);
    std::memcpy(buf, payload, n);
    RtRecordHeader hh = *h;
    hh.payload = n;
    double ax[3], ay[3];
    // The buffers are relative to the display's corner, while the records use surface coordinates.
    for (int k = 0; k < 3; ++k) ax[k] = double(x[k]) + r.dx, ay[k] = double(y[k]) + r.dy;
    if (h->opcode == RT_OP_PROJECTED_TRIANGLE) {
        for (int k = 0; k < 3; ++k) {
            // Vertices are 64 bytes apart and begin with x, y and w as doubles, so the third needs
            // 152 bytes. A shorter payload ends the loop.
            if (uint32_t(64 * k + 24) > n) break;
            double w;
            std::memcpy(&w, buf + 64 * k + 16, 8);
            // The capture divided by w; the same w scales the new position back.
            const double sx = w != 0.0 ? ax[k] * w : ax[k], sy = w != 0.0 ? ay[k] * w : ay[k];
            std::memcpy(buf + 64 * k, &sx, 8);
            std::memcpy(buf + 64 * k + 8, &sy, 8);
        }
    } else {
        // The record holds whole pixels, so a corner between pixels, or a triangle with depth,
        // also gets a precise position.
        bool fractional = g_gl_triangle.z_valid != 0;
        int32_t ix[3], iy[3];
        for (int k = 0; k < 3; ++k) {
            // Floor after adding a half rounds halves upwards on both sides of zero: 2.5 gives 3
            // and -2.5 gives -2.
            ix[k] = int32_t(std::floor(ax[k] + 0.5));
            iy[k] = int32_t(std::floor(ay[k] + 0.5));
            fractional = fractional || ax[k] != std::floor(ax[k]) || ay[k] != std::floor(ay[k]);
        }
        if (fractional) {
            int32_t fx[3], fy[3];
            for (int k = 0; k < 3; ++k) {
                // Fixed point with 16 fraction bits: 10.25 becomes 671744.
                fx[k] = int32_t(std::llround(ax[k] * 65536.0));
                fy[k] = int32_t(std::llround(ay[k] * 65536.0));
            }
            // Has to come before the triangle is applied, since it describes the next one. Precise
            // positions in the captured stream are skipped by replay_record because they belong to
            // the unmoved corners.
            GL_BACKEND.set_precise_triangle(1, fx[0], fy[0], fx[1], fy[1], fx[2], fy[2]);
        }
        for (int k = 0; k < 3; ++k) {
            put(buf, n, vertex_word(h->opcode, k), ix[k]);
            put(buf, n, vertex_word(h->opcode, k) + 1, iy[k]);
        }
    }
    rth_apply(GL_BACKEND, &hh, buf);
    clear_tri_flags();
    r.drawn = true;
}

bool visible(const Replay& r) {
    if (r.movers_only) return false;
    const int32_t* d = r.frame->display;
    // The drawing area includes its last pixel while the display's end is exclusive. For a display
    // from 0 to 320, an area starting at 320 is outside and one ending at 0 still touches.
    return g_gl_draw.area_x2 >= d[0] && g_gl_draw.area_x1 < d[0] + d[2] && g_gl_draw.area_y2 >= d[1] &&
           g_gl_draw.area_y1 < d[1] + d[3];
}

bool rect_overlaps_display(const Replay& r, const uint8_t* p, uint32_t n) {
    const int32_t* d = r.frame->display;
    const int x = word(p, n, 0), y = word(p, n, 1), w = word(p, n, 2), h = word(p, n, 3);
    // Both rectangles exclude their far edge, so merely touching does not count as overlap.
    return x < d[0] + d[2] && x + w > d[0] && y < d[1] + d[3] && y + h > d[1];
}

void replay_record(Replay& r, const FgCapturedHeader* ch, const uint8_t* p, int pi) {
    RtRecordHeader h{};
    h.opcode = ch->opcode;
    h.tag = ch->tag;
    h.payload = ch->payload;
    const uint32_t n = ch->payload;
    // The tag packs three fields: bit 0, bit 1, and bits 2 and 3. A tag of 13 gives prim 1, tagged
    // 0 and backdrop 3.
    g_rt_exec.prim = ch->tag & 1;
    g_rt_exec.tagged = (ch->tag >> 1) & 1;
    g_rt_exec.backdrop = (ch->tag >> 2) & 3;
    const bool full = !r.movers_only;
    switch (h.opcode) {
        case RT_OP_SET_PRECISE_TRIANGLE: return;
        case RT_OP_SET_SEMI_TRANSPARENCY:
        case RT_OP_SET_MASK_BITS:
        case RT_OP_SET_TEXTURE_WINDOW:
        case RT_OP_SET_COLOR_MODULATION:
        case RT_OP_SET_PERSPECTIVE_TRIANGLE:
        case RT_OP_SET_DEPTH_TRIANGLE:
        case RT_OP_SET_DRAW_AREA:
        case RT_OP_SET_DRAW_OFFSET:
        // State changes are applied in a movers-only replay as well, so the few polygons it draws
        // meet the state they were recorded with.
        case RT_OP_WIDE_SET_VIEW: rth_apply(GL_BACKEND, &h, p); return;
        case RT_OP_SET_DITHER: g_gl_draw.dither = word(p, n, 0) != 0; return;
        case RT_OP_COMPOSITE_MODE:
            g_rt_exec.flat_backdrop = word(p, n, 0);
            g_rt_exec.viewport_w = word(p, n, 1);
            g_rt_exec.full_composite = word(p, n, 2);
            return;
        case RT_OP_FILL_RECT:
            // Fills that come before the first draw are skipped, as are those that miss the
            // display.
            if (full && r.drawn && rect_overlaps_display(r, p, n)) rth_apply(GL_BACKEND, &h, p);
            return;
        case RT_OP_WIDE_SET_TARGET: {
            // Queued triangles belong to the current target, so both batches go out before it
            // changes.
            flush_flat_batch_impl();
            flush_tex_batch_impl();
            const int base = word(p, n, 0);
            // Drawing aimed at this frame's own buffer is sent to the caller's surface; another
            // base gets no wide target.
            g_wide_cur = base == r.frame->display[0] ? r.wide_fbo : 0;
            g_wide_cur_base = base;
            return;
        }
        case RT_OP_WIDE_DISABLE_TARGET:
            flush_flat_batch_impl();
            flush_tex_batch_impl();
            g_wide_cur = 0;
            return;
        case RT_OP_WIDE_CLEAR:
        case RT_OP_WIDE_CLEAR_MARGINS:
            // Without the base test, a clear meant for another buffer would reach this frame's
            // picture.
            if (full && r.wide_fbo && g_wide_cur_base == r.frame->display[0]) rth_apply(GL_BACKEND, &h, p);
            return;
        default: break;
    }
    if (polygon(h.opcode)) {
        // A polygon command with no primitive behind it is dropped, but still uses up its triangle
        // flags.
        if (pi < 0 || uint32_t(pi) >= r.frame->prims.count) {
            clear_tri_flags();
            return;
        }
        draw_polygon(r, &h, p, pi);
        return;
    }
    if (unchanged_draw(h.opcode) && visible(r)) {
        rth_apply(GL_BACKEND, &h, p);
        r.drawn = true;
    }
}

}  // namespace

// Counts primitives, not vertices: 3000 grows the capacity from 1024 to 4096, or 12288 floats per
// buffer. The capacity is raised after both buffers have grown, so a failure halfway leaves a
// value that holds for both.
int fg_pos_reserve(uint32_t n) {
    if (n <= g_fg.replay.pos_cap && g_fg.replay.px && g_fg.replay.py) return 1;
    uint32_t cap = g_fg.replay.pos_cap ? g_fg.replay.pos_cap : 1024;
    while (cap < n) cap *= 2;
    float* x = static_cast<float*>(std::realloc(g_fg.replay.px, size_t(cap) * 3 * sizeof(float)));
    if (!x) return 0;
    g_fg.replay.px = x;
    float* y = static_cast<float*>(std::realloc(g_fg.replay.py, size_t(cap) * 3 * sizeof(float)));
    if (!y) return 0;
    g_fg.replay.py = y;
    g_fg.replay.pos_cap = cap;
    return 1;
}

// Tells whether a primitive moves by itself and not just with the camera. The view's motion at t 0
// says where a still point would have been in the other frame; if a corner's old position misses
// that by more than the limit, the answer is 1. All three corners must be object vertices with a
// view.
int fg_prim_moves_alone(const FgPrimList* prims, int i) {
    if (!prims || i < 0 || uint32_t(i) >= prims->count || !g_fg.fit.verts || g_fg.fit.verts_cap < 3 * uint32_t(i) + 3)
        return 0;
    const FgPrim& p = prims->items[i];
    float m[3][9], v[3][3];
    for (int k = 0; k < 3; ++k) {
        const FgVertexPlacement& pl = g_fg.fit.verts[3 * i + k];
        if (pl.state != k_fg_vert_object || pl.view < 0) return 0;
        if (!fg_view_affine(&g_fg.fit.result, pl.view, 0.0f, m[k], v[k])) return 0;
    }
    for (int k = 0; k < 3; ++k) {
        const FgVertexPlacement& pl = g_fg.fit.verts[3 * i + k];
        const float* P = &p.view_pos[3 * k];
        float len2 = 0.0f;
        for (int r = 0; r < 3; ++r) {
            const float d = m[k][3 * r] * P[0] + m[k][3 * r + 1] * P[1] + m[k][3 * r + 2] * P[2] + v[k][r] - pl.old_pos[r];
            len2 += d * d;
        }
        // The tolerance grows with depth, by 4 percent: at depth 99 a miss of up to 4 units still
        // counts as camera motion.
        const float lim = 0.04f * (std::fabs(P[2]) + 1.0f);
        if (std::sqrt(len2) > lim) return 1;
    }
    return 0;
}

// The indices are the layout of a captured frame's state array, so the code that fills it must
// keep the same order.
void fg_state_apply(const int32_t* s, GLuint wide_surface) {
    g_gl_draw.semi_enabled = s[0];
    g_gl_draw.semi_mode = s[1];
    g_gl_draw.mask_set = s[2];
    g_gl_draw.mask_check = s[3];
    g_gl_draw.tex_window_mask_x = s[4];
    g_gl_draw.tex_window_mask_y = s[5];
    g_gl_draw.tex_window_offset_x = s[6];
    g_gl_draw.tex_window_offset_y = s[7];
    g_gl_prim.modulate_r = s[8];
    g_gl_prim.modulate_g = s[9];
    g_gl_prim.modulate_b = s[10];
    g_gl_prim.modulate_raw = s[11];
    g_gl_draw.area_x1 = s[12];
    g_gl_draw.area_y1 = s[13];
    g_gl_draw.area_x2 = s[14];
    g_gl_draw.area_y2 = s[15];
    g_gl_prim.offset_x = s[16];
    g_gl_prim.offset_y = s[17];
    g_wide_cur = wide_surface;  // s[18] is the caller's to decide
    g_wide_cur_base = s[19];
    view_enabled = s[20];
    view_shift = s[21];
    view_pad_left = s[22];
    view_pad_right = s[23];
    g_rt_exec.flat_backdrop = s[24];
    g_rt_exec.viewport_w = s[25];
    g_rt_exec.full_composite = s[26];
    clear_tri_flags();
}

void fg_replay(const FgFrameSlot* other, const FgFrameSlot* frame, double t, GLuint wide_fbo) {
    // Reset before the null check, so margins and the placed flag from an earlier replay do not
    // linger.
    std::memset(g_fg.replay.margin, 0, sizeof g_fg.replay.margin);
    g_fg.replay.placed = 0;
    if (!frame) return;
    Replay r{};
    r.frame = frame;
    r.movers_only = g_fg.replay.movers_only != 0;
    r.t = t;
    r.wide_fbo = wide_fbo;
    r.dx = frame->display[0];
    r.dy = frame->display[1];
    const uint32_t np = frame->prims.count;
    if (!r.movers_only) {
        // Failing this, the frame is still replayed, with its captured corners.
        if (g_fg.fit.verts && g_fg.fit.verts_cap >= 3 * np && fg_pos_reserve(np)) {
            fg_cam_place(&frame->prims, &g_fg.fit.result, g_fg.fit.verts, float(t), g_fg.replay.px, g_fg.replay.py, g_fg.replay.margin);
            // Works on the positions just placed, so it must follow fg_cam_place. It receives the
            // share towards the other frame: t 0.25 passes 0.75.
            if (other) fg_hud_lerp(&frame->prims, &other->prims, float(1.0 - t), g_fg.replay.px, g_fg.replay.py, k_hud_limit);
            r.have_pos = true;
        }
    } else if (other && g_fg.rp.moving && g_fg.rp.moving_n == np && fg_pos_reserve(np)) {
        // No camera placement runs in this mode, so the buffers are loaded with the captured
        // corners before they are blended.
        for (uint32_t i = 0; i < np; ++i)
            for (int k = 0; k < 3; ++k) {
                g_fg.replay.px[3 * i + k] = frame->prims.items[i].x[k];
                g_fg.replay.py[3 * i + k] = frame->prims.items[i].y[k];
            }
        fg_hud_lerp(&frame->prims, &other->prims, float(1.0 - t), g_fg.replay.px, g_fg.replay.py, k_hud_limit);
        r.moving_pos = true;
    }
    g_fg.replay.placed = r.have_pos || r.moving_pos ? 1 : 0;
    const int32_t* st = frame->state;
    // The wide surface is bound at the start if the frame began with a wide target whose base is
    // its own buffer.
    fg_state_apply(st, st[18] && st[19] == frame->display[0] ? wide_fbo : 0);
    for (uint32_t c = 0; c < frame->cmd_count; ++c) {
        const uint8_t* at = frame->cmds + frame->cmd_offsets[c];
        FgCapturedHeader ch;
        // Commands are packed as bytes, so the header is copied out instead of read in place.
        std::memcpy(&ch, at, sizeof ch);
        // Ties a command to its primitive; -1 stands for none, and replay_record then drops the
        // command if it is a polygon.
        const int pi = frame->remap && c < uint32_t(frame->remap_cap) ? frame->remap[c] : -1;
        replay_record(r, &ch, at + sizeof ch, pi);
    }
    g_rt_exec.prim = 0;
    // Draws still queued are sent out now, so the picture is complete before it is compared or
    // composed.
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    hiw_flush_queue();
}

// True when a corner lies a thousandth of a pixel or more from where it was captured. A replay
// that placed nothing gives false.
bool fg_replay_moved(const FgFrameSlot* frame) {
    if (!frame || !g_fg.replay.placed || !g_fg.replay.px || !g_fg.replay.py) return false;
    for (uint32_t i = 0; i < frame->prims.count && i < g_fg.replay.pos_cap; ++i)
        for (int k = 0; k < 3; ++k) {
            const float x = g_fg.replay.px[3 * i + k], y = g_fg.replay.py[3 * i + k];
            // A primitive left out (NaN) changes the picture too.
            if (!(std::fabs(x - frame->prims.items[i].x[k]) < 1e-3f) || !(std::fabs(y - frame->prims.items[i].y[k]) < 1e-3f))
                return true;
        }
    return false;
}

void fg_compose(const FgFrameSlot* frame, GLuint wide_fbo, GLuint wide_tex, int linear, int force_4_3) {
    if (!frame) return;
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    const bool wide = frame->wide_present && wide_tex;
    int vw, vh;
    if (wide || !force_4_3) {
        // The picture takes the largest size of the chosen shape that fits. At 16:9, a 2560 by
        // 1080 window would need a height of 1440, so the width drops to 1920 with 320 pixels on
        // either side.
        const int num = g_aspect_num > 0 ? g_aspect_num : 4, den = g_aspect_den > 0 ? g_aspect_den : 3;
        vw = W;
        vh = W * den / num;
        if (vh > H) {
            vh = H;
            vw = H * num / den;
        }
    } else {
        vw = W;
        vh = W * 3 / 4;
        if (vh > H) {
            vh = H;
            vw = H * 4 / 3;
        }
    }
    const int vx = (W - vw) / 2, vy = (H - vh) / 2;
    // Done before the window is bound, so framebuffer, scissor and viewport are set after whatever
    // the blit leaves behind.
    if (wide && !g_fg.replay.reprojected_now) wide_blit_center(wide_fbo, frame->display[0]);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_glDisable(GL_SCISSOR_TEST);
    g_glViewport(0, 0, W, H);
    // When the picture covers the whole window there are no bars to paint black.
    if (vw != W || vh != H) {
        g_glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        g_glClear(GL_COLOR_BUFFER_BIT);
    }
    if (!wide) present_bezel(W, H, vx, vy, vw, vh);
    const float y = float(frame->display[1]), h = float(frame->display[3]);
    if (wide) {
        present_target_quad(wide_tex, float(g_gl_present_surfaces.wide_w), 512.0f, 0.0f, y,
                            float(g_gl_present_surfaces.wide_w), h, linear, vx, vy, vw, vh, 1, 1, g_gl_scale.output);
    } else {
        float ext_w = 1024.0f, ext_h = 512.0f;
        // A surface allocated above the current scale holds the picture in its corner.
        if (g_gl_scale.target > 0 && g_gl_scale.target < g_gl_scale.target_allocated) {
            // Enlarging the extent makes the same coordinates cover a smaller part of the texture:
            // a scale of 2 in a surface allocated for 4 gives 2048 by 1024.
            ext_w = ext_w * float(g_gl_scale.target_allocated) / float(g_gl_scale.target);
            ext_h = ext_h * float(g_gl_scale.target_allocated) / float(g_gl_scale.target);
        }
        present_target_quad(g_gl_surfaces.target_tex, ext_w, ext_h, float(frame->display[0]), y,
                            float(frame->display[2]), h, linear, vx, vy, vw, vh, 1, 1, g_gl_scale.output);
    }
    // Comes last because it works on the finished picture in the window, bounded by the same
    // rectangle.
    if (postfx_any_on()) postfx_present(0, 0, vx, vy, vw, vh);
}

// Clearing the struct also zeroes the pointers and the capacity, so the next fg_pos_reserve starts
// afresh.
void fg_replay_power_on_reset(void) {
    std::free(g_fg.replay.px);
    std::free(g_fg.replay.py);
    g_fg.replay = {};
}
