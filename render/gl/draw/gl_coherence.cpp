// Coherence between the processor copy of VRAM and the GL copy.
#include "render/gl/draw/gl_coherence.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/draw/gl_replay.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_state.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/host/env.h"
#include "runtime/state/netplay.h"

// Keeps two copies of a 1024 by 512 field of 16-bit texels in step by tracking rectangles of what
// changed on either side. Processor writes queue in up_rects until flush_cpu_upload puts them into
// the staging texture, the raw 16-bit texture, the scaled target and, in window mode, the tiles.
// GL draws grow pack_dirty, where the target is ahead of the raw texture, and cpu_dirty, where GL
// is ahead of the processor copy. Reading back therefore goes in a fixed order: batches, uploads,
// pack, then the read from the raw texture. The authority flags stop that read back, and rectangle
// corners are inclusive throughout.
GlCoherenceState g_gl_coherence;

namespace {
// Lives for the process; allocated on the first event.
GlCoherenceEvent* s_coh_ring = nullptr;
// Counts the events logged so far and is not wrapped; the remainder by the ring size gives the
// slot.
uint64_t s_coh_seq = 0;
GlRect s_draw_area = {0, 0, 1023, 511, 1};
// Pixel-unpack buffer of the processor-raster pack, made on first use.
GLuint s_raw_pbo = 0;
// Here "0..." is off; the primitive side reads only exactly "0" as off.
const EnvFlag s_env_cpu_raster{"PSX_HD_CPU_RASTER", ENV_NONZERO, 0};
// Picks in pack_from_cpu between a stream through a pixel buffer and a direct upload from
// processor memory.
const EnvFlag s_env_pbo_upload{"PSX_GL_PBO_UPLOAD", ENV_NONZERO, 0};

// While one of these flags is set the processor copy must not be overwritten from GL:
// mark_prim_dirty then leaves gpu_dirty and cpu_dirty alone, and ensure_cpu drops them without
// reading.
bool authority_set() {
    return g_gl_coherence.cpu_auth_dual || g_gl_coherence.hd_native_authority || g_gl_coherence.depth24_skip_up;
}

// Both rectangles have inclusive corners, so equal edges count as contained.
bool contains(const GlRect& o, int x1, int y1, int x2, int y2) {
    return x1 >= o.x1 && y1 >= o.y1 && x2 <= o.x2 && y2 <= o.y2;
}

// A pointer set through gl_renderer_bind_vram stays in force; the default is fetched while none is
// bound, so anything that dereferences bound_vram calls this first.
void vram_bind_default() {
    if (!g_gl_coherence.bound_vram) g_gl_coherence.bound_vram = gpu_get_vram();
}

// 15-bit colour and mask bit to RGBA8, eight pixels per step.
void convert_rect(const GlRect& r, uint32_t* dst) {
    // Corners are inclusive, hence the added one; 10 to 19 is ten texels.
    const int w = r.x2 - r.x1 + 1;
    for (int y = r.y1; y <= r.y2; ++y) {
        const uint16_t* src = g_gl_coherence.bound_vram + y * 1024 + r.x1;
        int x = 0;
        // The inner loop has a fixed count of eight and the loop after it takes the rest: a width
        // of 19 gives two steps of eight and three single texels.
        for (; x + 8 <= w; x += 8)
            for (int k = 0; k < 8; ++k) {
                const uint32_t p = src[x + k];
                // Each five-bit channel lands in the top of its byte with the low three bits zero,
                // and bit 15 fills the alpha byte. 0x7FFF becomes 0x00F8F8F8 and 0x801F becomes
                // 0xFF0000F8.
                dst[x + k] = ((p & 0x1F) << 3) | (((p >> 5) & 0x1F) << 11) | (((p >> 10) & 0x1F) << 19) |
                             ((p & 0x8000) ? 0xFF000000u : 0u);
            }
        for (; x < w; ++x) {
            const uint32_t p = src[x];
            dst[x] = ((p & 0x1F) << 3) | (((p >> 5) & 0x1F) << 11) | (((p >> 10) & 0x1F) << 19) |
                     ((p & 0x8000) ? 0xFF000000u : 0u);
        }
        // Output rows are packed without a gap, unlike the source rows of 1024, so the upload of
        // this buffer needs an unpack row length of 0.
        dst += w;
    }
}

void blit_quad(int x1, int y1, int x2, int y2) {
    // The far edges get one added because the quad covers up to, not including, its last
    // coordinate. Positions stay in VRAM units, and the shader and viewport do the scaling.
    const float a = float(x1), b = float(y1), c = float(x2 + 1), d = float(y2 + 1);
    const float v[12] = {a, b, c, b, c, d, a, b, c, d, a, d};
    g_glBindBuffer(GL_ARRAY_BUFFER, g_gl_arrays.blit_buffer);
    g_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    g_glDrawArrays(GL_TRIANGLES, 0, 6);
}

// The staging blit's state with program p at divisor s; answers the pass
// uniform. Scissor and stencil stay on for the rectangles.
GLint begin_staging_blit(GLuint p, int s) {
    // Alpha carries the mask bit here, so blending would mix colours by it instead of storing the
    // texel.
    g_glDisable(GL_BLEND);
    g_glUseProgram(p);
    g_glUniform1i(g_glGetUniformLocation(p, "u_src_div"), s);
    g_glUniform1i(g_glGetUniformLocation(p, "u_maskset"), 0);
    g_glActiveTexture(GL_TEXTURE0);
    g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.upload_tex);
    g_glBindVertexArray(g_gl_arrays.blit);
    g_glEnable(GL_SCISSOR_TEST);
    g_glEnable(GL_STENCIL_TEST);
    // Limits writes to stencil bit 0 and keeps the other bits. The mask outlives the blit, which
    // is why both callers set it back to 0xFF.
    g_glStencilMask(1);
    // GL_REPLACE stores the reference value that staging_blit_both sets before each pass.
    g_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    return g_glGetUniformLocation(p, "u_stp_pass");
}

// One rectangle in two passes: texels without bit 15 with stencil 0, then
// those with it with stencil 1.
void staging_blit_both(GLint pass, const GlRect& r) {
    // The stencil reference is fixed for a whole draw, so one pass cannot write 0 for some texels
    // and 1 for others. The pass uniform is 1 for stencil 0 and 2 for stencil 1.
    for (int bit = 0; bit < 2; ++bit) {
        g_glStencilFunc(GL_ALWAYS, bit, 1);
        g_glUniform1i(pass, bit + 1);
        blit_quad(r.x1, r.y1, r.x2, r.y2);
    }
}

// Staging texture into the target; alpha and stencil bit 0 follow bit 15.
void copy_rects_to_target(const GlRect* rects, int n) {
    const int s = g_gl_scale.target;
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
    g_glViewport(0, 0, 1024 * s, 512 * s);
    const GLint pass = begin_staging_blit(g_gl_programs.blit, s);
    g_glUniform2i(g_glGetUniformLocation(g_gl_programs.blit, "u_src_off"), 0, 0);
    for (int i = 0; i < n; ++i) {
        const GlRect& r = rects[i];
        // The scissor counts framebuffer pixels: columns 10 to 19 at scale 4 start at 40 and are
        // 40 wide.
        g_glScissor(r.x1 * s, r.y1 * s, (r.x2 - r.x1 + 1) * s, (r.y2 - r.y1 + 1) * s);
        staging_blit_both(pass, r);
    }
    // glClear and later stencil writes obey this mask too, so leaving it at 1 would keep them from
    // the upper bits.
    g_glStencilMask(0xFF);
    gl_state_settle();
}

// The same copy into every window tile the rectangles reach, at the output
// scale.
void copy_rects_to_tiles(const GlRect* rects, int n) {
    // Keeps the scale at 1 or more, as it is used as a divisor and as a factor for sizes.
    const int s = std::max(g_gl_scale.output, 1);
    const GLuint p = g_gl_programs.blit_output;
    const GLint pass = begin_staging_blit(p, s), src_off = g_glGetUniformLocation(p, "u_src_off");
    const GLint xoff = g_glGetUniformLocation(p, "u_xoff"), xhalf = g_glGetUniformLocation(p, "u_xhalf");
    for (int t = 0; t < g_gl_present_surfaces.hiw_count; ++t) {
        const HiwTile& tile = g_gl_present_surfaces.hiw_tiles[t];
        g_glBindFramebuffer(GL_FRAMEBUFFER, tile.fbo);
        g_glViewport(0, 0, (tile.x1 - tile.x0) * s, 512 * s);
        // Column 0 of a tile's framebuffer is VRAM column x0, so the source offset, in output
        // pixels, and the shift of the vertices both have to follow the tile.
        g_glUniform2i(src_off, s * tile.x0, 0);
        g_glUniform1f(xoff, -float(tile.x0));
        // Half the tile's width takes the place of 512, which is half of the full 1024 columns.
        g_glUniform1f(xhalf, float(tile.x1 - tile.x0) / 2.0f);
        for (int i = 0; i < n; ++i) {
            const GlRect& r = rects[i];
            // Cuts the rectangle to the tile, with c1 exclusive. Columns 300 to 399 against a tile
            // from 320 to 640 give c0 = 320 and c1 = 400; at scale 2 the scissor starts at 0 and
            // is 160 wide.
            const int c0 = std::max(int(r.x1), int(tile.x0)), c1 = std::min(int(r.x2) + 1, int(tile.x1));
            // Besides saving a draw, this keeps a negative width from glScissor, which GL rejects
            // as an error.
            if (c0 >= c1) continue;
            g_glScissor((c0 - tile.x0) * s, r.y1 * s, (c1 - c0) * s, (r.y2 - r.y1 + 1) * s);
            staging_blit_both(pass, r);
        }
    }
    // Uniforms stay with the program between uses, so they go back to the values for the full VRAM
    // width.
    g_glUniform2i(src_off, 0, 0);
    g_glUniform1f(xoff, 0.0f);
    g_glUniform1f(xhalf, 512.0f);
    g_glStencilMask(0xFF);
    gl_state_settle();
}

// The software rasteriser owns the pixels in HD texture mode with processor
// raster: the region goes from the processor copy straight into the raw texture.
void pack_from_cpu(const GlRect& r) {
    const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
    const uint16_t* src = g_gl_coherence.bound_vram + r.y1 * 1024 + r.x1;
    g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.vram_raw_tex);
    g_glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    // Makes GL step a whole VRAM row between lines although it takes w texels from each.
    g_glPixelStorei(GL_UNPACK_ROW_LENGTH, 1024);
    if (s_env_pbo_upload.get()) {
        if (!s_raw_pbo) g_glGenBuffers(1, &s_raw_pbo);
        g_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, s_raw_pbo);
        // The last row counts w texels and not 1024: w = 16 and h = 2 need 2048 + 32 = 2080 bytes.
        // Whole rows would read past the end of VRAM when the region touches the bottom row and
        // starts right of column 0.
        g_glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(h - 1) * 2048 + GLsizeiptr(w) * 2, src, GL_STREAM_DRAW);
        // With an unpack buffer bound the last argument is an offset into it, so null means its
        // start.
        g_glTexSubImage2D(GL_TEXTURE_2D, 0, r.x1, r.y1, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr);
        // If it stayed bound, later uploads from processor memory would have their pointers taken
        // as buffer offsets.
        g_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    } else {
        g_glTexSubImage2D(GL_TEXTURE_2D, 0, r.x1, r.y1, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, src);
    }
    g_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g_glBindTexture(GL_TEXTURE_2D, 0);
}

void read_raw(int x, int y, int w, int h, uint16_t* out, int row_length) {
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.vram_raw_fbo);
    // Texels are two bytes. At the default of 4 a packed row of three texels would be padded from
    // 6 to 8 bytes and the output would shift.
    g_glPixelStorei(GL_PACK_ALIGNMENT, 2);
    // Zero packs rows at width w; 1024 lets the output point straight into a full VRAM image.
    g_glPixelStorei(GL_PACK_ROW_LENGTH, row_length);
    g_glReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, out);
    g_glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
}  // namespace

// Makes the ring on first use. If that allocation fails the event is dropped without being
// counted, and the next event tries again.
void gl_coh_log(uint8_t kind, int x1, int y1, int x2, int y2) {
    if (!s_coh_ring) {
        s_coh_ring = static_cast<GlCoherenceEvent*>(std::calloc(k_gl_coh_ring_entries, sizeof(GlCoherenceEvent)));
        if (!s_coh_ring) return;
    }
    GlCoherenceEvent& e = s_coh_ring[s_coh_seq % k_gl_coh_ring_entries];
    e = {};
    e.frame = uint32_t(frame_count_shared());
    e.kind = kind;
    e.x1 = uint16_t(x1);
    e.y1 = uint16_t(y1);
    e.x2 = uint16_t(x2);
    e.y2 = uint16_t(y2);
    ++s_coh_seq;
}

extern "C" uint64_t gl_renderer_coh_total(void) {
    gl_rth_acquire("coh_total");
    return s_coh_seq;
}

// The index is the event's running number, not a slot. Answers 0 for a null output, for an index
// that gl_ring_holds refuses, and before a ring exists.
extern "C" int gl_renderer_coh_get(uint64_t index, GlCoherenceEvent* out) {
    gl_rth_acquire("coh_get");
    if (!out || !gl_ring_holds(index, s_coh_seq, k_gl_coh_ring_entries) || !s_coh_ring) return 0;
    *out = s_coh_ring[index % k_gl_coh_ring_entries];
    return 1;
}

// Clips to VRAM, then grows the rectangle to the box around both, which may take in texels nobody
// marked: 0,0 to 9,9 plus 100,100 to 109,109 becomes 0,0 to 109,109. An empty input changes
// nothing.
void rect_add(GlRect* r, int x1, int y1, int x2, int y2) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, 1023);
    y2 = std::min(y2, 511);
    if (x1 > x2 || y1 > y2) return;
    // An unset rectangle is replaced and not merged, as its zero corners would pull the box to the
    // origin.
    if (!r->valid) {
        *r = {x1, y1, x2, y2, 1};
        return;
    }
    r->x1 = std::min(r->x1, x1);
    r->y1 = std::min(r->y1, y1);
    r->x2 = std::max(r->x2, x2);
    r->y2 = std::max(r->y2, y2);
}

// Queues a region the processor wrote. Merges here must not cover extra texels, since uploading
// those would put the processor's older content over what GL drew. Just the upper bounds are
// clipped, so callers pass coordinates that are not negative.
void up_add(int x1, int y1, int x2, int y2) {
    x2 = std::min(x2, 1023);
    y2 = std::min(y2, 511);
    if (x1 > x2 || y1 > y2) return;
    for (int i = 0; i < g_gl_coherence.up_nrects; ++i) {
        GlRect& e = g_gl_coherence.up_rects[i];
        if (contains(e, x1, y1, x2, y2)) return;
        // The new region covers the queued one, which can be replaced without losing anything.
        if (x1 <= e.x1 && y1 <= e.y1 && x2 >= e.x2 && y2 >= e.y2) {
            e = {x1, y1, x2, y2, 1};
            return;
        }
        // With the same rows, overlapping or touching columns join exactly: 0 to 63 and 64 to 127
        // pass as 64 <= 64 and 128 >= 0, and become 0 to 127.
        if (y1 == e.y1 && y2 == e.y2 && x1 <= e.x2 + 1 && x2 + 1 >= e.x1) {
            e.x1 = std::min(e.x1, x1);
            e.x2 = std::max(e.x2, x2);
            return;
        }
        if (x1 == e.x1 && x2 == e.x2 && y1 <= e.y2 + 1 && y2 + 1 >= e.y1) {
            e.y1 = std::min(e.y1, y1);
            e.y2 = std::max(e.y2, y2);
            return;
        }
    }
    // A full list is uploaded at once, which empties it, and the new region then takes slot 0.
    // Without a ready pipeline it collapses into one box, extra texels included, as there are no
    // GL pixels yet to overwrite.
    if (g_gl_coherence.up_nrects == k_gl_max_up_rects) {
        if (g_gl_context.pipeline_ready) {
            flush_cpu_upload();
        } else {
            GlRect b = {x1, y1, x2, y2, 1};
            for (int i = 0; i < g_gl_coherence.up_nrects; ++i)
                rect_add(&b, g_gl_coherence.up_rects[i].x1, g_gl_coherence.up_rects[i].y1,
                         g_gl_coherence.up_rects[i].x2, g_gl_coherence.up_rects[i].y2);
            g_gl_coherence.up_rects[0] = b;
            g_gl_coherence.up_nrects = 1;
            return;
        }
    }
    g_gl_coherence.up_rects[g_gl_coherence.up_nrects++] = {x1, y1, x2, y2, 1};
}

// Splits a transfer that wraps at the edges of VRAM into up to four regions. At 1000,500 with size
// 100 by 20, wa = 24, wb = 76, ha = 12 and hb = 8, so parts go to columns 1000 to 1023 and 0 to
// 75, on rows 500 to 511 and 0 to 7.
void up_add_transfer(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    x &= 1023;
    y &= 511;
    w = std::min(w, 1024);
    h = std::min(h, 512);
    const int wa = std::min(w, 1024 - x), wb = w - wa;
    const int ha = std::min(h, 512 - y), hb = h - ha;
    up_add(x, y, x + wa - 1, y + ha - 1);
    if (wb > 0) up_add(0, y, wb - 1, y + ha - 1);
    if (hb > 0) up_add(x, 0, x + wa - 1, hb - 1);
    if (wb > 0 && hb > 0) up_add(0, 0, wb - 1, hb - 1);
}

// Sends the queued regions to GL. While the pipeline is not ready the queue is kept for a later
// call.
void flush_cpu_upload(void) {
    if (!g_gl_coherence.up_nrects || !g_gl_context.pipeline_ready) return;
    const bool diag = gl_upload_diag_on();
    if (diag) {
        ++g_rt_up_diag.flushes;
        g_rt_up_diag.rects += uint64_t(g_gl_coherence.up_nrects);
    }
    vram_bind_default();
    // Queued draws reach the window tiles before the upload does.
    hiw_flush_queue();
    GlRect rects[k_gl_max_up_rects];
    const int n = g_gl_coherence.up_nrects;
    std::memcpy(rects, g_gl_coherence.up_rects, sizeof rects);
    // The queue is emptied before the work starts, so a region added from here on waits for the
    // next flush and is not wiped with this one.
    g_gl_coherence.up_nrects = 0;
    // One buffer serves the rectangles in turn, which works because glTexSubImage2D has read
    // processor memory when it returns. It must hold the largest case, 1024 by 512 texels at four
    // bytes.
    uint32_t* conv = reinterpret_cast<uint32_t*>(g_gl_context.upload_staging);
    for (int i = 0; i < n; ++i) {
        const GlRect& r = rects[i];
        const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
        gl_coh_log(k_coh_flush, r.x1, r.y1, r.x2, r.y2);
        present_dirty_rect(r.x1, r.y1, r.x2, r.y2, 1);
        const uint64_t t0 = diag ? gl_renderer_perf_ticks() : 0;
        convert_rect(r, conv);
        const uint64_t t1 = diag ? gl_renderer_perf_ticks() : 0;
        g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.upload_tex);
        g_glTexSubImage2D(GL_TEXTURE_2D, 0, r.x1, r.y1, w, h, GL_RGBA, GL_UNSIGNED_BYTE, conv);
        // The raw texture takes the 16-bit words unconverted, so uploaded texels need no pack
        // pass.
        g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.vram_raw_tex);
        g_glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        g_glPixelStorei(GL_UNPACK_ROW_LENGTH, 1024);
        g_glTexSubImage2D(GL_TEXTURE_2D, 0, r.x1, r.y1, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                          g_gl_coherence.bound_vram + r.y1 * 1024 + r.x1);
        // Has to return to 0 inside the loop, as the next rectangle's converted rows are packed at
        // their own width.
        g_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        g_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (diag) {
            g_rt_up_diag.pixels += uint64_t(w) * uint64_t(h);
            g_rt_up_diag.convert_ticks += t1 - t0;
            g_rt_up_diag.upload_ticks += gl_renderer_perf_ticks() - t1;
        }
    }
    g_glBindTexture(GL_TEXTURE_2D, 0);
    const uint64_t t2 = diag ? gl_renderer_perf_ticks() : 0;
    // Runs after the loop so that one setup of program and state serves all the rectangles.
    copy_rects_to_target(rects, n);
    if (g_gl_scale.high_res_window) copy_rects_to_tiles(rects, n);
    if (diag) g_rt_up_diag.draw_ticks += gl_renderer_perf_ticks() - t2;
}

extern "C" void gl_renderer_flush_cpu_uploads(void) {
    gl_rth_acquire("flush_cpu_uploads");
    flush_cpu_upload();
}

void pack_flush(void) {
    // In these cases a pending region stays marked and is packed by a later call.
    if (!g_gl_coherence.pack_dirty.valid || !g_gl_context.pipeline_ready || gl_renderer_fg_drawing()) return;
    const GlRect r = g_gl_coherence.pack_dirty;
    gl_coh_log(k_coh_pack, r.x1, r.y1, r.x2, r.y2);
    g_gl_coherence.pack_dirty = {};
    if (g_gl_coherence.hd_native_authority && s_env_cpu_raster.get()) {
        vram_bind_default();
        pack_from_cpu(r);
        return;
    }
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.vram_raw_fbo);
    g_glViewport(0, 0, 1024, 512);
    g_glEnable(GL_SCISSOR_TEST);
    // The raw texture is at VRAM size, so the scissor is unscaled while the shader gets the
    // target's scale for reading. The draw below has no rectangle of its own; this alone confines
    // it to the dirty region.
    g_glScissor(r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1);
    g_glDisable(GL_BLEND);
    g_glDisable(GL_STENCIL_TEST);
    g_glUseProgram(g_gl_programs.pack);
    g_glUniform1i(g_gl_programs.pack_uniforms.src, 0);
    g_glUniform1i(g_gl_programs.pack_uniforms.scale, g_gl_scale.target);
    g_glActiveTexture(GL_TEXTURE0);
    g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.target_tex);
    g_glBindVertexArray(g_gl_arrays.empty);
    g_glDrawArrays(GL_TRIANGLES, 0, 3);
    gl_state_settle();
}

// Called ahead of sampling: packs if the texture page or the palette overlaps texels that the raw
// texture does not have yet. A negative tx skips the page test and leaves the palette test.
void flush_pack_if_sampling_rect(int tx, int ty, int depth, int clut_x, int clut_y, const int* uv_bounds) {
    if (!g_gl_coherence.pack_dirty.valid) return;
    const GlRect& p = g_gl_coherence.pack_dirty;
    auto overlaps = [&](int x1, int y1, int x2, int y2) {
        return x1 <= p.x2 && x2 >= p.x1 && y1 <= p.y2 && y2 >= p.y1;
    };
    // Texels per 16-bit word, which makes a page of 256 texels 64, 128 or 256 words wide.
    const int k = depth == 0 ? 4 : depth == 1 ? 2 : 1;
    if (tx >= 0) {
        int x1 = tx, y1 = ty, x2, y2;
        if (!uv_bounds) {
            x2 = tx + 256 / k - 1;
            y2 = ty + 255;
        } else {
            // The bounds are lowest and highest u, then lowest and highest v, and just u is
            // divided. With tx = 640, depth 0 and u from 32 to 95, the columns are 648 to 663.
            x1 = tx + uv_bounds[0] / k;
            x2 = tx + uv_bounds[1] / k;
            y1 = ty + uv_bounds[2];
            y2 = ty + uv_bounds[3];
        }
        if (overlaps(x1, y1, x2, y2)) {
            // The reference p looks at the live pack_dirty, which pack_flush clears, so nothing
            // may be tested after this.
            pack_flush();
            return;
        }
        if (depth >= 2) return;
    }
    // The palette is one row of 16 or 256 words; from depth 2 up there is none.
    if (depth < 2 && overlaps(clut_x, clut_y, clut_x + (depth == 0 ? 15 : 255), clut_y)) pack_flush();
}

extern "C" void gl_coherence_set_draw_area(int x1, int y1, int x2, int y2) { s_draw_area = {x1, y1, x2, y2, 1}; }
extern "C" GlRect gl_coherence_draw_area(void) { return s_draw_area; }

// Records the box a primitive can touch. For kind 2, or a null v2, two corners make the box;
// otherwise three do.
void mark_prim_dirty(const int* v0, const int* v1, int kind, const int* v2) {
    int x1 = std::min(v0[0], v1[0]), x2 = std::max(v0[0], v1[0]);
    int y1 = std::min(v0[1], v1[1]), y2 = std::max(v0[1], v1[1]);
    ++g_scene_prims;
    if (kind != 2 && v2) {
        x1 = std::min(x1, v2[0]);
        x2 = std::max(x2, v2[0]);
        y1 = std::min(y1, v2[1]);
        y2 = std::max(y2, v2[1]);
    }
    // Vertices may lie outside the drawing area, and pixels there are not drawn. Columns 10 to 50
    // with an area ending at 40 mark 10 to 40.
    x1 = std::max({x1, s_draw_area.x1, 0});
    y1 = std::max({y1, s_draw_area.y1, 0});
    x2 = std::min({x2, s_draw_area.x2, 1023});
    y2 = std::min({y2, s_draw_area.y2, 511});
    // Set ahead of the empty test, so a fully clipped primitive sets it too; if cpu_dirty is then
    // still unset, ensure_cpu reads the whole of VRAM.
    if (!authority_set()) g_gl_coherence.gpu_dirty = 1;
    if (x1 > x2 || y1 > y2) return;
    // Marked whatever the authority flags say, because textures sampled from the raw copy must
    // follow the draws in any mode.
    rect_add(&g_gl_coherence.pack_dirty, x1, y1, x2, y2);
    if (g_gl_scale.output > 1) rect_add(&g_gl_coherence.stencil_stale, x1, y1, x2, y2);
    if (!authority_set()) rect_add(&g_gl_coherence.cpu_dirty, x1, y1, x2, y2);
    gl_coh_log(k_coh_draw, x1, y1, x2, y2);
    present_dirty_rect(x1, y1, x2, y2, 1);
}

extern "C" void gl_coherence_mark_all_drawn_for_test(void) {
    rect_add(&g_gl_coherence.pack_dirty, 0, 0, 1023, 511);
    rect_add(&g_gl_coherence.cpu_dirty, 0, 0, 1023, 511);
    g_gl_coherence.gpu_dirty = 1;
}

// Brings the processor copy up to date with GL drawing. Call it before processor code reads VRAM
// that GL may have drawn to.
void ensure_cpu(void) {
    if (g_gl_context.pipeline_ready) flush_batches(k_site_ensure_cpu);
    if (!g_gl_context.pipeline_ready || !g_gl_coherence.gpu_dirty) return;
    // Here the processor copy stands as it is, so the marks are dropped without a read.
    if (authority_set() || psx_netplay_active()) {
        g_gl_coherence.gpu_dirty = 0;
        g_gl_coherence.cpu_dirty = {};
        return;
    }
    vram_bind_default();
    // Pending processor writes must reach GL first, or the read below would put older GL pixels
    // over them. The pack comes next because the read takes the raw texture, not the target.
    flush_cpu_upload();
    pack_flush();
    const GlRect r = g_gl_coherence.cpu_dirty.valid ? g_gl_coherence.cpu_dirty : GlRect{0, 0, 1023, 511, 1};
    // The row length of 1024 and the offset start place the texels where they belong, leaving
    // those outside the rectangle untouched.
    read_raw(r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1, g_gl_coherence.bound_vram + r.y1 * 1024 + r.x1, 1024);
    g_gl_coherence.gpu_dirty = 0;
    g_gl_coherence.cpu_dirty = {};
    gl_coh_log(k_coh_ensure, r.x1, r.y1, r.x2, r.y2);
}

// Sets or clears marks in a map of 16 by 16 texel cells, one 64-bit word for each of 32 rows. A
// cell that is touched in part counts as a whole.
void present_dirty_rect(int x1, int y1, int x2, int y2, int set) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, 1023);
    y2 = std::min(y2, 511);
    if (x1 > x2 || y1 > y2) return;
    const int c1 = x1 >> 4, c2 = x2 >> 4;
    // Columns 32 to 79 are cells 2 to 4, so three ones shifted by two give 0x1C. The full width is
    // handled apart because shifting a 64-bit value by 64 is undefined.
    const uint64_t bits = (c2 - c1 == 63 ? ~0ull : ((1ull << (c2 - c1 + 1)) - 1)) << c1;
    for (int r = y1 >> 4; r <= (y2 >> 4); ++r)
        g_gl_coherence.present_dirty[r] =
            set ? (g_gl_coherence.present_dirty[r] | bits) : (g_gl_coherence.present_dirty[r] & ~bits);
    // Read by the present probe on other threads.
    if (set)
        __atomic_store_n(&g_gl_coherence.probe_dirty_marks, g_gl_coherence.probe_dirty_marks + 1, __ATOMIC_RELEASE);
}

// Tests the same cells without clearing them, so a change elsewhere in a shared cell also answers
// 1.
extern "C" int gl_renderer_present_rect_dirty(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || !g_gl_context.pipeline_ready) return 0;
    const int x1 = std::max(x, 0), y1 = std::max(y, 0);
    const int x2 = std::min(x + w - 1, 1023), y2 = std::min(y + h - 1, 511);
    if (x1 > x2 || y1 > y2) return 0;
    const int c1 = x1 >> 4, c2 = x2 >> 4;
    const uint64_t bits = (c2 - c1 == 63 ? ~0ull : ((1ull << (c2 - c1 + 1)) - 1)) << c1;
    for (int r = y1 >> 4; r <= (y2 >> 4); ++r)
        if (g_gl_coherence.present_dirty[r] & bits) return 1;
    return 0;
}

extern "C" int gl_renderer_fbo_peek(int x, int y, int w, int h, uint16_t* out) {
    gl_rth_acquire("fbo_peek");
    if (!g_gl_context.pipeline_ready || !g_gl_context.handle || !out || w <= 0 || h <= 0 || x < 0 || y < 0 ||
        x + w > 1024 || y + h > 512)
        return 0;
    flush_batches(k_site_peek);
    flush_cpu_upload();
    // Marks the requested region even if nothing was drawn there, so that the raw texture is
    // packed afresh before it is read.
    rect_add(&g_gl_coherence.pack_dirty, x, y, x + w - 1, y + h - 1);
    pack_flush();
    gl_coh_log(k_coh_peek, x, y, x + w - 1, y + h - 1);
    read_raw(x, y, w, h, out, 0);
    return 1;
}

// Reads the display at output scale into 32-bit pixels and answers the pixel count, or 0 with no
// read when an argument, the capacity or the tile does not fit. Regions that cross the edge of
// VRAM are refused.
extern "C" int gl_read_display_argb(int x, int y, int w, int h, uint32_t* out, int pitch_bytes, int capacity_pixels,
                                    int* out_w, int* out_h) {
    gl_rth_acquire("read_display_argb");
    const int s = g_gl_scale.output;
    if (!out || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 1024 || y + h > 512 || !g_gl_context.pipeline_ready ||
        !g_gl_context.handle)
        return 0;
    const long long need = (long long)(w * s) * (h * s);
    // GL takes the row length in pixels, so a pitch that is not a multiple of 4 bytes cannot be
    // expressed.
    if (pitch_bytes % 4 || pitch_bytes < w * s * 4) return 0;
    // The read spans every row at the caller's pitch, the last one only w * s
    // pixels long; all of that must fit.
    const long long reach = (long long)(h * s - 1) * (pitch_bytes / 4) + (long long)(w * s);
    // For 320 by 240 at scale 2 with a pitch of 4096 bytes, the reach is 479 * 1024 + 640 = 491136
    // pixels.
    if (capacity_pixels < reach) return 0;
    flush_batches(k_site_read_display);
    flush_cpu_upload();
    // In window mode the displayed columns live in a window tile.
    GLuint src = g_gl_surfaces.target_fbo;
    int src_x = x;
    if (g_gl_scale.high_res_window) {
        const HiwTile* t = hiw_ensure(x, x + w);
        if (!t) return 0;
        src = t->fbo;
        // Tile framebuffers start at their own x0, so the column is made relative to it.
        src_x = x - t->x0;
    }
    // These four settings are saved and put back after the read, so the caller's own reads and
    // bindings go on unchanged.
    GLint read_fb = 0, pack_buf = 0, row_len = 0, align = 0;
    g_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    g_glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buf);
    g_glGetIntegerv(GL_PACK_ROW_LENGTH, &row_len);
    g_glGetIntegerv(GL_PACK_ALIGNMENT, &align);
    g_gl_driver_bind_framebuffer(GL_READ_FRAMEBUFFER, src);
    // With a pack buffer bound, GL would take the output pointer as an offset into that buffer.
    g_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    g_glPixelStorei(GL_PACK_ROW_LENGTH, pitch_bytes / 4);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    g_glReadPixels(src_x * s, y * s, w * s, h * s, GL_BGRA, GL_UNSIGNED_BYTE, out);
    g_gl_driver_bind_framebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fb));
    g_glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack_buf));
    g_glPixelStorei(GL_PACK_ROW_LENGTH, row_len);
    g_glPixelStorei(GL_PACK_ALIGNMENT, align);
    const int stride = pitch_bytes / 4;
    // The alpha read back holds the mask bit and would make most pixels transparent. Padding
    // beyond w * s in a row is left alone.
    for (int r = 0; r < h * s; ++r)
        for (int c = 0; c < w * s; ++c) out[r * stride + c] |= 0xFF000000u;
    if (out_w) *out_w = w * s;
    if (out_h) *out_h = h * s;
    return int(need);
}

extern "C" int gl_renderer_read_display_hires(int x, int y, int w, int h, uint32_t* out, int capacity, int* out_w,
                                              int* out_h) {
    return gl_read_display_argb(x, y, w, h, out, w * g_gl_scale.output * 4, capacity, out_w, out_h);
}

// In record mode the read is queued with the output's address, so that memory must stay valid
// until the command has run, and a return of 1 does not mean it is filled.
extern "C" int gl_renderer_fbo_peek_deferred(int x, int y, int w, int h, uint16_t* out) {
    if (!rth_record_mode()) return gl_renderer_fbo_peek(x, y, w, h, out);
    if (!g_gl_context.pipeline_ready || !g_gl_context.handle || !out || w <= 0 || h <= 0 || x < 0 || y < 0 ||
        x + w > 1024 || y + h > 512)
        return 0;
    // Accepted even when the ring refuses it, as the caller cannot tell.
    if (uint8_t* p = rt_cmd_begin(RT_OP_FBO_PEEK, 0, 24)) {
        const uint32_t a[4] = {uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h)};
        // Widened to 64 bits so that the record is 16 + 8 = 24 bytes whatever the pointer size.
        const uint64_t dst = reinterpret_cast<uintptr_t>(out);
        std::memcpy(p, a, 16);
        std::memcpy(p + 16, &dst, 8);
        rt_cmd_commit();
    }
    return 1;
}

extern "C" int gl_display_argb_in_force(uint32_t* out, size_t capacity_pixels, int pitch_bytes, int x, int y, int w,
                                        int h) {
    gl_rth_acquire("display_argb_in_force");
    // Comes first because it can change depth24_skip_up, which decides just below whether the GL
    // picture may be used.
    depth24_upload_policy();
    if (g_gl_context.pipeline_ready && !g_gl_coherence.depth24_skip_up) {
        // The reader takes an int, so a larger capacity is cut to the greatest int and cannot turn
        // negative.
        const size_t cap = capacity_pixels < size_t(INT32_MAX) ? capacity_pixels : size_t(INT32_MAX);
        int ow = 0, oh = 0;
        if (const int n = gl_read_display_argb(x, y, w, h, out, pitch_bytes, int(cap), &ow, &oh)) return n;
    }
    // At 1x the processor copy is the same picture (and reads a display that
    // wraps past the edge of VRAM, which GL refuses).
    if (g_gl_scale.output > 1) return 0;
    // The software path reads the processor copy, so GL drawing has to be fetched into it first.
    ensure_cpu();
    return sw_render_display(out, capacity_pixels, pitch_bytes, x, y, w, h);
}

extern "C" int gl_renderer_capture_display_hires(uint32_t* out, int pitch_bytes, int x, int y, int w, int h) {
    gl_rth_acquire("capture_display_hires");
    const int s = g_gl_scale.output;
    if (w <= 0 || h <= 0 || !out || pitch_bytes < w * s * 4) return 0;
    // No capacity is passed in, so it is derived from the pitch: 2560 bytes by 240 lines at scale
    // 2 is 640 * 240 * 2 = 307200 pixels.
    return gl_display_argb_in_force(out, size_t(pitch_bytes / 4) * size_t(h) * size_t(s), pitch_bytes, x, y, w, h);
}

extern "C" int gl_renderer_note_present_depth24(int on) {
    g_gl_coherence.present_d24 = on ? 1 : 0;
    return g_gl_coherence.present_d24;
}

extern "C" int gl_renderer_set_cpu_auth_dual(int on) {
    gl_rth_acquire("set_cpu_auth_dual");
    g_gl_coherence.cpu_auth_dual = on ? 1 : 0;
    if (on) {
        // Drops marks from before the switch, so they cannot cause a read over the processor copy
        // once the mode is off again.
        g_gl_coherence.gpu_dirty = 0;
        g_gl_coherence.cpu_dirty = {};
    }
    return g_gl_coherence.cpu_auth_dual;
}

extern "C" int gl_renderer_cpu_auth_dual(void) { return g_gl_coherence.cpu_auth_dual; }

// Adds the area now being shown to the band that depth24_upload_policy blanks when 24-bit display
// ends.
void depth24_mark_scanout_band(void) {
    GpuDisplayInfo d = {};
    gpu_get_display_info(&d);
    // A 24-bit pixel takes three bytes, or one and a half VRAM words, rounded up: 320 pixels give
    // 480 words and 321 give 482.
    const int w = std::max((d.width * 3 + 1) / 2, 8);
    const int h = std::max(d.height, 1);
    const int x1 = d.x & 1023, y1 = d.y & 511;
    const int x2 = std::min(x1 + w - 1, 1023), y2 = std::min(y1 + h - 1, 511);
    if (!g_gl_coherence.d24_skip_fb.valid)
        g_gl_coherence.d24_skip_fb = {x1, y1, x2, y2, 1};
    else
        rect_add(&g_gl_coherence.d24_skip_fb, x1, y1, x2, y2);
}

// Acts on changes of the display depth: it compares the current mode with depth24_skip_up and does
// nothing while the two agree.
void depth24_upload_policy(void) {
    if (!g_gl_context.pipeline_ready) return;
    const int d24 = gpu_display_is_depth24();
    if (d24 && !g_gl_coherence.depth24_skip_up) {
        // Must run before the flag is set, since the flag counts as an authority and ensure_cpu
        // would then drop the GL drawing instead of fetching it.
        ensure_cpu();
        g_gl_coherence.up_nrects = 0;
        g_gl_coherence.d24_skip_fb = {};
        g_gl_coherence.depth24_skip_up = 1;
        return;
    }
    if (d24 || !g_gl_coherence.depth24_skip_up) return;
    // Cleared first so that authority_set further down answers for the other flags alone.
    g_gl_coherence.depth24_skip_up = 0;
    if (g_gl_coherence.d24_skip_fb.valid) {
        // What the movie scanned out is gone once it ends: the band reads as 0,
        // in the window tiles too.
        const GlRect b = g_gl_coherence.d24_skip_fb;
        flush_batches(k_site_depth24_band);
        hiw_flush_queue();
        const int s = g_gl_scale.target;
        g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
        g_glEnable(GL_SCISSOR_TEST);
        g_glScissor(b.x1 * s, b.y1 * s, (b.x2 - b.x1 + 1) * s, (b.y2 - b.y1 + 1) * s);
        g_glClearColor(0, 0, 0, 0);
        g_glClearStencil(0);
        // glClear obeys the scissor, so just the band is wiped; zero alpha and zero stencil both
        // stand for a clear mask bit.
        g_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl_state_settle();
        const int bw = b.x2 - b.x1 + 1, bh = b.y2 - b.y1 + 1;
        hiw_clear_rect(b.x1, b.y1, bw, bh, 0.0f, 0.0f, 0.0f);
        // The staging buffer serves here as 16-bit zeros, two bytes a texel, for the raw texture.
        std::memset(g_gl_context.upload_staging, 0, size_t(bw) * bh * 2);
        g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.vram_raw_tex);
        g_glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        g_glTexSubImage2D(GL_TEXTURE_2D, 0, b.x1, b.y1, bw, bh, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                          g_gl_context.upload_staging);
        gl_state_settle();
        rect_add(&g_gl_coherence.pack_dirty, b.x1, b.y1, b.x2, b.y2);
        if (!authority_set()) {
            rect_add(&g_gl_coherence.cpu_dirty, b.x1, b.y1, b.x2, b.y2);
            // Lets the next ensure_cpu carry the zeros into the processor copy, unless an
            // authority flag keeps that copy as it is.
            g_gl_coherence.gpu_dirty = 1;
        }
        present_dirty_rect(b.x1, b.y1, b.x2, b.y2, 1);
        g_gl_coherence.d24_skip_fb = {};
    }
    // Writes queued in the meantime go up after the wipe, so they land on top of the zeros.
    flush_cpu_upload();
    gpu_depth24_upload_span_reset();
}

// Rebuilds the GL side from the processor copy after a state load. The old queue and band describe
// the VRAM before the load and are thrown away.
extern "C" int gl_renderer_restage_vram_after_savestate(void) {
    gl_rth_acquire("restage_vram");
    const int hd = gpu_hd_textures_restage();
    if (!g_gl_context.pipeline_ready) return hd;
    g_gl_coherence.up_nrects = 0;
    g_gl_coherence.d24_skip_fb = {};
    g_gl_coherence.depth24_skip_up = 0;
    up_add(0, 0, 1023, 511);
    flush_cpu_upload();
    if (gpu_display_is_depth24()) {
        // Set directly so that the next depth24_upload_policy sees no change of mode and skips its
        // entry steps, which would discard queued uploads.
        g_gl_coherence.depth24_skip_up = 1;
        depth24_mark_scanout_band();
    }
    // Tested after the lines above because a 24-bit display counts as an authority as well.
    if (authority_set()) {
        g_gl_coherence.gpu_dirty = 0;
        g_gl_coherence.cpu_dirty = {};
    }
    return g_gl_coherence.hd_native_authority || g_gl_coherence.cpu_auth_dual;
}

extern "C" void gl_renderer_bind_vram(uint16_t* vram) { g_gl_coherence.bound_vram = vram; }

// Puts the tracking into the state for a new context: no GL drawing is pending and the processor
// copy is the source for everything.
void gl_coherence_reset(void) {
    vram_bind_default();
    s_raw_pbo = 0;  // any older name went with its context
    g_gl_coherence.up_nrects = 0;
    g_gl_coherence.pack_dirty = {};
    g_gl_coherence.cpu_dirty = {};
    g_gl_coherence.gpu_dirty = 0;
    g_gl_coherence.stencil_stale = {};
    g_gl_coherence.d24_skip_fb = {};
    g_gl_coherence.depth24_skip_up = 0;
    // Queues all of VRAM, so the first flush with a ready pipeline fills the new textures.
    up_add(0, 0, 1023, 511);
    // Marks all cells as changed, so nothing counts as already presented.
    for (uint64_t& t : g_gl_coherence.present_dirty) t = ~0ull;
}

// Needs the context still current, both for the read back and for deleting the buffer. The marks
// are cleared after ensure_cpu, which depends on them.
void gl_coherence_shutdown(void) {
    // The software renderer may take over: VRAM must be in the processor copy.
    ensure_cpu();
    g_gl_coherence.up_nrects = 0;
    g_gl_coherence.pack_dirty = {};
    g_gl_coherence.stencil_stale = {};
    gl_hd_shutdown();
    if (s_raw_pbo) g_glDeleteBuffers(1, &s_raw_pbo);
    s_raw_pbo = 0;
}

void gl_coh_read_raw(int x, int y, int w, int h, uint16_t* out, int row_length) {
    read_raw(x, y, w, h, out, row_length);
}

// Hands out the live processor copy without fetching GL drawing; a caller that needs those pixels
// runs ensure_cpu first.
const uint16_t* gl_coh_vram(void) {
    vram_bind_default();
    return g_gl_coherence.bound_vram;
}

