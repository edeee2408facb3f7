#include "render/gl/draw/gl_depth.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_entry.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "runtime/host/env.h"

int s_pgxp_depth = 0, s_pgxp_cpersp = 0, s_pgxp_seam = 0;
float s_pgxp_depth_threshold = 4096.0f;
int s_pgxp_render_wanted = 0;
int s_depth_need_clear = 0, s_depth_need_reason = k_depth_reason_option, s_depth_used = 0;
float s_depth_last_avg = 0.0f;
uint64_t s_depth_tris = 0, s_depth_clears = 0, s_depth_clear_reason[5] = {}, s_seam_tris = 0;

namespace {

struct DepthEnv {
    bool read;
    float tol, near_limit, seam_px;
    std::string log_path;
};
DepthEnv s_env = {};

void forget_env() { s_env = {}; }

const DepthEnv& env() {
    if (s_env.read) return s_env;
    env_on_reset(forget_env);
    s_env.read = true;
    auto num = [](const char* name, float fallback) {
        const char* v = env_text(name);
        if (!v || !*v) return fallback;
        char* end = nullptr;
        const float f = std::strtof(v, &end);
        return (end && *end == '\0' && std::isfinite(f)) ? f : fallback;
    };
    s_env.tol = std::clamp(num("PSX_PGXP_DEPTH_TOL", 0.02f), 0.0f, 0.5f);
    s_env.near_limit = num("PSX_PGXP_DEPTH_NEAR", 1024.0f);
    s_env.seam_px = std::max(num("PSX_PGXP_SEAM_PX", 1.0f), 0.0f);
    const char* log = env_text("PSX_PGXP_TRI_LOG");
    s_env.log_path = log ? log : "";
    return s_env;
}

std::FILE* s_log = nullptr;

void update_wanted() {
    // The post effects' mask also needs the marks drawn.
    s_pgxp_render_wanted = (s_pgxp_depth || s_pgxp_cpersp || s_pgxp_seam || g_bcls_on) ? 1 : 0;
}

// One opaque rectangle on the far plane over the drawing area, reaching 1024
// pixels beyond its sides for surfaces wider than the area, drawn at once
// through the flat batch with colour writes off.
void put_depth_clear_rect() {
    if (!s_ctx || !s_raster_ok) return;
    const float x0 = float(s_area_x1 - 1024), x1 = float(s_area_x2 + 1 + 1024);
    const float y0 = float(s_area_y1), y1 = float(s_area_y2 + 1);
    const GlGeoVertex a = {x0, y0, 0, 0, 0, -1.0f}, b = {x1, y0, 0, 0, 0, -1.0f};
    const GlGeoVertex c = {x0, y1, 0, 0, 0, -1.0f}, d = {x1, y1, 0, 0, 0, -1.0f};
    s_fb_mode = 0;
    s_fb_semi = -1;
    s_fb_mask = s_mask_set;
    s_fb_gate = 0;
    s_fb_depth = 2;
    s_fb_b3d = 0;
    s_fb[0] = a;
    s_fb[1] = b;
    s_fb[2] = c;
    s_fb[3] = b;
    s_fb[4] = c;
    s_fb[5] = d;
    s_fb_n = 6;
    flush_flat_batch_impl();
}

}  // namespace

int gl_depth_triangle_tested(int opaque, int precise_positions, int precise_depths, const float* z) {
    if (!opaque || !s_pgxp_depth || !precise_positions || !precise_depths || !z) return 0;
    return std::min({z[0], z[1], z[2]}) >= env().near_limit ? 1 : 0;
}

void depth_invalidate(int reason) {
    if (reason != k_depth_reason_option && !s_depth_used) return;
    s_depth_need_clear = 0;
    s_depth_need_reason = reason;
}

int depth_before_tri(const float* z) {
    const float a = (z[0] + z[1] + z[2]) * 0.33333334f;
    bool clear = !s_depth_need_clear;
    if (s_depth_used && s_pgxp_depth_threshold > 0.0f && a - s_depth_last_avg >= s_pgxp_depth_threshold) {
        s_depth_need_reason = k_depth_reason_rise;
        clear = true;
    }
    s_depth_last_avg = a;
    if (clear) {
        s_depth_need_clear = 1;
        if (s_ctx && s_raster_ok) flush_batches(k_site_depth_clear);
        put_depth_clear_rect();
        ++s_depth_clears;
        ++s_depth_clear_reason[std::clamp(s_depth_need_reason, 0, 4)];
        if (std::FILE* f = pgxp_tri_log()) std::fputs("C\n", f);
    }
    s_depth_used = 1;
    ++s_depth_tris;
    return clear ? 1 : 0;
}

void depth_apply_ex(int mode, unsigned program) {
    if (mode == 0 || !s_ctx) return;
    g_glEnable(GL_DEPTH_TEST);
    if (mode == 2) {
        g_glDepthMask(GL_TRUE);
        g_glDepthFunc(GL_ALWAYS);
        g_glDisable(GL_STENCIL_TEST);
        g_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        return;
    }
    g_glDepthMask(GL_FALSE);
    g_glDepthFunc(GL_LEQUAL);
    g_glUseProgram(program);
    g_glUniform1f(g_glGetUniformLocation(program, "u_zbias"), env().tol);
}

void depth_restore_ex(int mode, unsigned program, int textured, unsigned primitive, int first, int count) {
    if (mode == 0 || !s_ctx) return;
    if (mode == 1) {
        g_glUseProgram(program);
        g_glUniform1f(g_glGetUniformLocation(program, "u_zbias"), 0.0f);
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

float seam_width(int mode, int out_scale) {
    if (out_scale < 2) return 0.0f;
    if (mode == 2) return 0.5f;
    if (mode == 1) return env().seam_px / float(out_scale);
    return 0.0f;
}

int seam_expand(float* xs, float* ys, float width, float bary[9]) {
    if (!(width > 0.0f)) return 0;
    const double x0 = xs[0], y0 = ys[0], x1 = xs[1], y1 = ys[1], x2 = xs[2], y2 = ys[2];
    const double area2 = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (std::fabs(area2) < 1e-4) return 0;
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
        const double div = 1.0 + nx[a] * nx[b] + ny[a] * ny[b];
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
    ++s_seam_tris;
    return 1;
}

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
    std::fprintf(f, "%c %d %d %d", kind, depth_tested, semi, zs ? 1 : 0);
    for (int i = 0; i < 3; ++i) std::fprintf(f, " %.3f %.3f %.1f", xs[i], ys[i], zs ? zs[i] : 0.0f);
    std::fprintf(f, " area %d %d %d %d\n", s_area_x1, s_area_y1, s_area_x2, s_area_y2);
    std::fflush(f);
}

extern "C" {

int gl_renderer_set_pgxp_depth(int on) {
    gl_rth_acquire("set_pgxp_depth");
    s_pgxp_depth = on ? 1 : 0;
    depth_invalidate(k_depth_reason_option);
    s_pz_valid = 0;
    update_wanted();
    return s_pgxp_render_wanted;
}
int gl_renderer_get_pgxp_depth(void) { return s_pgxp_depth; }

void gl_renderer_set_pgxp_color_perspective(int on) {
    gl_rth_acquire("set_pgxp_color_perspective");
    s_pgxp_cpersp = on ? 1 : 0;
    update_wanted();
}
int gl_renderer_get_pgxp_color_perspective(void) { return s_pgxp_cpersp; }

void gl_renderer_set_pgxp_seam(int mode) {
    gl_rth_acquire("set_pgxp_seam");
    s_pgxp_seam = std::clamp(mode, 0, 2);
    update_wanted();
}
int gl_renderer_get_pgxp_seam(void) { return s_pgxp_seam; }

void gl_renderer_set_pgxp_depth_threshold(float threshold) {
    gl_rth_acquire("set_pgxp_depth_threshold");
    s_pgxp_depth_threshold = threshold;
}

int gl_renderer_pgxp_render_wanted(void) { return s_pgxp_render_wanted; }
int gl_renderer_post_mask_wanted(void) { return g_bcls_on; }

void gl_renderer_pgxp_depth_clear_reasons(uint64_t out[5]) {
    gl_rth_acquire("pgxp_depth_clear_reasons");
    for (int i = 0; i < 5; ++i) out[i] = s_depth_clear_reason[i];
}

void gl_renderer_pgxp_render_stats(uint64_t* tris, uint64_t* clears, uint64_t* seams) {
    gl_rth_acquire("pgxp_render_stats");
    if (tris) *tris = s_depth_tris;
    if (clears) *clears = s_depth_clears;
    if (seams) *seams = s_seam_tris;
}

// The options are settings, kept like the other program settings.
void gl_depth_power_on_reset(void) {
    s_depth_need_clear = 0;
    s_depth_need_reason = k_depth_reason_option;
    s_depth_used = 0;
    s_depth_last_avg = 0.0f;
    s_depth_tris = s_depth_clears = s_seam_tris = 0;
    for (uint64_t& c : s_depth_clear_reason) c = 0;
    if (s_log) std::fclose(s_log);
    s_log = nullptr;
}

}  // extern "C"
