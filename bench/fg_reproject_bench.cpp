// One depth-reprojected in-between frame under whatever GL the display offers
// (Mesa llvmpipe under Xvfb with LIBGL_ALWAYS_SOFTWARE=1) in a 1280 x 720
// window: a 320 x 240 display of 2,000 camera-placed triangles and a few flat
// elements, warped at 1x and 2x. "First" is the first in-between frame of a
// real frame (depth pass, other frame's depth image, warp, resolve); "cached"
// a second one reusing both depth images. The counters carry the depth pass
// and the warp-plus-resolve times the reprojection measured itself.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "frontend/host/host_window_gl.h"
#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_reproject.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/gl_context.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/machine/power_on.h"
#include "tests/render/effects/framegen/fg_slot.h"
#include "tests/support/gl_target.h"

namespace {

constexpr int k_w = 320, k_h = 240, k_tris = 2000;

SDL_Window* s_rp_window = nullptr;

bool bring_up() {
    if (!s_rp_window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        configure_core_gl_context_attributes();
        s_rp_window = SDL_CreateWindow("kelvane reprojection bench", 0, 0, 1280, 720,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_rp_window) return false;
    }
    gl_renderer_shutdown();
    machine_power_on_reset();
    return gl_renderer_init_context(s_rp_window) == 1;
}

// A grid of small triangles over the display at depths 300..700, the same
// keys in both frames, and a few screen-space elements.
void scene(FgSlotBuilder& b, float dx) {
    const int cols = 50, rows = k_tris / cols / 2;
    const float cw = float(k_w) / cols, ch = float(k_h) / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const float z = 300.0f + 400.0f * float(r) / rows;
            const float x0 = c * cw - 160.0f + dx, y0 = r * ch - 120.0f;
            const float xa[3] = {x0, x0 + cw, x0}, ya[3] = {y0, y0, y0 + ch};
            const float xb[3] = {x0 + cw, x0 + cw, x0}, yb[3] = {y0, y0 + ch, y0 + ch};
            FgPrim a = fg_prim_at(xa, ya, z, uint32_t(0x1000 + 6 * (r * cols + c)));
            FgPrim q = fg_prim_at(xb, yb, z, uint32_t(0x1003 + 6 * (r * cols + c)));
            for (FgPrim* p : {&a, &q})
                for (int k = 0; k < 3; ++k) p->x[k] += 160.0f, p->y[k] += 120.0f;
            b.triangle(a).triangle(q);
        }
    for (int i = 0; i < 8; ++i) b.rect(8 + 36 * i, 8, 24, 12);
}

void one_view(const FgSlotBuilder& b, double tx) {
    fg_one_view_fit(k_w, k_h, tx);
    fg_camera_placed(b.s.prims.count);
}

void BM_FgReproject(benchmark::State& state) {
    const int S = int(state.range(0));
    const bool cached = state.range(1) != 0;
    if (!bring_up()) {
        state.SkipWithError("no GL context");
        return;
    }
    g_fg.ctl.reproject.store(1);
    FgSlotBuilder src(0, 0, k_w, k_h), oth(0, 0, k_w, k_h);
    scene(src, 0.0f);
    scene(oth, 2.0f);
    one_view(src, 4.0);
    g_fg.capture.slot[0] = src.s;
    g_fg.capture.slot[1] = oth.s;
    GLuint dst_tex, dst_rb;
    const GLuint dst = gl_test_target(k_w * S, k_h * S, nullptr, &dst_tex, &dst_rb);
    for (int i = 0; i < 2; ++i) {
        g_fg.rp.ls_fbo[i] = gl_test_target(k_w * S, k_h * S, nullptr, &g_fg.rp.ls_tex[i], nullptr);
        g_fg.rp.ls_S[i] = S;
        g_fg.rp.ls_w[i] = k_w * S;
        g_fg.rp.ls_h[i] = k_h * S;
        g_fg.tick.rp_ls_li[i] = i;
    }
    // The programs and both depth images exist before the clock starts.
    fg_reproject(&g_fg.capture.slot[0], &g_fg.capture.slot[1], 0.6, dst, 0, 0, k_w, k_h, 0.0f, S);
    g_glFinish();
    double tz = 0.0, tw = 0.0;
    uint64_t done = 0;
    for (auto _ : state) {
        if (!cached) ++g_fg.swap.flips;
        done += uint64_t(fg_reproject(&g_fg.capture.slot[0], &g_fg.capture.slot[1], 0.6, dst, 0, 0, k_w, k_h, 0.0f, S));
        g_glFinish();
        tz += g_fg_stats.rp_t_z.load();
        tw += g_fg_stats.rp_t_w.load();
    }
    const double n = double(state.iterations());
    state.counters["reprojected"] = double(done);
    state.counters["depth_ms"] = cached ? 0.0 : tz / n;
    state.counters["warp_resolve_ms"] = tw / n;
    state.counters["zn"] = double(g_fg_stats.rp_zn.load());
    rp_free();
    g_glDeleteFramebuffers(1, &dst);
    g_glDeleteTextures(1, &dst_tex);
    g_glDeleteRenderbuffers(1, &dst_rb);
    for (FgFrameSlot& s : g_fg.capture.slot) s = FgFrameSlot{};
    gl_renderer_shutdown();
    fg_power_on_reset();
}
// The depth pass alone, finished: list building and drawing into the
// 640 x 480 depth image (half guest pixels, whatever the scale).
void BM_RpDepthPass(benchmark::State& state) {
    if (!bring_up()) {
        state.SkipWithError("no GL context");
        return;
    }
    g_fg.ctl.reproject.store(1);
    FgSlotBuilder src(0, 0, k_w, k_h);
    scene(src, 0.0f);
    one_view(src, 0.0);
    if (!rp_resources() || !rp_depth_image(2 * k_w, 2 * k_h, &g_fg.rp.ztex, &g_fg.rp.zrb, &g_fg.rp.zfbo)) {
        state.SkipWithError("no reprojection resources");
        return;
    }
    RpViews v{};
    rp_view_params(&src.s, v.view);
    v.max_area = rp_max_view_area();
    v.pz = 1.0f;
    uint32_t count = 0;
    for (auto _ : state) {
        count = 0;
        rp_source_list(&src.s, nullptr, &v, &count);
        rp_draw_list(g_fg.rp.zfbo, 2 * k_w, 2 * k_h, count);
        g_glFinish();
    }
    state.counters["vertices"] = double(count);
    rp_free();
    gl_renderer_shutdown();
    fg_power_on_reset();
}
BENCHMARK(BM_RpDepthPass)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_FgReproject)
    ->ArgNames({"scale", "cached"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
