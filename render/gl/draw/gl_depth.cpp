/*
 * Decides which triangles with precise depth are depth-tested, clears the depth buffer only when
 * such a triangle needs it, and widens triangles to hide seams. Callers test eligibility first,
 * then call depth_before_tri before queuing the triangle; depth_apply_ex and depth_restore_ex
 * bracket the GL draw of the batch. Events that spoil the stored depth merely mark it, and the
 * next tested triangle pays for the clear. Seam expansion yields barycentric weights, from which
 * attributes and depths are recomputed for the moved corners. Tuning values come from the
 * environment and are kept until it is reset.
 */
#include "render/gl/draw/gl_depth.h"

#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_entry.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "runtime/host/env.h"

int g_pgxp_depth = 0, g_pgxp_cpersp = 0, g_pgxp_seam = 0;
float g_pgxp_depth_threshold = 4096.0f;
int g_pgxp_render_wanted = 0;
// g_depth_need_clear reads backwards: 0 means a clear is still owed, 1 means the buffer has been
// cleared since the last invalidation.
int g_depth_need_clear = 0, g_depth_need_reason = k_depth_reason_option, g_depth_used = 0;
float g_depth_last_avg = 0.0f;
// g_depth_clear_reason is indexed by the k_depth_reason values, so a sixth reason needs a larger
// array and a new clamp in depth_before_tri.
uint64_t g_depth_tris = 0, g_depth_clears = 0, g_depth_clear_reason[5] = {}, g_seam_tris = 0;

namespace {

// Cached environment settings; `read` tells a filled cache from a reset one, since zero is a legal
// value for the numbers.
struct DepthEnv {
    bool read;
    float tol, near_limit, seam_px;
    std::string log_path;
};
DepthEnv s_env = {};

void forget_env() { s_env = {}; }

// Fills the cache on first use and registers forget_env, so a reset of the environment makes the
// next call read everything again.
const DepthEnv& env() {
    if (s_env.read) return s_env;
    env_on_reset(forget_env);
    s_env.read = true;
    auto num = [](const char* name, float fallback) {
        return float(env_real(name, fallback, -FLT_MAX, FLT_MAX, ENV_WHOLE));
    };
    // A tolerance outside 0 to 0.5 is pulled to the nearer end, so 0.8 becomes 0.5.
    s_env.tol = std::clamp(num("PSX_PGXP_DEPTH_TOL", 0.02f), 0.0f, 0.5f);
    s_env.near_limit = num("PSX_PGXP_DEPTH_NEAR", 1024.0f);
    s_env.seam_px = std::max(num("PSX_PGXP_SEAM_PX", 1.0f), 0.0f);
    const char* log = env_text("PSX_PGXP_TRI_LOG");
    s_env.log_path = log ? log : "";
    return s_env;
}

std::FILE* s_log = nullptr;

// The result is cached, so a change to any of its four inputs shows only after this runs again.
void update_wanted() {
    // The post effects' mask also needs the marks drawn.
    g_pgxp_render_wanted = (g_pgxp_depth || g_pgxp_cpersp || g_pgxp_seam || g_bcls_on) ? 1 : 0;
}

// One opaque rectangle on the far plane over the drawing area, reaching 1024
// pixels beyond its sides for surfaces wider than the area, drawn at once
// through the flat batch with colour writes off.
void put_depth_clear_rect() {
    if (!g_gl_context.handle || !g_gl_context.pipeline_ready) return;
    // The area is inclusive, hence the +1 on the far sides: x2 = 319 gives a right edge of 320 +
    // 1024 = 1344. Only x is extended.
    const float x0 = float(g_gl_draw.area_x1 - 1024), x1 = float(g_gl_draw.area_x2 + 1 + 1024);
    const float y0 = float(g_gl_draw.area_y1), y1 = float(g_gl_draw.area_y2 + 1);
    // The last value, -1, is the code that gl_geo_depth_decode reads as a depth-clear vertex.
    const GlGeoVertex a = {x0, y0, 0, 0, 0, -1.0f}, b = {x1, y0, 0, 0, 0, -1.0f};
    const GlGeoVertex c = {x0, y1, 0, 0, 0, -1.0f}, d = {x1, y1, 0, 0, 0, -1.0f};
    g_gl_batch.flat.mode = 0;
    g_gl_batch.flat.semi = -1;
    g_gl_batch.flat.mask = g_gl_draw.mask_set;
    g_gl_batch.flat.gate = 0;
    g_gl_batch.flat.depth = 2;
    g_gl_batch.flat.b3d = 0;
    // Writes from index 0 of the shared flat batch, so whatever was queued there must already be
    // flushed. The two triangles a-b-c and b-c-d share the diagonal b-c.
    g_gl_batch_vertices.flat[0] = a;
    g_gl_batch_vertices.flat[1] = b;
    g_gl_batch_vertices.flat[2] = c;
    g_gl_batch_vertices.flat[3] = b;
    g_gl_batch_vertices.flat[4] = c;
    g_gl_batch_vertices.flat[5] = d;
    g_gl_batch.flat.count = 6;
    flush_flat_batch_impl();
}

}  // namespace

// One near corner is enough to refuse the test: with the default limit of 1024, depths 1000, 3000
// and 3000 give 0.
int gl_depth_triangle_tested(int opaque, int precise_positions, int precise_depths, const float* z) {
    if (!opaque || !g_pgxp_depth || !precise_positions || !precise_depths || !z) return 0;
    return std::min({z[0], z[1], z[2]}) >= env().near_limit ? 1 : 0;
}

// Only records that a clear is owed; no GL call happens here. Several invalidations before the
// next tested triangle cost one clear, counted under the latest reason.
void depth_invalidate(int reason) {
    if (reason != k_depth_reason_option && !g_depth_used) return;
    g_depth_need_clear = 0;
    g_depth_need_reason = reason;
}

// Compares the mean depth with that of the previous tested triangle, not with a running maximum.
// At the default threshold, going from 1000 to 5096 is a rise of 4096 and clears; a slow climb in
// smaller steps never does. A threshold of 0 or less turns this check off.
int depth_before_tri(const float* z) {
    const float a = (z[0] + z[1] + z[2]) * 0.33333334f;
    bool clear = !g_depth_need_clear;
    if (g_depth_used && g_pgxp_depth_threshold > 0.0f && a - g_depth_last_avg >= g_pgxp_depth_threshold) {
        g_depth_need_reason = k_depth_reason_rise;
        clear = true;
    }
    g_depth_last_avg = a;
    if (clear) {
        g_depth_need_clear = 1;
        // Queued triangles belong to the old depth contents, so they must be drawn before the
        // rectangle wipes them; this also empties the flat batch that the rectangle reuses.
        if (g_gl_context.handle && g_gl_context.pipeline_ready) flush_batches(k_site_depth_clear);
        put_depth_clear_rect();
        ++g_depth_clears;
        ++g_depth_clear_reason[std::clamp(g_depth_need_reason, 0, 4)];
        if (std::FILE* f = pgxp_tri_log()) std::fputs("C\n", f);
    }
    g_depth_used = 1;
    ++g_depth_tris;
    return clear ? 1 : 0;
}

void depth_apply_ex(int mode, unsigned program) {
    if (mode == 0 || !g_gl_context.handle) return;
    g_glEnable(GL_DEPTH_TEST);
    // GL writes depth only while the depth test is enabled, so the clear keeps it on and uses
    // GL_ALWAYS to let the far plane replace nearer values.
    if (mode == 2) {
        g_glDepthMask(GL_TRUE);
        g_glDepthFunc(GL_ALWAYS);
        g_glDisable(GL_STENCIL_TEST);
        g_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        return;
    }
    // The colour pass must not store depth, because its values are shifted by the tolerance;
    // depth_restore_ex writes the unshifted ones.
    g_glDepthMask(GL_FALSE);
    g_glDepthFunc(GL_LEQUAL);
    g_glUseProgram(program);
    g_glUniform1f(g_glGetUniformLocation(program, "u_zbias"), env().tol);
}

void depth_restore_ex(int mode, unsigned program, int textured, unsigned primitive, int first, int count) {
    if (mode == 0 || !g_gl_context.handle) return;
    if (mode == 1) {
        // With the bias back at 0 and the comparison still GL_LEQUAL, a fragment that passed only
        // thanks to the tolerance leaves the stored depth as it was. Stored depth therefore never
        // moves farther away in this pass.
        g_glUseProgram(program);
        g_glUniform1f(g_glGetUniformLocation(program, "u_zbias"), 0.0f);
        // Stencil and blend states belong to the caller and are put back after the depth pass.
        const GLboolean stencil = g_glIsEnabled(GL_STENCIL_TEST), blend = g_glIsEnabled(GL_BLEND);
        g_glDisable(GL_STENCIL_TEST);
        g_glDisable(GL_BLEND);
        g_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        g_glDepthMask(GL_TRUE);
        if (textured) g_glUniform1i(g_glGetUniformLocation(program, "u_semipass"), 0);
        g_glDrawArrays(GLenum(primitive), first, count);
        g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (stencil) g_glEnable(GL_STENCIL_TEST);
        if (blend) g_glEnable(GL_BLEND);
    }
    g_glDepthMask(GL_TRUE);
    g_glDisable(GL_DEPTH_TEST);
    if (mode == 2) {
        g_glDepthFunc(GL_LEQUAL);
        g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
}

// The result is in native pixels: mode 1 with the default of 1 output pixel at scale 4 gives 0.25,
// while mode 2 gives 0.5 at any scale from 2 up.
float seam_width(int mode, int out_scale) {
    if (out_scale < 2) return 0.0f;
    if (mode == 2) return 0.5f;
    if (mode == 1) return env().seam_px / float(out_scale);
    return 0.0f;
}

// On a 0 return the positions and `bary` are untouched. The negated comparison also refuses a NaN
// width.
int seam_expand(float* xs, float* ys, float width, float bary[9]) {
    if (!(width > 0.0f)) return 0;
    const double x0 = xs[0], y0 = ys[0], x1 = xs[1], y1 = ys[1], x2 = xs[2], y2 = ys[2];
    const double area2 = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (std::fabs(area2) < 1e-4) return 0;
    // The winding sign turns the edge normals outward for both orientations, so the triangle grows
    // whichever way it is wound.
    const double sgn = area2 > 0 ? 1.0 : -1.0;
    double nx[3], ny[3];
    for (int e = 0; e < 3; ++e) {
        const double dx = double(xs[(e + 1) % 3]) - xs[e], dy = double(ys[(e + 1) % 3]) - ys[e];
        const double len = std::hypot(dx, dy);
        if (len < 1e-5) return 0;
        nx[e] = sgn * dy / len;
        ny[e] = -sgn * dx / len;
    }
    double px[3], py[3];
    for (int i = 0; i < 3; ++i) {
        const int a = (i + 2) % 3, b = i;  // the edges ending and starting at vertex i
        double mx = nx[a] + nx[b], my = ny[a] + ny[b];
        // Dividing the summed normals by 1 + their dot product moves both edges out by exactly
        // `width`. For normals (-1,0) and (0,-1) the divisor is 1, so with width 0.5 a corner at
        // (0,0) goes to (-0.5,-0.5).
        const double div = 1.0 + nx[a] * nx[b] + ny[a] * ny[b];
        // At very sharp corners the divisor nears 0 and the mitre would shoot far out, so the
        // shift is held to twice the width.
        if (div < 0.25) {
            const double len = std::hypot(mx, my);
            if (len > 0) mx *= 2.0 / len, my *= 2.0 / len;
        } else {
            mx /= div;
            my /= div;
        }
        px[i] = xs[i] + width * mx;
        py[i] = ys[i] + width * my;
    }
    // Moved corners lie outside the old triangle, so weights can be negative: in the triangle
    // (0,0), (1,0), (0,1), the point (-0.5,-0.5) gets 2, -0.5, -0.5.
    for (int i = 0; i < 3; ++i) {
        const double b1 = ((px[i] - x0) * (y2 - y0) - (x2 - x0) * (py[i] - y0)) / area2;
        const double b2 = ((x1 - x0) * (py[i] - y0) - (px[i] - x0) * (y1 - y0)) / area2;
        bary[3 * i] = float(1.0 - b1 - b2);
        bary[3 * i + 1] = float(b1);
        bary[3 * i + 2] = float(b2);
    }
    for (int i = 0; i < 3; ++i) {
        xs[i] = float(px[i]);
        ys[i] = float(py[i]);
    }
    ++g_seam_tris;
    return 1;
}

// Results go to a side buffer first, because each new corner needs the old values of all three. At
// most 8 floats per vertex are handled.
void seam_attr(const float bary[9], float* first, int stride, int offset, int count, const float* weights) {
    float out[3][8] = {};
    count = std::min(count, 8);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < count; ++c) {
            double num = 0, den = 0, plain = 0;
            for (int j = 0; j < 3; ++j) {
                const double v = first[j * stride + offset + c], b = bary[3 * i + j];
                plain += b * v;
                if (weights) {
                    num += b * weights[j] * v;
                    den += b * weights[j];
                }
            }
            // Extrapolation can drive the weighted sum to zero or below; the plain interpolation
            // then stands in for the division.
            out[i][c] = float((weights && den > 1e-12) ? num / den : plain);
        }
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < count; ++c) first[i * stride + offset + c] = out[i][c];
}

void seam_depths(const float bary[9], float* z) {
    const bool large = z[0] > 65535.0f || z[1] > 65535.0f || z[2] > 65535.0f;
    float out[3];
    for (int i = 0; i < 3; ++i) {
        double inv = 0;
        for (int j = 0; j < 3; ++j) inv += z[j] > 0 ? bary[3 * i + j] / z[j] : 0.0;
        out[i] = large ? 2147483648.0f : std::clamp(inv > 1e-9 ? float(1.0 / inv) : z[i], 1.0f, 65535.0f);
    }
    for (int i = 0; i < 3; ++i) z[i] = out[i];
}

// Checks for the switch file on every call, so logging can be turned on and off while the program
// runs. Append mode keeps earlier output when the log is reopened.
std::FILE* pgxp_tri_log(void) {
    const std::string& path = env().log_path;
    if (path.empty()) return nullptr;
    const bool on = access((path + ".on").c_str(), F_OK) == 0;
    if (!on) {
        if (s_log) std::fclose(s_log);
        s_log = nullptr;
        return nullptr;
    }
    if (!s_log) s_log = std::fopen(path.c_str(), "ae");
    return s_log;
}

void pgxp_tri_log_tri(char kind, int depth_tested, int semi, const float* xs, const float* ys, const float* zs) {
    std::FILE* f = pgxp_tri_log();
    if (!f) return;
    // The fourth field tells whether the depths are real, since missing ones are printed as 0.0.
    std::fprintf(f, "%c %d %d %d", kind, depth_tested, semi, zs ? 1 : 0);
    for (int i = 0; i < 3; ++i) std::fprintf(f, " %.3f %.3f %.1f", xs[i], ys[i], zs ? zs[i] : 0.0f);
    std::fprintf(f, " area %d %d %d %d\n", g_gl_draw.area_x1, g_gl_draw.area_y1, g_gl_draw.area_x2, g_gl_draw.area_y2);
    std::fflush(f);
}

extern "C" {

int gl_renderer_set_pgxp_depth(int on) {
    gl_rth_acquire("set_pgxp_depth");
    g_pgxp_depth = on ? 1 : 0;
    depth_invalidate(k_depth_reason_option);
    // Drops the valid mark on depths handed over before the switch, so they are not used under the
    // new setting.
    g_gl_triangle.z_valid = 0;
    update_wanted();
    return g_pgxp_render_wanted;
}
int gl_renderer_get_pgxp_depth(void) { return g_pgxp_depth; }

void gl_renderer_set_pgxp_color_perspective(int on) {
    gl_rth_acquire("set_pgxp_color_perspective");
    g_pgxp_cpersp = on ? 1 : 0;
    update_wanted();
}
int gl_renderer_get_pgxp_color_perspective(void) { return g_pgxp_cpersp; }

void gl_renderer_set_pgxp_seam(int mode) {
    gl_rth_acquire("set_pgxp_seam");
    g_pgxp_seam = std::clamp(mode, 0, 2);
    update_wanted();
}
int gl_renderer_get_pgxp_seam(void) { return g_pgxp_seam; }

void gl_renderer_set_pgxp_depth_threshold(float threshold) {
    gl_rth_acquire("set_pgxp_depth_threshold");
    g_pgxp_depth_threshold = threshold;
}

int gl_renderer_pgxp_render_wanted(void) { return g_pgxp_render_wanted; }
int gl_renderer_post_mask_wanted(void) { return g_bcls_on; }

void gl_renderer_pgxp_depth_clear_reasons(uint64_t out[5]) {
    gl_rth_acquire("pgxp_depth_clear_reasons");
    for (int i = 0; i < 5; ++i) out[i] = g_depth_clear_reason[i];
}

void gl_renderer_pgxp_render_stats(uint64_t* tris, uint64_t* clears, uint64_t* seams) {
    gl_rth_acquire("pgxp_render_stats");
    if (tris) *tris = g_depth_tris;
    if (clears) *clears = g_depth_clears;
    if (seams) *seams = g_seam_tris;
}

// The options are settings, kept like the other program settings.
void gl_depth_power_on_reset(void) {
    // Leaves a clear owed, so the first tested triangle after the reset starts from a fresh depth
    // buffer.
    g_depth_need_clear = 0;
    g_depth_need_reason = k_depth_reason_option;
    g_depth_used = 0;
    g_depth_last_avg = 0.0f;
    g_depth_tris = g_depth_clears = g_seam_tris = 0;
    for (uint64_t& c : g_depth_clear_reason) c = 0;
    if (s_log) std::fclose(s_log);
    s_log = nullptr;
}

}  // extern "C"
