// One generated redraw frame on the OpenGL backend under whatever GL the
// display offers (Mesa llvmpipe under Xvfb with LIBGL_ALWAYS_SOFTWARE=1): a
// 2,000-triangle scene whose camera turned and moved between two real frames,
// redrawn at half way by the tick (background copy, placement, replay, edge
// strips, composition to a 1280 x 720 window and the swap), at 1x and 2x.
// Compare with the 16.67 ms of one 60 Hz refresh.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "frontend/host/host_window_gl.h"
#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_entry.h"
#include "render/gl/gl_state.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/machine/power_on.h"
#include "tests/render/effects/framegen/fg_scene.h"

namespace {

// Times the tick that draws one in-between frame, with everything it needs prepared by hand.
// bring_up makes a fresh renderer at the wanted scale, fill_slot turns the older and newer scene
// into capture slots 0 and 1, and the camera fit runs once before the clock starts. The loop then
// only re-arms the plan in the shared g_fg state and calls the tick. The flip time is about two
// steps long, which leaves room for one generated frame between two real ones.
constexpr int k_triangles = 2000;
constexpr uint64_t k_flip_ns = 33366700, k_step_ns = 16666667;  // 30 fps on 60 Hz

SDL_Window* s_window = nullptr;

// The library may call a benchmark several times to settle its iteration count, so the window is
// kept and only the renderer and machine are rebuilt. A scale other than the requested one counts
// as failure, since the result would be filed under the wrong argument.
bool bring_up(int scale) {
    if (!s_window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        configure_core_gl_context_attributes();
        s_window = SDL_CreateWindow("kelvane redraw bench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_window) return false;
    }
    gl_renderer_shutdown();
    machine_power_on_reset();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(scale);
    if (!gl_renderer_init_context(s_window) || gl_renderer_hr_scale() != scale) return false;
    // With a swap interval of 0 the swap does not wait for the display's refresh, which would
    // otherwise hide the drawing time.
    gl_renderer_set_swap_interval(0);
    GL_BACKEND.init(gpu_get_vram());
    GL_BACKEND.set_draw_area(0, 0, 319, 239);
    GL_BACKEND.set_draw_offset(0, 0);
    return true;
}

// A slot as the capture leaves it: one flat triangle record per primitive,
// the display 320 x 240 at the VRAM origin.
void fill_slot(FgFrameSlot* s, FgScene& scene) {
    // Records are packed without gaps, a header and then 28 bytes of payload, so record i starts
    // at i * rec.
    constexpr uint32_t words = 7, rec = sizeof(FgCapturedHeader) + 4 * words;
    const uint32_t n = uint32_t(scene.prims.size());
    s->cmds = static_cast<uint8_t*>(std::malloc(size_t(n) * rec));
    s->cmd_offsets = static_cast<uint32_t*>(std::malloc(size_t(n) * sizeof(uint32_t)));
    s->remap = static_cast<int32_t*>(std::malloc(size_t(n) * sizeof(int32_t)));
    s->cmd_cap = uint64_t(n) * rec;
    s->cmd_offsets_cap = n;
    s->remap_cap = int32_t(n);
    for (uint32_t i = 0; i < n; ++i) {
        FgPrim& p = scene.prims[i];
        p.cmd_index = int32_t(i);
        int32_t w[words];
        for (int k = 0; k < 3; ++k) {
            // Moves the origin to the middle of the 320 x 240 display. This changes the caller's
            // scene in place, so a scene can be filled into a slot only once. The record gets
            // whole pixels while the primitive keeps its fraction: 172.75 is recorded as 172.
            p.x[k] += 160.0f;
            p.y[k] += 120.0f;
            w[2 * k] = int32_t(p.x[k]);
            w[2 * k + 1] = int32_t(p.y[k]);
        }
        // Neighbours differ in colour, 0x1000 then 0x1025, and the value stays within 0x1000 to
        // 0x7FFE, so bit 15 is clear.
        w[6] = int32_t(0x1000 + (i * 37) % 0x6FFF);
        const FgCapturedHeader h{RT_OP_DRAW_FLAT_TRIANGLE, 0, 4 * words};
        s->cmd_offsets[i] = i * rec;
        std::memcpy(s->cmds + i * rec, &h, sizeof h);
        std::memcpy(s->cmds + i * rec + sizeof h, w, sizeof w);
        s->remap[i] = int32_t(i);
        fg_prims_add(&s->prims, &p);
    }
    s->cmd_count = n;
    s->cmd_bytes = uint64_t(n) * rec;
    s->valid = 1;
    const int32_t d[4] = {0, 0, 320, 240};
    std::memcpy(s->display, d, sizeof d);
    s->out_scale = 1;
    // Taken from the current state, so bring_up must already have set the draw area and offset.
    fg_state_snapshot(s->state);
}

void BM_FgRedrawFrame1280x720(benchmark::State& state) {
    const int scale = int(state.range(0));
    if (!bring_up(scale)) {
        state.SkipWithError("no GL context at this scale");
        return;
    }
    FgFramePair f;
    f.camera = FgMotion::turn(0.2, 1, 0.1, 0.02, 5.0, -3, 12);
    f.triangles(k_triangles);
    fill_slot(&g_fg.capture.slot[0], f.older);
    fill_slot(&g_fg.capture.slot[1], f.newer);
    FgCamParams prm;
    fg_cam_defaults(&prm);
    // Room for three vertices per triangle has to exist before the fit is handed g_fg.fit.verts.
    fg_verts_reserve(3 * k_triangles);
    fg_cam_fit(&g_fg.capture.slot[0].prims, &g_fg.capture.slot[1].prims, &prm, &g_fg.fit.result, g_fg.fit.verts);
    if (!g_fg.fit.result.ok) {
        state.SkipWithError(g_fg.fit.result.reason ? g_fg.fit.result.reason : "fit failed");
        fg_power_on_reset();
        return;
    }
    g_fg.ctl.force.store(1);
    g_fg.plan.pa = 0;
    g_fg.plan.pb = 1;
    g_fg.tick.src_older = 0;
    g_fg.tick.flip_ns = k_flip_ns;
    g_fg.tick.step_ns = k_step_ns;
    const uint64_t generated0 = g_fg_stats.generated.load();
    for (auto _ : state) {
        const uint64_t now = rt_now_ns();
        // Every turn arms the same single frame again, due at the present moment, so the tick has
        // no reason to wait.
        g_fg.plan.pending = 1;
        g_fg.plan.n = g_fg.plan.k = 1;
        g_fg.tick.t0 = g_fg.tick.due = now;
        benchmark::DoNotOptimize(fg_tick(nullptr, now));
        // Waits for the queued GL work, so that the drawing falls inside the measured time.
        g_glFinish();
        g_fg.plan.pending = 0;
    }
    state.counters["generated"] = double(g_fg_stats.generated.load() - generated0);
    state.counters["triangles"] = double(k_triangles);
    g_fg.ctl.force.store(0);
    fg_power_on_reset();
    gl_renderer_shutdown();
}
BENCHMARK(BM_FgRedrawFrame1280x720)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
