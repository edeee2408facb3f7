// Mask-bit stencil rebuilds from the target's alpha.
#include "render/gl/draw/gl_stencil.h"

#include <algorithm>
#include <cstdio>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_programs.h"
#include "render/gl/gl_state.h"

// Keeps stencil bit 0 of the render surfaces in step with the mask bit held in their alpha. A
// rebuild copies the colour into a scratch texture, since a surface cannot be sampled while it is
// drawn to, and then writes the stencil from it with one triangle. g_stencil_valid at 0 asks for a
// rebuild, and the stale rectangle in g_gl_coherence bounds it. The scratch grows on demand, and a
// refused growth leaves the stencil as it was.
int g_stencil_valid = 1;

namespace {
int s_scratch_refused = 0;
// Largest piece, in target pixels, of a tiled rebuild; it bounds the scratch at 2048 x 2048
// however large the target is.
constexpr int k_tile = 2048;
GLuint s_export_prog = 0;
int s_export_allowed = 1;

// Capped at 64 reads, so the loop ends even where glGetError keeps reporting an error, as it can
// without a working context.
void drain_errors() {
    for (int i = 0; i < 64 && g_glGetError() != GL_NO_ERROR; ++i) {
    }
}

void alloc_rgba(GLuint tex, int w, int h) {
    g_glBindTexture(GL_TEXTURE_2D, tex);
    g_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g_glBindTexture(GL_TEXTURE_2D, 0);
}

// Target colour (x, y, w, h) into the scratch at (0, 0).
void copy_to_scratch(GLuint fbo, int x, int y, int w, int h) {
    g_gl_driver_bind_framebuffer(GL_READ_FRAMEBUFFER, fbo);
    g_gl_driver_bind_framebuffer(GL_DRAW_FRAMEBUFFER, g_gl_surfaces.scratch_fbo);
    g_glDisable(GL_SCISSOR_TEST);
    g_glBlitFramebuffer(x, y, x + w, y + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Leaves framebuffer 0 bound, so callers bind the target again before writing its stencil.
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Stencil bit 0 of the scissored part of the bound target from the scratch
// alpha; the scratch holds target pixel (off) at (0, 0).
void stencil_from_scratch(int off_x, int off_y) {
    // The caller has bound the target and set viewport and scissor. The two-step program can only
    // set the bit, as the reference is 1, so the scissored part is cleared to 0 first. With the
    // export program the shader supplies the value for both cases and no clear is needed.
    const GLuint one_pass = s_export_allowed ? s_export_prog : 0;
    const GLuint prog = one_pass ? one_pass : g_gl_programs.stencil;
    g_glDisable(GL_BLEND);
    g_glStencilMask(1);
    if (!one_pass) {
        g_glClearStencil(0);
        g_glClear(GL_STENCIL_BUFFER_BIT);
    }
    g_glEnable(GL_STENCIL_TEST);
    g_glStencilFunc(GL_ALWAYS, 1, 1);
    g_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    g_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    g_glUseProgram(prog);
    g_glUniform1i(g_glGetUniformLocation(prog, "u_src"), 0);
    g_glUniform2i(g_glGetUniformLocation(prog, "u_off"), off_x, off_y);
    g_glActiveTexture(GL_TEXTURE0);
    g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.scratch_tex);
    g_glBindVertexArray(g_gl_arrays.empty);
    g_glDrawArrays(GL_TRIANGLES, 0, 3);
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g_glDisable(GL_STENCIL_TEST);
}
}  // namespace

void gl_stencil_setup(void) {
    // A new context: the previous program went with the old one. The
    // extension is probed by compiling quietly; drivers without it keep the
    // two-step rebuild.
    s_export_prog = 0;
    const GLuint probe = g_glCreateShader(GL_FRAGMENT_SHADER);
    g_glShaderSource(probe, 1, &k_gl_stencil_export_fs, nullptr);
    g_glCompileShader(probe);
    GLint ok = 0;
    g_glGetShaderiv(probe, GL_COMPILE_STATUS, &ok);
    g_glDeleteShader(probe);
    if (ok) s_export_prog = build_program_ex(k_gl_fullscreen_vs, k_gl_stencil_export_fs, 0);
}

// The result tells whether the export program exists, not whether it is now in use.
extern "C" int gl_stencil_one_pass_for_test(int allowed) {
    s_export_allowed = allowed ? 1 : 0;
    return s_export_prog != 0;
}

// Sizes never shrink: 64 x 64 with 40 x 200 wanted becomes 64 x 200. Growing discards the old
// texels, so callers fill the texture afterwards. `w` and `h` change only on success.
bool stage_tex_grow(GLuint tex, int* w, int* h, int need_w, int need_h, const char* name, int* refused) {
    if (!tex) return false;
    if (*w >= need_w && *h >= need_h) return true;
    const int nw = std::max(*w, need_w), nh = std::max(*h, need_h);
    const int limit = g_gl_scale.max_dimension;
    bool ok = nw > 0 && nh > 0 && (limit <= 0 || (nw <= limit && nh <= limit));
    if (ok) {
        // Older errors are read away first, so that the check below speaks for this allocation
        // alone.
        drain_errors();
        alloc_rgba(tex, nw, nh);
        if (g_glGetError() != GL_NO_ERROR) {
            ok = false;
            // Allocates the old size again, so the texture still matches the unchanged `w` and
            // `h`.
            if (*w > 0 && *h > 0) alloc_rgba(tex, *w, *h);
            drain_errors();
        }
    }
    if (ok) {
        *w = nw;
        *h = nh;
        return true;
    }
    if (!refused || !*refused) {
        std::printf("kelvane: GL %s %dx%d refused (GPU limit %d); kept at %dx%d\n", name, need_w, need_h, limit, *w,
                    *h);
        std::fflush(stdout);
        if (refused) *refused = 1;
    }
    return false;
}

void rebuild_target_stencil(GLuint fbo, int w, int h) {
    if (!g_gl_context.pipeline_ready || !fbo || w <= 0 || h <= 0) return;
    if (!stage_tex_grow(g_gl_surfaces.scratch_tex, &g_gl_surfaces.scratch_w, &g_gl_surfaces.scratch_h, w, h,
                        "copy/stencil scratch", &s_scratch_refused))
        return;
    copy_to_scratch(fbo, 0, 0, w, h);
    g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g_glViewport(0, 0, w, h);
    g_glDisable(GL_SCISSOR_TEST);
    stencil_from_scratch(0, 0);
    gl_state_settle();
}

void rebuild_target_stencil_tiled(GLuint fbo, int tw, int th, int x, int y, int w, int h) {
    if (!g_gl_context.pipeline_ready || !fbo) return;
    const int x1 = std::max(x, 0), y1 = std::max(y, 0);
    const int x2 = std::min(x + w, tw), y2 = std::min(y + h, th);
    if (x1 >= x2 || y1 >= y2) return;
    const int cw = x2 - x1, ch = y2 - y1;
    if (!stage_tex_grow(g_gl_surfaces.scratch_tex, &g_gl_surfaces.scratch_w, &g_gl_surfaces.scratch_h,
                        std::min(cw, k_tile), std::min(ch, k_tile), "copy/stencil scratch", &s_scratch_refused))
        return;
    for (int ty = y1; ty < y2; ty += k_tile)
        for (int tx = x1; tx < x2; tx += k_tile) {
            // A part 3000 wide is done as 2048 and 952 columns. The scissor confines both the
            // clear and the draw to the current piece, so finished pieces keep their stencil.
            const int pw = std::min(k_tile, x2 - tx), ph = std::min(k_tile, y2 - ty);
            copy_to_scratch(fbo, tx, ty, pw, ph);
            g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            g_glViewport(0, 0, tw, th);
            g_glEnable(GL_SCISSOR_TEST);
            g_glScissor(tx, ty, pw, ph);
            stencil_from_scratch(tx, ty);
        }
    gl_state_settle();
}

void rebuild_mask_stencils(void) {
    if (g_stencil_valid || !g_gl_context.pipeline_ready) return;
    // Queued draws have to land first, so that the rebuild sees their alpha too.
    hiw_flush_queue();
    const int s = g_gl_scale.target;
    if (g_gl_scale.output <= 1) {
        // Textured batches record what they left stale; anything else that
        // drops the stencil without a rectangle rebuilds it whole.
        if (g_gl_coherence.stencil_stale.valid) {
            const GlRect r = g_gl_coherence.stencil_stale;
            // The rectangle is native and inclusive: columns 10 to 19 at scale 4 become x 40 and
            // width (19 - 10 + 1) * 4 = 40.
            rebuild_target_stencil_tiled(g_gl_surfaces.target_fbo, 1024 * s, 512 * s, r.x1 * s, r.y1 * s,
                                         (r.x2 - r.x1 + 1) * s, (r.y2 - r.y1 + 1) * s);
        } else {
            rebuild_target_stencil(g_gl_surfaces.target_fbo, 1024 * s, 512 * s);
        }
        for (int i = 0; i < k_wide_slots; ++i) {
            if (!g_gl_present_surfaces.wide_fbo[i] || g_gl_present_surfaces.wide_w <= 0) continue;
            rebuild_target_stencil(g_gl_present_surfaces.wide_fbo[i], s * g_gl_present_surfaces.wide_w, 512 * s);
            g_gl_present_surfaces.stale_x0[i] = g_gl_present_surfaces.stale_y0[i] = g_gl_present_surfaces.stale_x1[i] =
                g_gl_present_surfaces.stale_y1[i] = 0;
        }
    } else if (g_gl_coherence.stencil_stale.valid) {
        const GlRect r = g_gl_coherence.stencil_stale;
        rebuild_target_stencil_tiled(g_gl_surfaces.target_fbo, 1024 * s, 512 * s, r.x1 * s, r.y1 * s,
                                     (r.x2 - r.x1 + 1) * s, (r.y2 - r.y1 + 1) * s);
        hiw_rebuild_stencils(r);
    }
    // Above 1x the wide surfaces' stale rectangles wait for the wide-target
    // rebuild, which comes with the native-wide GL drawing.
    g_stencil_valid = 1;
    g_gl_coherence.stencil_stale = {};
}

// Needs both steps: the flag makes the next rebuild run, and the rectangle, inclusive over all of
// VRAM, makes it cover everything.
extern "C" void gl_renderer_invalidate_stencil(void) {
    g_stencil_valid = 0;
    rect_add(&g_gl_coherence.stencil_stale, 0, 0, 1023, 511);
}

void gl_copy_stencil(int pass, int mask_set, int mask_check) {
    g_glEnable(GL_STENCIL_TEST);
    g_glStencilMask(1);
    if (mask_check) {
        // Pixels whose bit is set are left alone. The reference is 0 for this test, so GL_REPLACE
        // could not write a 1; the pixels that pass hold 0, and inverting the one writable bit
        // gives 1.
        g_glStencilFunc(GL_EQUAL, 0, 1);
        g_glStencilOp(GL_KEEP, GL_KEEP, (pass == 2 || mask_set) ? GL_INVERT : GL_KEEP);
    } else {
        g_glStencilFunc(GL_ALWAYS, (pass == 2 || mask_set) ? 1 : 0, 1);
        g_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
}
