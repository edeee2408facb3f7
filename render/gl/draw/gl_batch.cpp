// Draw state, the flat and textured batches, their flushes and the settings
// of the primitive programs.
#include "render/gl/draw/gl_batch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_depth.h"
#include "render/gl/draw/gl_depth_code.h"
#include "render/gl/draw/gl_filters.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_replay.h"
#include "render/gl/draw/gl_stencil.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_state.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_tags.h"

GlDrawState g_gl_draw;
GlDrawSettings g_gl_draw_settings;
GlBatchState g_gl_batch;
GlBatchVertices g_gl_batch_vertices;

namespace {
struct SiteEntry {
    int32_t code;
    uint64_t count;  // 0: slot free
};

// What the flushes count; reset with = {} from the power-on list.
struct BatchStats {
    uint64_t total;
    uint64_t reason[8];
    SiteEntry sites[2][k_site_slots];
    uint64_t cw_batches;
    double cw_flush_ms;
    uint64_t flat_flushes;
};
BatchStats s_stats = {};
int s_flush_depth = 0;
int s_tw_batching = 0;

struct GeoUniforms {
    GLint bcls, badd, dither, accurate;
};
struct TexUniforms {
    GLint bcls, semipass, semimode, maskset, dither, accurate;
};
GeoUniforms s_geo_u = {-1, -1, -1, -1};
TexUniforms s_tex_u = {-1, -1, -1, -1, -1, -1};
// Locations in the plain and the filtered textured programs; s_tex_u is the
// set of the program a flush draws with.
TexUniforms s_tex_u_plain = {-1, -1, -1, -1, -1, -1}, s_tex_u_filtered = {-1, -1, -1, -1, -1, -1};
// Bounding box of the batch being drawn in VRAM pixels.
float s_draw_box[4] = {0, 0, 0, 0};

// Texels with bit 15 were drawn without recording it in the stencil: the
// drawn box (within the drawing area) joins the stale rectangle, so the
// rebuild before the next checked draw covers only what changed.
void stencil_stale_drawn() {
    g_stencil_valid = 0;
    rect_add(&g_gl_coherence.stencil_stale, std::max(int(std::floor(s_draw_box[0])) - 1, g_gl_draw.area_x1),
             std::max(int(std::floor(s_draw_box[1])) - 1, g_gl_draw.area_y1),
             std::min(int(std::ceil(s_draw_box[2])) + 1, g_gl_draw.area_x2),
             std::min(int(std::ceil(s_draw_box[3])) + 1, g_gl_draw.area_y2));
}

bool wide_surface_current() { return g_wide_cur != 0 && g_gl_present_surfaces.wide_w > 0; }

float unit5(int k) { return float(k * 8) / 255.0f; }

GlGeoVertex geo_vertex(float x, float y, uint16_t c, float code) {
    return {x, y, unit5(c & 31), unit5((c >> 5) & 31), unit5((c >> 10) & 31), code};
}

void bind_geo_program() {
    g_glUseProgram(g_gl_programs.geometry);
    g_glUniform1i(s_geo_u.bcls, 0);
    g_glUniform1i(s_geo_u.badd, 0);
    g_glBindVertexArray(g_gl_arrays.geometry);
    g_glBindBuffer(GL_ARRAY_BUFFER, g_gl_arrays.geometry_buffer);
}

GlGeoVertex s_line_up[k_fbl_cap][2];

// A batch whose line quads carry their end points (v[n..n + 2 * lines)):
// each run of quads that follow one another goes out as native lines of the
// target's width, and what lies between the runs as triangles.
void flat_batch_draw_hr_lines(int first_line, int lines, const int* at, int scale) {
    int pos = 0;
    for (int i = 0; i < lines;) {
        int j = i;
        while (j + 1 < lines && at[j + 1] == at[j] + 6) ++j;
        if (at[i] > pos) g_glDrawArrays(GL_TRIANGLES, pos, at[i] - pos);
        g_glLineWidth(float(scale));
        g_glDrawArrays(GL_LINES, first_line + 2 * i, 2 * (j - i + 1));
        g_glLineWidth(1.0f);
        pos = at[j] + 6;
        i = j + 1;
    }
    if (first_line > pos) g_glDrawArrays(GL_TRIANGLES, pos, first_line - pos);
}

// One flat draw into the bound target: every piece of state it relies on
// but the placement is set here.
void geo_draw_bound(const GlGeoVertex* v, int n, GLenum what, int semi, int mask_set, int mask_check, int depth = 0,
                    int lines = 0, const int* line_at = nullptr, int scale = 1) {
    bind_geo_program();
    const bool hr_lines = lines > 0 && line_at && what == GL_TRIANGLES;
    const GLsizeiptr vb = GLsizeiptr(n) * GLsizeiptr(sizeof(GlGeoVertex));
    if (hr_lines) {
        // The records hold pixel centres at 1x; at scale k the programs'
        // placement puts p at (p + 0.5 / k) k, so p - 0.5 / k lands on the
        // centre of the pixel's k x k block.
        lines = std::min(lines, k_fbl_cap);
        const float d = 0.5f / float(std::max(scale, 1));
        for (int i = 0; i < 2 * lines; ++i) {
            GlGeoVertex p = v[n + i];
            p.x -= d;
            p.y -= d;
            s_line_up[i / 2][i % 2] = p;
        }
        const GLsizeiptr lb = GLsizeiptr(2 * lines) * GLsizeiptr(sizeof(GlGeoVertex));
        g_glBufferData(GL_ARRAY_BUFFER, vb + lb, nullptr, GL_STREAM_DRAW);
        g_glBufferSubData(GL_ARRAY_BUFFER, 0, vb, v);
        g_glBufferSubData(GL_ARRAY_BUFFER, vb, lb, &s_line_up[0][0]);
    } else {
        g_glBufferData(GL_ARRAY_BUFFER, vb, v, GL_STREAM_DRAW);
    }
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_apply_blend(semi);
    gl_apply_mask_stencil(mask_set, mask_check);
    if (hr_lines) {
        // Line quads join only batches without depth.
        flat_batch_draw_hr_lines(n, lines, line_at, scale);
        return;
    }
    depth_apply_ex(depth, g_gl_programs.geometry);
    if (what == GL_LINES) g_glLineWidth(float(g_gl_scale.target));
    g_glDrawArrays(what, 0, n);
    if (what == GL_LINES) g_glLineWidth(1.0f);
    depth_restore_ex(depth, g_gl_programs.geometry, 0, what, 0, n);
}

void geo_draw(const GlGeoVertex* v, int n, GLenum what, int semi, int mask_set, int mask_check) {
    hr_begin(1);
    geo_draw_bound(v, n, what, semi, mask_set, mask_check);
}

// Bounding box of a primitive as written by it.
void mark_written(const float* xs, const float* ys, int count) {
    int v[3][2];
    for (int i = 0; i < count; ++i) {
        v[i][0] = int(std::floor(xs[i]));
        v[i][1] = int(std::floor(ys[i]));
    }
    // Triangles cover up to the ceiling of their right and bottom edges minus
    // one; lines include their end points.
    mark_prim_dirty(v[0], v[1], count == 2 ? 2 : 3, count == 3 ? v[2] : nullptr);
}

// A line becomes a quad one pixel wide through the pixel centres, lengthened
// by half a pixel at both ends along its major axis.
void line_quad(const float* xs, const float* ys, const uint16_t* c, float code, GlGeoVertex* out) {
    const float x0 = xs[0] + 0.5f, y0 = ys[0] + 0.5f, x1 = xs[1] + 0.5f, y1 = ys[1] + 0.5f;
    const float dx = x1 - x0, dy = y1 - y0;
    GlGeoVertex a0, a1, b0, b1;
    if (std::fabs(dy) <= std::fabs(dx)) {
        const float sx = dx < 0 ? -1.0f : 1.0f;
        const float m = dx != 0 ? dy / dx : 0.0f;
        const float ax = x0 - 0.5f * sx, ay = y0 - 0.5f * sx * m;
        const float bx = x1 + 0.5f * sx, by = y1 + 0.5f * sx * m;
        a0 = geo_vertex(ax, ay - 0.5f, c[0], code);
        a1 = geo_vertex(ax, ay + 0.5f, c[0], code);
        b0 = geo_vertex(bx, by - 0.5f, c[1], code);
        b1 = geo_vertex(bx, by + 0.5f, c[1], code);
    } else {
        const float sy = dy < 0 ? -1.0f : 1.0f;
        const float m = dx / dy;
        const float ax = x0 - 0.5f * sy * m, ay = y0 - 0.5f * sy;
        const float bx = x1 + 0.5f * sy * m, by = y1 + 0.5f * sy;
        a0 = geo_vertex(ax - 0.5f, ay, c[0], code);
        a1 = geo_vertex(ax + 0.5f, ay, c[0], code);
        b0 = geo_vertex(bx - 0.5f, by, c[1], code);
        b1 = geo_vertex(bx + 0.5f, by, c[1], code);
    }
    out[0] = a0;
    out[1] = a1;
    out[2] = b0;
    out[3] = a1;
    out[4] = b0;
    out[5] = b1;
}

bool bloom_marking() { return g_bcls_on != 0 && !gl_renderer_fg_drawing(); }

// Semi-transparency passes of a textured batch.
void tex_draw_passes_ex(int first, int count, int cls, int mask_set, int mask_check) {
    g_glStencilMask(1);
    g_glUniform1i(s_tex_u.semimode, cls < 0 ? 0 : cls);
    g_glUniform1i(s_tex_u.bcls, 0);
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (cls < 0) {
        gl_apply_blend(-1);
        gl_apply_mask_stencil(mask_set, mask_check);
        g_glUniform1i(s_tex_u.semipass, 0);
        g_glDrawArrays(GL_TRIANGLES, first, count);
        if (mask_check) {
            g_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            g_glStencilFunc(GL_EQUAL, 0, 1);
            g_glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
            g_glUniform1i(s_tex_u.semipass, 2);
            g_glDrawArrays(GL_TRIANGLES, first, count);
            g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        } else if (!mask_set) {
            stencil_stale_drawn();
        }
        return;
    }
    if (cls == 4 && !mask_check) {
        g_glEnable(GL_BLEND);
        g_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        g_glBlendFuncSeparate(GL_ONE, GL_SRC1_ALPHA, GL_ONE, GL_ZERO);
        if (mask_set) {
            g_glEnable(GL_STENCIL_TEST);
            g_glStencilFunc(GL_ALWAYS, 1, 1);
            g_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        } else {
            g_glDisable(GL_STENCIL_TEST);
            stencil_stale_drawn();
        }
        g_glUniform1i(s_tex_u.semipass, 0);
        g_glDrawArrays(GL_TRIANGLES, first, count);
        return;
    }
    gl_apply_blend(-1);
    gl_apply_mask_stencil(mask_set, mask_check);
    g_glUniform1i(s_tex_u.semipass, 1);
    g_glDrawArrays(GL_TRIANGLES, first, count);
    gl_apply_blend(cls & 3);
    g_glEnable(GL_STENCIL_TEST);
    if (mask_check) {
        g_glStencilFunc(GL_EQUAL, 0, 1);
        g_glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    } else {
        g_glStencilFunc(GL_ALWAYS, 1, 1);
        g_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
    g_glUniform1i(s_tex_u.semipass, 2);
    g_glDrawArrays(GL_TRIANGLES, first, count);
}

// Bloom-source marking in stencil bit 1 after a flat batch.
void bloom_mark_geo(int n, GLenum what, int semi, int b3d, int lines, int mask_set, int mask_check) {
    g_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    g_glDisable(GL_BLEND);
    g_glEnable(GL_STENCIL_TEST);
    g_glStencilMask(2);
    g_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    g_glUniform1i(s_geo_u.badd, semi == 1 || semi == 3 ? 1 : 0);
    if (semi < 0 && !b3d && !lines) {
        g_glUniform1i(s_geo_u.bcls, 2);
        g_glStencilFunc(GL_ALWAYS, 0, 2);
    } else {
        // A 3D batch holds only 3D triangles, whose codes carry no depth
        // unless depth is on.
        g_glUniform1i(s_geo_u.bcls, b3d ? 3 : 1);
        g_glStencilFunc(GL_ALWAYS, 2, 2);
    }
    g_glDrawArrays(what, 0, n);
    // bcls_end_geo
    g_glUniform1i(s_geo_u.bcls, 0);
    g_glUniform1i(s_geo_u.badd, 0);
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_apply_blend(semi);
    gl_apply_mask_stencil(mask_set, mask_check);
}

// The same after a textured batch; the last colour pass's state comes back.
void bloom_mark_tex(int n, int cls, int b3d, int mask_set, int mask_check) {
    g_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    g_glDisable(GL_BLEND);
    g_glEnable(GL_STENCIL_TEST);
    g_glStencilMask(2);
    g_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    // A class may hold opaque and semi-transparent primitives alike: unless
    // the batch is 3D, its opaque texels clear the mark and additive ones set it.
    if (!b3d) {
        g_glUniform1i(s_tex_u.bcls, 2);
        g_glStencilFunc(GL_ALWAYS, 0, 2);
        g_glDrawArrays(GL_TRIANGLES, 0, n);
    }
    if (b3d || cls >= 0) {
        g_glUniform1i(s_tex_u.bcls, b3d ? 3 : 1);
        g_glStencilFunc(GL_ALWAYS, 2, 2);
        g_glDrawArrays(GL_TRIANGLES, 0, n);
    }
    g_glUniform1i(s_tex_u.bcls, 0);
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g_glStencilMask(1);
    if (cls == 4 && !mask_check) {
        g_glEnable(GL_BLEND);
        g_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        g_glBlendFuncSeparate(GL_ONE, GL_SRC1_ALPHA, GL_ONE, GL_ZERO);
    } else {
        gl_apply_blend(cls < 0 ? -1 : cls & 3);
    }
    gl_apply_mask_stencil(mask_set, mask_check);
}

void set_program_settings(GLuint prog, GLint loc, int value) {
    GLint cur = 0;
    g_glGetIntegerv(GL_CURRENT_PROGRAM, &cur);
    g_glUseProgram(prog);
    g_glUniform1i(loc, value);
    g_glUseProgram(GLuint(cur));
}
}  // namespace

void gl_batch_setup(void) {
    s_geo_u = {g_glGetUniformLocation(g_gl_programs.geometry, "u_bcls"),
               g_glGetUniformLocation(g_gl_programs.geometry, "u_badd"),
               g_glGetUniformLocation(g_gl_programs.geometry, "u_dither"),
               g_glGetUniformLocation(g_gl_programs.geometry, "u_accurate")};
    const auto tex_locations = [](GLuint p) {
        return TexUniforms{g_glGetUniformLocation(p, "u_bcls"),     g_glGetUniformLocation(p, "u_semipass"),
                           g_glGetUniformLocation(p, "u_semimode"), g_glGetUniformLocation(p, "u_maskset"),
                           g_glGetUniformLocation(p, "u_dither"),   g_glGetUniformLocation(p, "u_accurate")};
    };
    s_tex_u = s_tex_u_plain = tex_locations(g_gl_programs.textured);
    gl_filters_setup();
    gl_stencil_setup();
    if (const GLuint f = gl_filters_program()) s_tex_u_filtered = tex_locations(f);
    g_glBindVertexArray(g_gl_arrays.geometry);
    g_glBindBuffer(GL_ARRAY_BUFFER, g_gl_arrays.geometry_buffer);
    g_glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(GlGeoVertex), nullptr);
    g_glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(GlGeoVertex), reinterpret_cast<void*>(8));
    g_glEnableVertexAttribArray(0);
    g_glEnableVertexAttribArray(1);
    g_glBindVertexArray(g_gl_arrays.textured);
    g_glBindBuffer(GL_ARRAY_BUFFER, g_gl_arrays.textured_buffer);
    static const int k_sizes[14] = {2, 2, 4, 2, 2, 1, 1, 4, 1, 1, 1, 4, 1, 1};
    size_t off = 0;
    for (int i = 0; i < 14; ++i) {
        g_glVertexAttribPointer(GLuint(i), k_sizes[i], GL_FLOAT, GL_FALSE, sizeof(GlTexVertex),
                                reinterpret_cast<void*>(off));
        g_glEnableVertexAttribArray(GLuint(i));
        off += size_t(k_sizes[i]) * sizeof(float);
    }
    g_glBindVertexArray(0);
    g_glBindBuffer(GL_ARRAY_BUFFER, 0);
    accurate_apply_uniforms();
    dither_apply_uniforms();
    lod_apply_uniforms();
    g_gl_batch.flat.count = g_gl_batch.textured.count = g_gl_batch.line_count = 0;
    g_stencil_valid = 1;
}

void hr_begin(int clip) {
    const int s = g_gl_scale.target;
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
    g_glViewport(0, 0, 1024 * s, 512 * s);
    g_glEnable(GL_SCISSOR_TEST);
    if (!clip) {
        g_glScissor(0, 0, 1024 * s, 512 * s);
        return;
    }
    const int x1 = std::max(g_gl_draw.area_x1, 0), y1 = std::max(g_gl_draw.area_y1, 0);
    const int x2 = std::min(g_gl_draw.area_x2, 1023), y2 = std::min(g_gl_draw.area_y2, 511);
    if (x1 > x2 || y1 > y2)
        g_glScissor(0, 0, 0, 0);
    else
        g_glScissor(x1 * s, y1 * s, (x2 - x1 + 1) * s, (y2 - y1 + 1) * s);
}

void gl_apply_blend(int semi) {
    g_glBlendEquationSeparate(semi == 2 ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD, GL_FUNC_ADD);
    if (semi < 0) {
        g_glDisable(GL_BLEND);
        return;
    }
    g_glEnable(GL_BLEND);
    switch (semi & 3) {
    case 0:
        g_glBlendColor(0, 0, 0, g_gl_draw_settings.accurate_blend ? 128.0f / 255.0f : 0.5f);
        g_glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, GL_ONE, GL_ZERO);
        break;
    case 3:
        g_glBlendColor(0, 0, 0, g_gl_draw_settings.accurate_blend ? 64.0f / 255.0f : 0.25f);
        g_glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE, GL_ONE, GL_ZERO);
        break;
    default:
        g_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
        break;
    }
}

void gl_apply_mask_stencil(int mask_set, int mask_check) {
    g_glEnable(GL_STENCIL_TEST);
    g_glStencilMask(1);
    if (mask_check) {
        g_glStencilFunc(GL_EQUAL, 0, 1);
        g_glStencilOp(GL_KEEP, GL_KEEP, mask_set ? GL_INVERT : GL_KEEP);
    } else {
        g_glStencilFunc(GL_ALWAYS, mask_set ? 1 : 0, 1);
        g_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
}

void gl_batch_draw_flat(const GlGeoVertex* v, int n, GLenum what, int semi, int mask_set, int mask_check,
                        int depth, int b3d, int lines, const int* line_at, int scale) {
    geo_draw_bound(v, n, what, semi, mask_set, mask_check, depth, lines, line_at, scale);
    if (bloom_marking() && depth != 2) bloom_mark_geo(n, what, semi, b3d, lines, mask_set, mask_check);
}

void gl_batch_draw_tex(const GlTexVertex* v, int n, int cls, int mask_set, int mask_check, int depth, GLuint vram,
                       GLuint palette, GLuint hd, int filtered, int b3d) {
    const GLuint fp = filtered ? gl_filters_program() : 0;
    const GLuint program = fp ? fp : g_gl_programs.textured;
    g_glUseProgram(program);
    s_tex_u = fp ? s_tex_u_filtered : s_tex_u_plain;
    g_glActiveTexture(GL_TEXTURE0);
    g_glBindTexture(GL_TEXTURE_2D, vram);
    g_glActiveTexture(GL_TEXTURE1);
    g_glBindTexture(GL_TEXTURE_2D, palette);
    g_glActiveTexture(GL_TEXTURE2);
    g_glBindTexture(GL_TEXTURE_2D, hd ? hd : g_gl_surfaces.upload_tex);
    g_glActiveTexture(GL_TEXTURE0);
    g_glUniform1i(s_tex_u.maskset, mask_set);
    g_glBindVertexArray(g_gl_arrays.textured);
    g_glBindBuffer(GL_ARRAY_BUFFER, g_gl_arrays.textured_buffer);
    g_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * GLsizeiptr(sizeof(GlTexVertex)), v, GL_STREAM_DRAW);
    // A depth-tested batch is tested against the depth of earlier batches
    // only; its own depth is written after its colour passes.
    depth_apply_ex(depth, program);
    tex_draw_passes_ex(0, n, cls, mask_set, mask_check);
    if (bloom_marking() && b3d >= 0) bloom_mark_tex(n, cls, b3d, mask_set, mask_check);
    depth_restore_ex(depth, program, 1, GL_TRIANGLES, 0, n);
    g_glActiveTexture(GL_TEXTURE2);
    g_glBindTexture(GL_TEXTURE_2D, 0);
    g_glActiveTexture(GL_TEXTURE1);
    g_glBindTexture(GL_TEXTURE_2D, 0);
    g_glActiveTexture(GL_TEXTURE0);
}

void batch_site_note(int table, int site) {
    if (table == 0 ? g_gl_batch.textured.count == 0 : g_gl_batch.flat.count == 0) return;
    SiteEntry* t = s_stats.sites[table == 0 ? 0 : 1];
    for (int i = 0; i < k_site_slots; ++i) {
        SiteEntry& e = t[(site + i) & (k_site_slots - 1)];
        if (e.count && e.code == site) {
            ++e.count;
            return;
        }
        if (!e.count) {
            e.code = site;
            e.count = 1;
            return;
        }
    }
}

void flush_batches(int site) {
    batch_site_note(1, site);
    flush_flat_batch_impl();
    batch_site_note(0, site);
    flush_tex_batch_impl();
}

void flush_flat_batch_impl(void) {
    if (!g_gl_batch.flat.count) return;
    // Lines are drawn at once as native lines: queued wide draws go first so
    // the order holds (window tiles keep their own queue order).
    if (g_gl_batch.flat.mode == 1 && g_gl_present_surfaces.hiw_count == 0) hiw_flush_queue();
    const int n = g_gl_batch.flat.count, mode = g_gl_batch.flat.mode, semi = g_gl_batch.flat.semi,
              mask = g_gl_batch.flat.mask, depth = g_gl_batch.flat.depth, b3d = g_gl_batch.flat.b3d;
    const int gate = g_gl_batch.flat.gate;
    const int lines = g_gl_batch.line_count;
    g_gl_batch.flat.count = 0;
    g_gl_batch.line_count = 0;
    if (!g_gl_context.pipeline_ready) return;
    ++s_stats.flat_flushes;
    const GLenum what = mode == 1 ? GL_LINES : GL_TRIANGLES;
    // The line records follow the vertices (the batch leaves room for them).
    if (lines && what == GL_TRIANGLES)
        std::memcpy(&g_gl_batch_vertices.flat[n], &g_gl_batch_vertices.lines[0][0],
                    size_t(lines) * 2 * sizeof(GlGeoVertex));
    const int* at = lines && what == GL_TRIANGLES ? g_gl_batch_vertices.line_at : nullptr;
    hr_begin(1);
    gl_batch_draw_flat(g_gl_batch_vertices.flat, n, what, semi, mask, g_gl_draw.mask_check, depth, b3d, lines, at,
                       g_gl_scale.target);
    gl_state_settle();
    hiw_queue_flat(g_gl_batch_vertices.flat, n, what, semi, mask, depth, b3d, at ? lines : 0, at, gate);
}

void flush_line_batch(void) {
    if (g_gl_batch.flat.count && g_gl_batch.flat.mode == 1) flush_flat_batch_impl();
}

void flush_tex_batch_impl(void) {
    if (!g_gl_batch.textured.count) return;
    const int n = g_gl_batch.textured.count, mask = g_gl_batch.textured.mask;
    const int cls = int32_t(uint32_t(g_gl_batch.textured.semi & 0xFFFFFFFFu));
    const GLuint bank = g_gl_batch.textured.bank_tex, hd = g_gl_batch.textured.hd_tex;
    const int live = g_gl_batch.textured.bank_live_clut;
    std::memcpy(s_draw_box, g_gl_batch.textured.box, sizeof s_draw_box);
    g_gl_batch.textured.count = 0;
    if (!g_gl_context.pipeline_ready) return;
    ++s_stats.total;
    ++s_stats.cw_batches;
    const auto t0 = std::chrono::steady_clock::now();
    ++s_flush_depth;
    hr_begin(1);
    const int filtered = g_gl_batch.textured.filtered;
    g_gl_batch.textured.filtered = 0;
    const GLuint vram = bank ? bank : g_gl_surfaces.vram_raw_tex,
                 palette = bank && !live ? bank : g_gl_surfaces.vram_raw_tex;
    gl_batch_draw_tex(g_gl_batch_vertices.textured, n, cls, mask, g_gl_draw.mask_check, g_gl_batch.textured.depth, vram,
                      palette, hd, filtered, g_gl_batch.textured.b3d);
    gl_state_settle();
    hiw_queue_tex(g_gl_batch_vertices.textured, n, cls, mask, g_gl_batch.textured.depth, vram, palette, hd, filtered,
                  g_gl_batch.textured.gate);
    if (--s_flush_depth == 0)
        s_stats.cw_flush_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

uint64_t gl_batch_policy_lle(int semi, int mask_check, int bank_batchable) {
    uint32_t cls;
    if (semi < 0)
        cls = 0xFFFFFFFFu;
    else
        cls = (mask_check || semi == 2) ? uint32_t(semi & 3) : 4u;
    return uint64_t(cls) | (bank_batchable ? 0 : (1ull << 32));
}

uint64_t gl_batch_policy_hle(int semi, int mask_check, int bank_batchable) {
    if (!mask_check && semi != 2) return 4u | (bank_batchable ? 0 : (1ull << 32));
    return gl_batch_policy_lle(semi, mask_check, bank_batchable);
}

extern "C" uint64_t gl_batch_classify(int semi, int mask_check, int bank_batchable) {
    return gl_batch_policy_hle(semi, mask_check, bank_batchable);
}

extern "C" const char* gl_batch_policy_name(void) { return "HLE"; }

int tex_batch_add(const GlTexKeys& k, const GlTexVertex* v) {
    if (g_gl_batch.flat.count) {
        batch_site_note(1, k_site_textured);
        flush_flat_batch_impl();
    }
    int reason = -1;
    if (g_gl_batch.textured.count) {
        const bool alone = (k.cls >> 32) & 1;
        const bool twin_differs = k.twin[0] != g_gl_batch.textured.twin[0] ||
                                  k.twin[1] != g_gl_batch.textured.twin[1] ||
                                  k.twin[2] != g_gl_batch.textured.twin[2] || k.twin[3] != g_gl_batch.textured.twin[3];
        if (alone || k.bank_tex != g_gl_batch.textured.bank_tex ||
            k.bank_live_clut != g_gl_batch.textured.bank_live_clut || k.hd_tex != g_gl_batch.textured.hd_tex)
            reason = k_break_source;
        else if (k.cls != g_gl_batch.textured.semi)
            reason = k_break_semi;
        else if (g_gl_draw.mask_set != g_gl_batch.textured.mask)
            reason = k_break_mask;
        else if (g_gl_draw.mask_check && k.filter != g_gl_batch.textured.filter)
            reason = k_break_filter;
        else if (k.gate != g_gl_batch.textured.gate)
            reason = k_break_gate;
        else if ((g_gl_draw.mask_check || !s_tw_batching) && twin_differs)
            reason = k_break_window;
        else if (k.depth != g_gl_batch.textured.depth || (bloom_marking() && k.b3d != g_gl_batch.textured.b3d))
            reason = k_break_depth;
        else if (g_gl_batch.textured.count >= k_batch_cap - 2)
            reason = k_break_full;
        if (reason >= 0) {
            ++s_stats.reason[reason];
            batch_site_note(0, reason == k_break_full ? k_site_tex_full : k_site_tex_key);
            flush_tex_batch_impl();
        }
    }
    if (!g_gl_batch.textured.count) {
        g_gl_batch.textured.semi = k.cls;
        g_gl_batch.textured.mask = g_gl_draw.mask_set;
        g_gl_batch.textured.filter = k.filter;
        g_gl_batch.textured.gate = k.gate;
        g_gl_batch.textured.depth = k.depth;
        g_gl_batch.textured.b3d = k.b3d;
        g_gl_batch.textured.bank_tex = k.bank_tex;
        g_gl_batch.textured.bank_live_clut = k.bank_live_clut;
        g_gl_batch.textured.hd_tex = k.hd_tex;
        std::memcpy(g_gl_batch.textured.twin, k.twin, sizeof g_gl_batch.textured.twin);
        g_gl_batch.textured.box[0] = g_gl_batch.textured.box[2] = v[0].x;
        g_gl_batch.textured.box[1] = g_gl_batch.textured.box[3] = v[0].y;
    }
    for (int i = 0; i < 3; ++i) {
        g_gl_batch.textured.box[0] = std::min(g_gl_batch.textured.box[0], v[i].x);
        g_gl_batch.textured.box[1] = std::min(g_gl_batch.textured.box[1], v[i].y);
        g_gl_batch.textured.box[2] = std::max(g_gl_batch.textured.box[2], v[i].x);
        g_gl_batch.textured.box[3] = std::max(g_gl_batch.textured.box[3], v[i].y);
    }
    std::memcpy(&g_gl_batch_vertices.textured[g_gl_batch.textured.count], v, 3 * sizeof(GlTexVertex));
    g_gl_batch.textured.count += 3;
    if (k.filter != 0 || k.hd_tex != 0) g_gl_batch.textured.filtered = 1;
    if ((k.cls >> 32) & 1) {
        batch_site_note(0, k_site_tex_alone);
        flush_tex_batch_impl();
    }
    return reason;
}

int bd_prim_gate(const float* xs, int count, int textured) {
    // Gates matter only for batches drawn into a native-wide surface. On the
    // render thread the record's tag carries the widescreen layer's answers
    // of the moment it was recorded.
    const bool rth = rt_on_render_thread() != 0;
    if (!wide_surface_current() || !(rth ? g_rt_exec.prim : g_ws_bd_stretch_on)) return 0;
    if (!textured && rth_ws_flat_backdrop()) return 1;
    if (g_ws_bd_phase_mode) return (rth ? g_rt_exec.backdrop : psx_ws_prim_in_backdrop()) & 3;
    const int inner = g_gl_present_surfaces.wide_w - 2 * g_gl_present_surfaces.wide_off;
    if (inner >= g_gl_present_surfaces.wide_w || (rth ? g_rt_exec.tagged : psx_ws_prim_is_tagged())) return 0;
    if (!xs || count < 1) return 0;
    float x0 = xs[0], x1 = xs[0];
    for (int i = 1; i < count; ++i) {
        x0 = std::min(x0, xs[i]);
        x1 = std::max(x1, xs[i]);
    }
    // A primitive drawn for the 4:3 picture: it stays within the display's
    // columns, give or take the threshold.
    const float left = float(g_wide_cur_base - g_ws_bd_phase_thresh);
    const float right = float(g_wide_cur_base + inner + g_ws_bd_phase_thresh);
    return x0 >= left && x1 <= right ? 1 : 0;
}

// Makes room in the flat batch for a primitive of these keys: a batch of
// other keys, or one with fewer than `spare` + 1 places left, is drawn first.
// Mode-1 batches are only ever opened here with b3d 0, so testing it for
// them changes nothing.
static inline void flat_batch_join(int mode, int semi, int gate, int depth, int b3d, int spare) {
    auto& f = g_gl_batch.flat;
    if (f.count) {
        const bool joins = f.mode == mode && f.semi == semi && f.mask == g_gl_draw.mask_set && f.gate == gate &&
                           f.depth == depth && f.b3d == b3d;
        if (!joins || f.count >= k_batch_cap - spare) {
            batch_site_note(1, joins ? k_site_flat_full : k_site_flat_key);
            flush_flat_batch_impl();
        }
    }
    if (!f.count) {
        f.mode = mode;
        f.semi = semi;
        f.mask = g_gl_draw.mask_set;
        f.gate = gate;
        f.depth = depth;
        f.b3d = b3d;
    }
}

int gpu_geometry(int primitive, const float* xs, const float* ys, const uint16_t* colours, int count, int semi) {
    if (!g_gl_context.pipeline_ready || (count != 2 && count != 3)) return 0;
    if (g_gl_batch.textured.count) {
        batch_site_note(0, k_site_geometry);
        flush_tex_batch_impl();
    }
    flush_cpu_upload();
    mark_written(xs, ys, count);
    const bool dither = g_gl_draw.prim_shaded && g_gl_draw.dither && g_gl_draw_settings.dither_mode != 0;
    const float code = float(g_gl_draw.mask_set ? 1 : 0) + (dither ? 262144.0f : 0.0f);

    if (primitive == k_geo_lines && count == 2) {
        const int gate = bd_prim_gate(xs, 2, 0);
        if (g_gl_scale.target == 1 && !g_gl_scale.high_res_window && wide_surface_current() && gate == 0) {
            flat_batch_join(1, semi, 0, 0, 0, 1);
            g_gl_batch_vertices.flat[g_gl_batch.flat.count++] = geo_vertex(xs[0], ys[0], colours[0], code);
            g_gl_batch_vertices.flat[g_gl_batch.flat.count++] = geo_vertex(xs[1], ys[1], colours[1], code);
            return 1;
        }
        if (g_gl_scale.output >= 2 && gate == 0) {
            flat_batch_join(0, semi, 0, 0, 0, 5);
            if (g_gl_scale.high_res_window && g_gl_batch.line_count < k_fbl_cap) {
                g_gl_batch_vertices.lines[g_gl_batch.line_count][0] =
                    geo_vertex(xs[0] + 0.5f, ys[0] + 0.5f, colours[0], code);
                g_gl_batch_vertices.lines[g_gl_batch.line_count][1] =
                    geo_vertex(xs[1] + 0.5f, ys[1] + 0.5f, colours[1], code);
                g_gl_batch_vertices.line_at[g_gl_batch.line_count++] = g_gl_batch.flat.count;
            }
            line_quad(xs, ys, colours, code, &g_gl_batch_vertices.flat[g_gl_batch.flat.count]);
            g_gl_batch.flat.count += 6;
            return 1;
        }
        // Drawn at once.
        batch_site_note(1, k_site_line_now);
        flush_flat_batch_impl();
        ++s_stats.flat_flushes;
        GlGeoVertex v[6];
        int n = 2;
        GLenum what = GL_LINES;
        if (g_gl_scale.target >= 2) {
            line_quad(xs, ys, colours, code, v);
            n = 6;
            what = GL_TRIANGLES;
        } else {
            // The pixel-centre shift already puts the end points on the centres.
            v[0] = geo_vertex(xs[0], ys[0], colours[0], code);
            v[1] = geo_vertex(xs[1], ys[1], colours[1], code);
        }
        geo_draw(v, n, what, semi, g_gl_draw.mask_set, g_gl_draw.mask_check);
        if (bloom_marking()) bloom_mark_geo(n, what, semi, 0, 1, g_gl_draw.mask_set, g_gl_draw.mask_check);
        gl_state_settle();
        return 1;
    }
    if (primitive != k_geo_triangles || count != 3) return 0;

    const int gate = bd_prim_gate(xs, 3, 0);
    const int depth =
        gl_depth_triangle_tested(semi < 0, g_gl_triangle.xy_valid, g_gl_triangle.z_valid, g_gl_triangle.z);
    const int b3d = bloom_marking() && g_gl_triangle.xy_valid && g_gl_triangle.z_valid ? 1 : 0;
    float px[3] = {xs[0], xs[1], xs[2]}, py[3] = {ys[0], ys[1], ys[2]};
    float pz[3] = {g_gl_triangle.z[0], g_gl_triangle.z[1], g_gl_triangle.z[2]};
    uint16_t pc[3] = {colours[0], colours[1], colours[2]};
    float codes[3] = {code, code, code};
    if (depth) {
        depth_before_tri(g_gl_triangle.z);
        float bary[9];
        if (g_pgxp_seam && seam_expand(px, py, seam_width(g_pgxp_seam, g_gl_scale.output), bary)) {
            float col[3][3];
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k) col[i][k] = float((colours[i] >> (5 * k)) & 31);
            const float w[3] = {1.0f / pz[0], 1.0f / pz[1], 1.0f / pz[2]};
            seam_attr(bary, &col[0][0], 3, 0, 3, g_pgxp_cpersp ? w : nullptr);
            for (int i = 0; i < 3; ++i) {
                pc[i] = uint16_t(colours[i] & 0x8000);
                for (int k = 0; k < 3; ++k)
                    pc[i] |= uint16_t(std::clamp(int(std::lround(col[i][k])), 0, 31) << (5 * k));
            }
            seam_depths(bary, pz);
        }
        for (int i = 0; i < 3; ++i) codes[i] = gl_geo_depth_code(g_gl_draw.mask_set, pz[i], g_pgxp_cpersp, dither);
    }
    pgxp_tri_log_tri('G', depth, semi, px, py, g_gl_triangle.z_valid ? pz : nullptr);
    flat_batch_join(0, semi, gate, depth, b3d, 2);
    for (int i = 0; i < 3; ++i)
        g_gl_batch_vertices.flat[g_gl_batch.flat.count++] = geo_vertex(px[i], py[i], pc[i], codes[i]);
    return 1;
}

void accurate_apply_uniforms(void) {
    if (!g_gl_programs.geometry || !g_gl_programs.textured) return;
    set_program_settings(g_gl_programs.geometry, g_glGetUniformLocation(g_gl_programs.geometry, "u_accurate"),
                         g_gl_draw_settings.accurate_blend);
    set_program_settings(g_gl_programs.textured, g_glGetUniformLocation(g_gl_programs.textured, "u_accurate"),
                         g_gl_draw_settings.accurate_blend);
    if (const GLuint f = gl_filters_program())
        set_program_settings(f, g_glGetUniformLocation(f, "u_accurate"), g_gl_draw_settings.accurate_blend);
}

void dither_apply_uniforms(void) {
    if (!g_gl_programs.geometry || !g_gl_programs.textured) return;
    set_program_settings(g_gl_programs.geometry, g_glGetUniformLocation(g_gl_programs.geometry, "u_dither"),
                         g_gl_draw_settings.dither_mode);
    set_program_settings(g_gl_programs.textured, g_glGetUniformLocation(g_gl_programs.textured, "u_dither"),
                         g_gl_draw_settings.dither_mode);
    if (const GLuint f = gl_filters_program())
        set_program_settings(f, g_glGetUniformLocation(f, "u_dither"), g_gl_draw_settings.dither_mode);
}

extern "C" void gl_renderer_set_accurate_blending(int on) {
    gl_rth_acquire("accurate_blending");
    if (!g_gl_context.handle || !g_gl_context.pipeline_ready) {
        g_gl_draw_settings.accurate_blend = on ? 1 : 0;
        return;
    }
    flush_batches(k_site_accurate);
    hiw_flush_queue();
    g_gl_draw_settings.accurate_blend = on ? 1 : 0;
    accurate_apply_uniforms();
}

extern "C" int gl_renderer_accurate_blending(void) { return g_gl_draw_settings.accurate_blend; }

extern "C" void gl_renderer_set_dithering(int mode) {
    gl_rth_acquire("dithering");
    const int m = (mode == 1 || mode == 2) ? mode : 0;
    if (m == g_gl_draw_settings.dither_mode) return;
    if (!g_gl_context.handle || !g_gl_context.pipeline_ready) {
        g_gl_draw_settings.dither_mode = m;
        return;
    }
    flush_batches(k_site_dithering);
    hiw_flush_queue();
    g_gl_draw_settings.dither_mode = m;
    dither_apply_uniforms();
}

extern "C" int gl_renderer_dithering(void) { return g_gl_draw_settings.dither_mode; }

void lod_apply_uniforms(void) {
    const GLuint f = gl_filters_program();
    if (!f) return;
    GLint cur = 0;
    g_glGetIntegerv(GL_CURRENT_PROGRAM, &cur);
    g_glUseProgram(f);
    g_glUniform1f(g_glGetUniformLocation(f, "u_aniso"), float(g_gl_draw_settings.anisotropy));
    g_glUseProgram(GLuint(cur));
}

extern "C" void gl_renderer_set_texture_lod(int on, int anisotropy) {
    gl_rth_acquire("texture_lod");
    const int aniso = anisotropy < 1 ? 1 : anisotropy > 16 ? 16 : anisotropy;
    if (!g_gl_context.handle || !g_gl_context.pipeline_ready) {
        g_gl_draw_settings.texture_lod = on ? 1 : 0;
        g_gl_draw_settings.anisotropy = aniso;
        return;
    }
    flush_batches(k_site_texture_lod);
    hiw_flush_queue();
    g_gl_draw_settings.texture_lod = on ? 1 : 0;
    g_gl_draw_settings.anisotropy = aniso;
    lod_apply_uniforms();
}

extern "C" int gl_renderer_texture_lod(void) { return g_gl_draw_settings.texture_lod; }
extern "C" int gl_renderer_anisotropy(void) { return g_gl_draw_settings.anisotropy; }

extern "C" int gl_renderer_set_texture_window_batching(int on) {
    gl_rth_acquire("set_texture_window_batching");
    if (g_gl_context.pipeline_ready) flush_batches(k_site_window_batching);
    s_tw_batching = on ? 1 : 0;
    return s_tw_batching;
}

extern "C" int gl_renderer_get_texture_window_batching(void) { return s_tw_batching; }

extern "C" void gl_renderer_batch_diag(GlBatchDiag* out) {
    gl_rth_acquire("batch_diag");
    if (!out) return;
    out->total = s_stats.total;
    std::memcpy(out->reason, s_stats.reason, sizeof out->reason);
}

extern "C" int gl_renderer_batch_sites(int table, int32_t* codes, uint64_t* counts, int max) {
    gl_rth_acquire("batch_sites");
    const SiteEntry* t = s_stats.sites[table == 1 ? 1 : 0];
    int n = 0;
    for (int i = 0; i < k_site_slots && n < max; ++i) {
        if (!t[i].count) continue;
        if (codes) codes[n] = t[i].code;
        if (counts) counts[n] = t[i].count;
        ++n;
    }
    return n;
}

extern "C" uint64_t gl_renderer_flat_flushes(void) { return s_stats.flat_flushes; }

extern "C" void gl_batch_power_on_reset(void) {
    g_gl_draw = {};
    g_gl_batch = {};
    std::memset(s_draw_box, 0, sizeof s_draw_box);
    s_stats = {};
    s_flush_depth = 0;
    s_tw_batching = 0;
}
