// Presentation surfaces: allocation with clean failure, high-resolution
// window tiles, the wide 4:3 centre copy and render-pass blits.
#include "render/gl/draw/gl_surfaces.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_replay.h"
#include "render/gl/draw/gl_stencil.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_state.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_tags.h"

// Builds the off-screen colour and depth-stencil targets used for presentation and moves pixels
// between them with framebuffer blits. The surface allocators and the tile allocator all go
// through make_target, which yields a complete framebuffer or leaves nothing behind. hiw_ensure
// finds a window tile for a column range or has hiw_alloc_tile build one, seeded from the main
// target and the existing tiles; wide_blit_center then copies the 4:3 middle out of it. Tile list,
// wide slots, stale rectangles and budget are shared through g_gl_present_surfaces, and hiw_ensure
// flushes queued window work before it looks at the tiles.
GlPresentSurfaces g_gl_present_surfaces = {};

namespace {
// Set by the first tile whose GL objects cannot be made, so that repeated attempts do not repeat
// the message; gl_surfaces_power_on_reset clears it.
int s_hiw_alloc_failed_logged = 0;

// Discards errors left by earlier GL calls. The count is bounded because glGetError may go on
// reporting an error, for instance once the context is lost, and an open loop would then hang.
void drain_errors() {
    for (int i = 0; i < 64 && g_glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Zero names are skipped and deleted ones are zeroed, so this works on a half-built target and may
// be called twice. The framebuffer goes first, which releases its attachments before they are
// deleted.
void delete_objects(GLuint* tex, GLuint* rb, GLuint* fbo) {
    if (*fbo) g_glDeleteFramebuffers(1, fbo);
    if (*tex) g_glDeleteTextures(1, tex);
    if (*rb) g_glDeleteRenderbuffers(1, rb);
    *fbo = *tex = *rb = 0;
}

// Colour texture, depth-stencil renderbuffer and a complete framebuffer of
// w x h; false (and nothing left behind) on a GL error or an incomplete
// framebuffer, which is reported.
bool make_target(int w, int h, GLuint* tex, GLuint* rb, GLuint* fbo) {
    *tex = *rb = *fbo = 0;
    // Without this, an error from an unrelated earlier call would be read below as a failed
    // allocation.
    drain_errors();
    *tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    g_glGenRenderbuffers(1, rb);
    g_glBindRenderbuffer(GL_RENDERBUFFER, *rb);
    g_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    g_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // One check covers both the texture and the renderbuffer storage, where running out of memory
    // shows up. The framebuffer name is still 0 here, so the cleanup passes over it.
    if (g_glGetError() != GL_NO_ERROR) {
        delete_objects(tex, rb, fbo);
        return false;
    }
    g_glGenFramebuffers(1, fbo);
    g_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    g_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *tex, 0);
    g_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, *rb);
    g_gl_present_surfaces.last_fbo_status = g_glCheckFramebufferStatus(GL_FRAMEBUFFER);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (g_gl_present_surfaces.last_fbo_status != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("kelvane: GL FBO incomplete (0x%X)\n", unsigned(g_gl_present_surfaces.last_fbo_status));
        std::fflush(stdout);
        delete_objects(tex, rb, fbo);
        return false;
    }
    return true;
}

// Clears the target; colour too when asked. The default clear depth is 1.0
// and nothing in the renderer changes it.
bool clear_target(GLuint fbo, int w, int h, bool colour) {
    // The scissor test and the stencil write mask both limit glClear, so they are opened up first;
    // otherwise parts of the target or some stencil bits would keep undefined contents.
    g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g_glDisable(GL_SCISSOR_TEST);
    g_glViewport(0, 0, w, h);
    g_glStencilMask(0xFF);
    g_glClearStencil(0);
    GLbitfield bits = GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    if (colour) {
        g_glClearColor(0, 0, 0, 0);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    g_glClear(bits);
    gl_state_settle();
    return g_glGetError() == GL_NO_ERROR;
}

// Copies between two framebuffers, scaling when the rectangles differ in size. The scissor would
// clip the destination, so it is switched off, and GL accepts only nearest filtering once the mask
// includes stencil. Framebuffer 0 is bound on return, so callers must bind their own target again.
void blit(GLuint src, GLuint dst, int sx0, int sy0, int sx1, int sy1, int dx0, int dy0, int dx1, int dy1,
          GLbitfield mask) {
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
    g_glDisable(GL_SCISSOR_TEST);
    g_glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, GL_NEAREST);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Size of a tile of `cols` VRAM columns at scale g: 512 rows times 8 bytes, 4 for RGBA8 and 4 for
// depth-stencil, give the 4096. 64 columns at scale 4 take 64 * 4096 * 16 bytes, or 4 MiB. The
// 64-bit casts keep the product from overflowing.
uint64_t tile_bytes(int cols, int g) { return uint64_t(cols) * 4096u * uint64_t(g) * uint64_t(g); }

// Blits the overlapping columns of every tile over the columns x0..x1 of a
// target whose column x0 sits at dst_x (output scale).
void overlay_tiles(GLuint dst, int x0, int x1, int dst_x, GLbitfield mask) {
    const int s = g_gl_scale.output;
    for (int i = 0; i < g_gl_present_surfaces.hiw_count; ++i) {
        const HiwTile& t = g_gl_present_surfaces.hiw_tiles[i];
        // Overlap in VRAM columns, half open. For a tile at 256..512, a range of 300..600 and
        // scale 2, columns 300..512 are copied from tile pixels 88..424 to dst_x + 0..424.
        const int o0 = std::max(x0, int(t.x0)), o1 = std::min(x1, int(t.x1));
        if (o0 >= o1) continue;
        blit(t.fbo, dst, (o0 - t.x0) * s, 0, (o1 - t.x0) * s, 512 * s, dst_x + (o0 - x0) * s, 0,
             dst_x + (o1 - x0) * s, 512 * s, mask);
    }
}

bool netplay_viewport_active() { return rth_ws_viewport_width() > 0; }
}  // namespace

int hr_alloc_surface(int scale, GLuint* tex, GLuint* rb, GLuint* fbo) {
    if (!tex || !rb || !fbo) return 0;
    if (scale < 1 || !make_target(1024 * scale, 512 * scale, tex, rb, fbo)) return 0;
    // Only stencil and depth are cleared here; wide_alloc_surface clears the colour as well.
    if (!clear_target(*fbo, 1024 * scale, 512 * scale, false)) {
        delete_objects(tex, rb, fbo);
        return 0;
    }
    return 1;
}

int wide_alloc_surface(int scale, GLuint* tex, GLuint* rb, GLuint* fbo) {
    if (!tex || !rb || !fbo) return 0;
    *tex = *rb = *fbo = 0;
    if (scale < 1 || g_gl_present_surfaces.wide_w <= 0) return 0;
    // Counts attempts that pass the checks above, including those that then fail to allocate.
    ++g_gl_present_surfaces.wide_fbo_creates;
    const int w = scale * g_gl_present_surfaces.wide_w, h = scale * 512;
    if (!make_target(w, h, tex, rb, fbo)) return 0;
    if (!clear_target(*fbo, w, h, true)) {
        delete_objects(tex, rb, fbo);
        return 0;
    }
    return 1;
}

// Makes a tile for columns x0..x1-1 that takes the place of the tiles whose index bits are set in
// replace_mask. A null answer leaves the tile list as it was, because the old tiles are removed
// only after the new one exists. On success the list is compacted, so HiwTile pointers obtained
// earlier may point at a different tile.
HiwTile* hiw_alloc_tile(int x0, int x1, unsigned replace_mask) {
    if (x0 < 0 || x1 > 1024 || x0 >= x1) return nullptr;
    const int s = g_gl_scale.output, g = std::max(s, 1);
    // The budget is compared with the new tile plus the tiles that stay; those about to be
    // replaced are not counted, although they live until their pixels have been copied.
    uint64_t need = tile_bytes(x1 - x0, g);
    int kept = 0;
    for (int i = 0; i < g_gl_present_surfaces.hiw_count; ++i) {
        if (replace_mask & (1u << i)) continue;
        need += tile_bytes(g_gl_present_surfaces.hiw_tiles[i].x1 - g_gl_present_surfaces.hiw_tiles[i].x0, g);
        ++kept;
    }
    // At most three tiles may stay, which leaves a free entry for the new one at index n below.
    if (kept > k_hiw_max_tiles - 1) return nullptr;
    if (g_gl_scale.max_dimension >= 1 &&
        ((x1 - x0) * s > g_gl_scale.max_dimension || 512 * s > g_gl_scale.max_dimension))
        return nullptr;
    if (g_gl_present_surfaces.vram_budget && need > g_gl_present_surfaces.vram_budget) return nullptr;

    const int tw = (x1 - x0) * g, th = 512 * g;
    HiwTile t{x0, x1, 0, 0, 0};
    GLuint tex = 0, rb = 0, fbo = 0;
    if (!make_target(tw, th, &tex, &rb, &fbo)) {
        if (!s_hiw_alloc_failed_logged) {
            s_hiw_alloc_failed_logged = 1;
            std::printf("kelvane: GL high-resolution window %dx%d failed to allocate; that display presents at 1x\n",
                        tw, th);
            std::fflush(stdout);
        }
        return nullptr;
    }
    t.tex = tex;
    t.rb = rb;
    t.fbo = fbo;
    // The main target has its own scale, so the blit may stretch: with target scale 1 and output
    // scale 4, one source pixel fills 4 x 4 tile pixels.
    const int hs = std::max(g_gl_scale.target, 1);
    blit(g_gl_surfaces.target_fbo, fbo, x0 * hs, 0, x1 * hs, 512 * hs, 0, 0, tw, th, GL_COLOR_BUFFER_BIT);
    // Existing tiles are laid over the stretched base because they hold the same columns at output
    // scale. This has to come before the loop below, which deletes the replaced ones.
    overlay_tiles(fbo, x0, x1, 0, GL_COLOR_BUFFER_BIT);

    int n = 0;
    // Kept tiles move down over the gaps. n never passes i, so no unread entry is overwritten, and
    // replace_mask bits still refer to the positions before the move.
    for (int i = 0; i < g_gl_present_surfaces.hiw_count; ++i) {
        HiwTile& old = g_gl_present_surfaces.hiw_tiles[i];
        if (replace_mask & (1u << i)) {
            GLuint ot = old.tex, orb = old.rb, of = old.fbo;
            delete_objects(&ot, &orb, &of);
            continue;
        }
        g_gl_present_surfaces.hiw_tiles[n++] = old;
    }
    g_gl_present_surfaces.hiw_tiles[n] = t;
    g_gl_present_surfaces.hiw_count = n + 1;
    ++g_gl_present_surfaces.hiw_grows;
    // The blits above copied colour only, so the mask stencil is derived from the alpha they
    // brought in.
    rebuild_target_stencil_tiled(fbo, tw, th, 0, 0, tw, th);
    const unsigned long long mib = tile_bytes(x1 - x0, g) >> 20;
    std::printf("kelvane: GL high-resolution window x=[%d,%d) at %dx: %dx%d (%llu MiB; %d tile%s)\n", x0, x1, s, tw, th,
                mib, g_gl_present_surfaces.hiw_count, g_gl_present_surfaces.hiw_count == 1 ? "" : "s");
    std::fflush(stdout);
    gl_state_settle();
    return &g_gl_present_surfaces.hiw_tiles[g_gl_present_surfaces.hiw_count - 1];
}

// Tries in turn an existing tile, one merged tile, a merge of the overlapping tiles and a separate
// tile. The range is clamped to the 1024 VRAM columns first, and the queue is flushed even if
// nothing is left of it.
HiwTile* hiw_ensure(int x0, int x1) {
    if (!g_gl_scale.high_res_window || !g_gl_context.pipeline_ready) return nullptr;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, 1024);
    hiw_flush_queue();
    if (x0 >= x1) return nullptr;
    // One tile has to hold the whole range, since the caller reads from a single framebuffer; two
    // adjoining tiles do not count.
    for (int i = 0; i < g_gl_present_surfaces.hiw_count; ++i)
        if (g_gl_present_surfaces.hiw_tiles[i].x0 <= x0 && g_gl_present_surfaces.hiw_tiles[i].x1 >= x1)
            return &g_gl_present_surfaces.hiw_tiles[i];
    // Widens the range to multiples of 64 columns, so that small shifts do not each need a new
    // tile: 70..330 becomes 64..384.
    const int a0 = x0 / k_hiw_align * k_hiw_align;
    const int a1 = std::min((x1 + k_hiw_align - 1) / k_hiw_align * k_hiw_align, 1024);
    int u0 = a0, u1 = a1, o0 = a0, o1 = a1;
    unsigned all = 0, over = 0;
    for (int i = 0; i < g_gl_present_surfaces.hiw_count; ++i) {
        const HiwTile& t = g_gl_present_surfaces.hiw_tiles[i];
        u0 = std::min(u0, int(t.x0));
        u1 = std::max(u1, int(t.x1));
        all |= 1u << i;
        // Half-open test: a tile that only touches the range joins the union of all tiles but not
        // the overlapping set.
        if (t.x0 < a1 && a0 < t.x1) {
            o0 = std::min(o0, int(t.x0));
            o1 = std::max(o1, int(t.x1));
            over |= 1u << i;
        }
    }
    // With tiles 0..256 and 640..896 and a request of 192..384, the tries are 0..896 replacing
    // both, 0..384 replacing the first, then 192..384 beside both. The conditions skip a try that
    // would repeat the one before it.
    HiwTile* r = hiw_alloc_tile(u0, u1, all);
    if (!r && over && over != all) r = hiw_alloc_tile(o0, o1, over);
    if (!r && g_gl_present_surfaces.hiw_count > 0) r = hiw_alloc_tile(a0, a1, 0);
    if (!r && !g_gl_present_surfaces.hiw_refused_logged) {
        g_gl_present_surfaces.hiw_refused_logged = 1;
        std::printf(
            "kelvane: GL high-resolution window [%d,%d) at %dx does not fit beside %d tile%s (GPU limit %d, "
            "%llu MiB budget); that display presents at 1x\n",
            a0, a1, g_gl_scale.output, g_gl_present_surfaces.hiw_count, g_gl_present_surfaces.hiw_count == 1 ? "" : "s",
            g_gl_scale.max_dimension, (unsigned long long)(g_gl_present_surfaces.vram_budget >> 20));
        std::fflush(stdout);
    }
    return r;
}

void hiw_rebuild_stencils(const GlRect& stale) {
    if (!g_gl_scale.high_res_window || !stale.valid) return;
    const int s = std::max(g_gl_scale.output, 1);
    for (int i = 0; i < g_gl_present_surfaces.hiw_count; ++i) {
        const HiwTile& t = g_gl_present_surfaces.hiw_tiles[i];
        // The stale rectangle is inclusive and tiles are half open, hence the + 1. Stale columns
        // 100..199 in a tile at 128..256 at scale 2 give x 0 and width 144 in the tile.
        const int c0 = std::max(int(stale.x1), int(t.x0)), c1 = std::min(int(stale.x2) + 1, int(t.x1));
        if (c0 >= c1) continue;
        rebuild_target_stencil_tiled(t.fbo, (t.x1 - t.x0) * s, 512 * s, (c0 - t.x0) * s, stale.y1 * s, (c1 - c0) * s,
                                     (stale.y2 - stale.y1 + 1) * s);
    }
}

bool wide_centre_from_target(void) {
    return g_gl_present_surfaces.wide_fast && !netplay_viewport_active() && !rth_ws_full_composite() && !view_enabled &&
           g_gl_present_surfaces.wide_w > 0 && 2 * g_gl_present_surfaces.wide_off < g_gl_present_surfaces.wide_w;
}

// Copies the 4:3 part, starting at VRAM column x, between the margins of a wide surface.
// wide_centre_from_target has already ensured that c is positive: a width of 432 with margins of
// 56 leaves 320.
void wide_blit_center(GLuint wide_fbo, int x) {
    if (!wide_fbo || !wide_centre_from_target()) return;
    const int c = g_gl_present_surfaces.wide_w - 2 * g_gl_present_surfaces.wide_off;
    for (int i = 0; i < k_wide_slots; ++i) {
        if (g_gl_present_surfaces.wide_fbo[i] != wide_fbo) continue;
        const int cx0 = std::max(g_gl_present_surfaces.wide_off, 0),
                  cx1 = std::min(g_gl_present_surfaces.wide_w - g_gl_present_surfaces.wide_off,
                                 g_gl_present_surfaces.wide_w);
        // An empty stale rectangle is replaced, not joined; taking the minimum with its leftover
        // zeros would stretch it to column 0. The centre is marked over the full height whether or
        // not stencil is copied below.
        if (g_gl_present_surfaces.stale_x1[i] <= g_gl_present_surfaces.stale_x0[i] ||
            g_gl_present_surfaces.stale_y1[i] <= g_gl_present_surfaces.stale_y0[i]) {
            g_gl_present_surfaces.stale_x0[i] = cx0;
            g_gl_present_surfaces.stale_x1[i] = cx1;
            g_gl_present_surfaces.stale_y0[i] = 0;
            g_gl_present_surfaces.stale_y1[i] = 512;
        } else {
            g_gl_present_surfaces.stale_x0[i] = std::min(g_gl_present_surfaces.stale_x0[i], cx0);
            g_gl_present_surfaces.stale_x1[i] = std::max(g_gl_present_surfaces.stale_x1[i], cx1);
            g_gl_present_surfaces.stale_y0[i] = 0;
            g_gl_present_surfaces.stale_y1[i] = 512;
        }
    }
    const GLbitfield mask = GL_COLOR_BUFFER_BIT | (g_bcls_on && g_gl_scale.high_res_window ? GL_STENCIL_BUFFER_BIT : 0);
    const int s = std::max(g_gl_scale.output, 1);
    if (!g_gl_scale.high_res_window) {
        blit(g_gl_surfaces.target_fbo, wide_fbo, x * s, 0, (x + c) * s, 512 * s, g_gl_present_surfaces.wide_off * s, 0,
             (g_gl_present_surfaces.wide_off + c) * s, 512 * s, mask);
        return;
    }
    HiwTile* t = hiw_ensure(x, x + c);
    // Fallback without a covering tile: the main target is stretched over the centre, then columns
    // that some tile does hold are drawn over it at output scale. Only those tile columns can
    // bring stencil along.
    if (!t) {
        const int hs = std::max(g_gl_scale.target, 1);
        blit(g_gl_surfaces.target_fbo, wide_fbo, x * hs, 0, (x + c) * hs, 512 * hs, g_gl_present_surfaces.wide_off * s,
             0, (g_gl_present_surfaces.wide_off + c) * s, 512 * s, GL_COLOR_BUFFER_BIT);
        overlay_tiles(wide_fbo, x, x + c, g_gl_present_surfaces.wide_off * s, mask);
        return;
    }
    blit(t->fbo, wide_fbo, (x - t->x0) * s, 0, (x + c - t->x0) * s, 512 * s, g_gl_present_surfaces.wide_off * s, 0,
         (g_gl_present_surfaces.wide_off + c) * s, 512 * s, mask);
}

GLuint pass_wide_fbo_for(int x) {
    // Slots without a framebuffer are skipped, since a cleared slot has base 0 and would otherwise
    // match x = 0.
    for (int i = 0; i < k_wide_slots; ++i)
        if (g_gl_present_surfaces.wide_fbo[i] && g_gl_present_surfaces.wide_base[i] == x)
            return g_gl_present_surfaces.wide_fbo[i];
    return 0;
}

// Coordinates are framebuffer pixels and the size is the same on both sides, so nothing is scaled.
// The window queue is flushed even for an empty rectangle.
void pass_blit(GLuint src_fbo, GLuint dst_fbo, int sx, int sy, int dx, int dy, int w, int h, GLbitfield mask) {
    hiw_flush_queue();
    if (w <= 0 || h <= 0) return;
    blit(src_fbo, dst_fbo, sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, mask);
}

// The caller owns both buffers, which must come from the malloc family or be null, and they only
// grow. A failed growth frees that buffer and zeroes its pointer and capacity; the other one stays
// usable. At scale 2, a 320 x 240 pass needs 1228800 bytes of RGBA and 153600 of raw data.
int pass_verify_read(uint8_t** rgba, size_t* rgba_cap, uint16_t** raw, size_t* raw_cap) {
    if (!rgba || !rgba_cap || !raw || !raw_cap || !g_gl_context.pipeline_ready || g_gl_present_surfaces.pass_w <= 0 ||
        g_gl_present_surfaces.pass_h <= 0)
        return 0;
    const size_t s = size_t(std::max(g_gl_scale.target, 1));
    const size_t need_rgba = s * s * size_t(g_gl_present_surfaces.pass_w) * size_t(g_gl_present_surfaces.pass_h) * 4;
    const size_t need_raw = size_t(g_gl_present_surfaces.pass_w) * size_t(g_gl_present_surfaces.pass_h) * 2;
    if (*rgba_cap < need_rgba || !*rgba) {
        void* p = std::realloc(*rgba, need_rgba);
        if (!p) {
            std::free(*rgba);
            *rgba = nullptr;
            *rgba_cap = 0;
            return 0;
        }
        *rgba = static_cast<uint8_t*>(p);
        *rgba_cap = need_rgba;
    }
    if (*raw_cap < need_raw || !*raw) {
        void* p = std::realloc(*raw, need_raw);
        if (!p) {
            std::free(*raw);
            *raw = nullptr;
            *raw_cap = 0;
            return 0;
        }
        *raw = static_cast<uint16_t*>(p);
        *raw_cap = need_raw;
    }
    const int si = int(s);
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_glReadPixels(g_gl_present_surfaces.pass_x * si, g_gl_present_surfaces.pass_y * si,
                   g_gl_present_surfaces.pass_w * si, g_gl_present_surfaces.pass_h * si, GL_RGBA, GL_UNSIGNED_BYTE,
                   *rgba);
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.vram_raw_fbo);
    // Raw rows are two bytes per pixel. Under GL's default alignment of 4, a width of 3 would be
    // padded from 6 to 8 bytes per row and overrun the tightly sized buffer.
    g_glPixelStorei(GL_PACK_ALIGNMENT, 2);
    g_glReadPixels(g_gl_present_surfaces.pass_x, g_gl_present_surfaces.pass_y, g_gl_present_surfaces.pass_w,
                   g_gl_present_surfaces.pass_h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, *raw);
    gl_state_settle();
    return 1;
}

// Names are zeroed without being deleted. Sizes, the budget, the counters and the one-time message
// flags are not touched.
void gl_surfaces_forget(void) {
    for (int i = 0; i < k_wide_slots; ++i) {
        g_gl_present_surfaces.wide_fbo[i] = g_gl_present_surfaces.wide_tex[i] = g_gl_present_surfaces.wide_rb[i] = 0;
        g_gl_present_surfaces.wide_base[i] = g_gl_present_surfaces.wide_as[i] = 0;
        g_gl_present_surfaces.stale_x0[i] = g_gl_present_surfaces.stale_y0[i] = g_gl_present_surfaces.stale_x1[i] =
            g_gl_present_surfaces.stale_y1[i] = 0;
    }
    gl_wide_forget();
    gl_replay_forget();
    g_gl_present_surfaces.hiw_count = 0;
    std::memset(g_gl_present_surfaces.hiw_tiles, 0, sizeof g_gl_present_surfaces.hiw_tiles);
    g_gl_present_surfaces.last_fbo_status = 0;
}

extern "C" void gl_surfaces_power_on_reset(void) {
    // Surfaces belong to the context and outlive a machine reset.
    g_gl_present_surfaces.wide_fbo_creates = 0;
    g_gl_present_surfaces.hiw_grows = 0;
    g_gl_present_surfaces.hiw_refused_logged = 0;
    s_hiw_alloc_failed_logged = 0;
    g_gl_present_surfaces.hiw_last_x0 = g_gl_present_surfaces.hiw_last_x1 = 0;
    // With an empty pass rectangle, pass_verify_read answers 0 until a new one is set.
    g_gl_present_surfaces.pass_x = g_gl_present_surfaces.pass_y = g_gl_present_surfaces.pass_w =
        g_gl_present_surfaces.pass_h = 0;
}
