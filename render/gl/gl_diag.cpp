// Renderer diagnostics: readers of the rings and counters, the full VRAM
// comparison and the scale report. Nothing here changes what is drawn except
// the ablation mode and the comparison's pack.
#include "render/gl/gl_diag.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/host/env.h"
#include "render/gl/scale/gl_dynres.h"

// Holds the renderer's counters and copies them, with other renderer state, into buffers supplied
// by the caller. Null output pointers are accepted, and most readers announce themselves through
// gl_rth_acquire before they touch shared state. The present probes and the ablation mode go
// through atomics instead of plain reads and writes. The VRAM comparison does real work: it brings
// the GL copy up to date, reads it back and compares it pixel by pixel. A power-on reset returns
// the counters to zero but keeps what the context settled on, such as the clamp reason and the
// budget.
GlUploadDiag g_rt_up_diag = {};
uint64_t g_scene_prims = 0;
uint64_t g_scene_prims_tex = 0;
int g_ws_ablate = 0;
uint64_t g_wide_triangle_recovery_count = 0;
unsigned g_scale_clamp_reason = 0;
uint64_t g_gl_budget_mib = 0;

namespace {
constexpr uint64_t k_mib = 1ull << 20;
// Every 977th difference is kept as a sample, at most 8 of them.
constexpr uint32_t k_diff_sample_every = 977;
constexpr int k_diff_samples = 8;

const EnvFlag s_perf_diag{"PSX_RUNTIME_PERF_DIAG", ENV_NONZERO, 0};
}  // namespace

bool gl_upload_diag_on(void) { return s_perf_diag.get() == 1; }

// Largest scale from 1 to 32 for a dimension limit in pixels and a budget in bytes, where 0 or
// less means no limit and 0 means no budget. Scale s is charged s * s * 4 MiB, so 256 MiB allows 8
// and 4096 MiB allows 32. Scale 1 is answered even when the budget is smaller than its cost.
int gl_max_scale(int limit, uint64_t budget) {
    auto budget_fits = [&](int s) { return budget == 0 || uint64_t(s) * uint64_t(s) * 4 * k_mib <= budget; };
    if (limit <= 0) {
        if (budget == 0 || budget >= 4096 * k_mib) return 32;
        int s = 1;
        while (s < 32 && budget_fits(s + 1)) ++s;
        return s;
    }
    int s = 1;
    for (int c = 2; c <= 32; ++c)
        if (1024LL * c <= limit && budget_fits(c)) s = c;
    // Raises the result to what 512 rows per scale step allow, looking at the limit alone. With a
    // limit of 8192 and no budget the loop stops at 8, since 1024 * 8 = 8192, and this line makes
    // it 16.
    if (s < limit / 512) s = std::min(limit / 512, 32);
    return s;
}

extern "C" uint64_t gl_renderer_pres_total(void) {
    gl_rth_acquire("pres_total");
    return pres_ring_total();
}

// `index` counts presents since the start and is not a slot number, so it is checked against the
// running total and the ring size. On 0, `out` is left untouched.
extern "C" int gl_renderer_pres_get(uint64_t index, GlPresentEvent* out) {
    gl_rth_acquire("pres_get");
    const uint64_t total = pres_ring_total();
    if (!out || !gl_ring_holds(index, total, k_gl_pres_ring_entries)) return 0;
    const GlPresentEvent* e = pres_ring_slot(index);
    if (!e) return 0;
    *out = *e;
    return 1;
}

extern "C" void gl_renderer_runtime_diag(GlUploadDiag* out) {
    if (out) *out = g_rt_up_diag;
}

extern "C" void gl_renderer_present_probe_reset(void) {
    gl_rth_acquire("present_probe_reset");
    __atomic_store_n(&g_gl_present.probe_skips, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&g_gl_present.probe_swaps, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&g_gl_coherence.probe_dirty_marks, 0, __ATOMIC_RELEASE);
}

// Reads and zeroes each counter in one atomic exchange, so an increment from another thread falls
// either in this reading or in the next and is never lost. A null pointer leaves its counter
// running. `force` is a plain look at the remaining count and resets nothing.
extern "C" void gl_renderer_present_probe_take(uint64_t* skipped, uint64_t* swaps, uint64_t* dirty_marks,
                                               int* force) {
    gl_rth_acquire("present_probe_take");
    if (skipped) *skipped = __atomic_exchange_n(&g_gl_present.probe_skips, 0, __ATOMIC_ACQ_REL);
    if (swaps) *swaps = __atomic_exchange_n(&g_gl_present.probe_swaps, 0, __ATOMIC_ACQ_REL);
    if (dirty_marks) *dirty_marks = __atomic_exchange_n(&g_gl_coherence.probe_dirty_marks, 0, __ATOMIC_ACQ_REL);
    if (force) *force = g_force_present_remaining;
}

// Compares the processor's VRAM with the GL copy. It answers 0 when no comparison was possible,
// otherwise the number of samples plus one, so 1 means that no pixel differed. `positions` and
// `values` need room for 16 entries each, as pairs of x, y and of GL value, processor value.
extern "C" int gl_renderer_vram_diff(uint32_t* count, int* box, int* positions, uint16_t* values) {
    gl_rth_acquire("vram_diff");
    if (!g_gl_context.pipeline_ready || !g_gl_context.handle) return 0;
    uint16_t* gl_copy = static_cast<uint16_t*>(std::malloc(1024 * 512 * sizeof(uint16_t)));
    if (!gl_copy) return 0;
    // The order matters: pending uploads reach the GL side first, then all of VRAM is marked and
    // packed, and only then is it read back. Otherwise work still waiting would be reported as
    // differences. The rectangle uses inclusive corners, while the read takes a width and height.
    flush_cpu_upload();
    rect_add(&g_gl_coherence.pack_dirty, 0, 0, 1023, 511);
    pack_flush();
    gl_coh_log(k_coh_diff, 0, 0, 1023, 511);
    gl_coh_read_raw(0, 0, 1024, 512, gl_copy, 0);
    const uint16_t* cpu = gl_coh_vram();
    uint32_t n = 0;
    // An inverted box, so the first difference sets all four sides. It is returned in this form
    // when nothing differs.
    int b[4] = {1024, 512, -1, -1};
    int samples = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x) {
            const uint16_t g = gl_copy[y * 1024 + x], c = cpu[y * 1024 + x];
            if (g == c) continue;
            ++n;
            b[0] = std::min(b[0], x);
            b[1] = std::min(b[1], y);
            b[2] = std::max(b[2], x);
            b[3] = std::max(b[3], y);
            // Takes differences 1, 978, 1955 and so on; the eighth is number 6840. With 1000
            // differences two samples are kept and the function returns 3.
            if (n % k_diff_sample_every == 1 && samples < k_diff_samples) {
                if (positions) {
                    positions[2 * samples] = x;
                    positions[2 * samples + 1] = y;
                }
                if (values) {
                    values[2 * samples] = g;
                    values[2 * samples + 1] = c;
                }
                ++samples;
            }
        }
    std::free(gl_copy);
    if (count) *count = n;
    if (box) std::memcpy(box, b, sizeof b);
    return samples + 1;
}

// Fills `uploads` with the number of pending rectangles and the box around them, and `pack` with
// the valid flag and its corners; each needs five ints.
extern "C" void gl_renderer_diag(int* gpu_dirty, int* uploads, int* pack) {
    gl_rth_acquire("diag");
    if (gpu_dirty) *gpu_dirty = g_gl_coherence.gpu_dirty;
    if (uploads) {
        int u[5] = {g_gl_coherence.up_nrects, 0, 0, 0, 0};
        for (int i = 0; i < g_gl_coherence.up_nrects; ++i) {
            const GlRect& r = g_gl_coherence.up_rects[i];
            // The first rectangle seeds the box. Starting the minimum from the zeros in `u` would
            // pin the left and top edges to 0.
            u[1] = i ? std::min(u[1], r.x1) : r.x1;
            u[2] = i ? std::min(u[2], r.y1) : r.y1;
            u[3] = i ? std::max(u[3], r.x2) : r.x2;
            u[4] = i ? std::max(u[4], r.y2) : r.y2;
        }
        std::memcpy(uploads, u, sizeof u);
    }
    if (pack) {
        const int p[5] = {g_gl_coherence.pack_dirty.valid, g_gl_coherence.pack_dirty.x1, g_gl_coherence.pack_dirty.y1,
                          g_gl_coherence.pack_dirty.x2, g_gl_coherence.pack_dirty.y2};
        std::memcpy(pack, p, sizeof p);
    }
}

extern "C" uint64_t gl_renderer_perf_prim_split(double* textured_fraction) {
    gl_rth_acquire("perf_prim_split");
    if (textured_fraction)
        *textured_fraction = g_scene_prims ? double(g_scene_prims_tex) / double(g_scene_prims) : 0.0;
    return g_scene_prims;
}

extern "C" void gl_renderer_scene_prim_counts(uint64_t* total, uint64_t* textured) {
    gl_rth_acquire("scene_prim_counts");
    if (total) *total = g_scene_prims;
    if (textured) *textured = g_scene_prims_tex;
}

extern "C" int gl_renderer_perf_aggregate(int, GlPerfAggregate* out) {
    gl_rth_acquire("perf_aggregate");
    if (out) *out = {};
    return 0;
}

// Modes of 4 and above become 0, and the mode actually stored is returned. The release store pairs
// with the acquire load in the getter.
extern "C" int gl_renderer_set_ws_ablate(unsigned mode) {
    gl_rth_acquire("set_ws_ablate");
    const int m = mode < 4 ? int(mode) : 0;
    __atomic_store_n(&g_ws_ablate, m, __ATOMIC_RELEASE);
    return m;
}

extern "C" int gl_renderer_get_ws_ablate(void) { return __atomic_load_n(&g_ws_ablate, __ATOMIC_ACQUIRE); }

// Fills `out` even when it returns 0 for a pipeline that is not ready. Requested scale, limits and
// budget are then still reported, but the effective scale and surface sizes stay 0.
extern "C" int gl_renderer_scale_info(GlScaleInfo* out) {
    gl_rth_acquire("scale_info");
    if (!out) return 0;
    const int ready = g_gl_context.pipeline_ready ? 1 : 0;
    const int s_out = ready ? g_gl_scale.output : 0;
    GlScaleInfo r = {};
    r.requested_scale = g_gl_scale.requested;
    r.effective_scale = s_out;
    r.gl_max_scale = gl_max_scale(g_gl_scale.max_dimension, g_gl_budget_mib * k_mib);
    r.gl_max_dim = g_gl_scale.max_dimension;
    r.gl_clamp_reason = int32_t(g_scale_clamp_reason);
    r.gl_alloc_retries = g_gl_scale.retries;
    r.gl_budget_mib = int32_t(std::min<uint64_t>(g_gl_budget_mib, 0x7fffffff));
    if (ready) {
        r.fbo_w = 1024 * g_gl_scale.target_allocated;
        r.fbo_h = 512 * g_gl_scale.target_allocated;
        r.hr_scale = g_gl_scale.target;
        r.alloc_scale = g_alloc_scale;
    }
    if (g_gl_context.handle && g_gl_window.window) host_gl_drawable_size(g_gl_window.window, &r.window_w, &r.window_h);
    r.windowed = g_gl_scale.high_res_window ? 1 : 0;
    const int n = std::clamp(g_gl_present_surfaces.hiw_count, 0, 4);
    if (n > 0) {
        // Picks the first tile that contains the whole last displayed x range, or tile 0 if none
        // does.
        int pick = 0;
        for (int i = 0; i < n; ++i)
            if (g_gl_present_surfaces.hiw_last_x0 >= g_gl_present_surfaces.hiw_tiles[i].x0 &&
                g_gl_present_surfaces.hiw_last_x1 <= g_gl_present_surfaces.hiw_tiles[i].x1) {
                pick = i;
                break;
            }
        // At least 1, unlike s_out, which is 0 before the pipeline is ready. A tile 512 columns
        // wide at scale 4 adds 512 * 4 * 4 * 4096 bytes, which is 32 MiB.
        const int tile_scale = std::max(g_gl_scale.output, 1);
        r.hires_window_x = g_gl_present_surfaces.hiw_tiles[pick].x0;
        r.hires_window_w = g_gl_present_surfaces.hiw_tiles[pick].x1 - g_gl_present_surfaces.hiw_tiles[pick].x0;
        r.hires_fbo_w = r.hires_window_w * s_out;
        r.hires_fbo_h = 512 * s_out;
        uint64_t bytes = 0;
        for (int i = 0; i < n; ++i)
            bytes +=
                uint64_t(std::max(g_gl_present_surfaces.hiw_tiles[i].x1 - g_gl_present_surfaces.hiw_tiles[i].x0, 0)) *
                uint64_t(tile_scale) * tile_scale * 4096;
        r.hires_window_mib = int32_t(bytes / k_mib);
    }
    r.hires_window_grows = int32_t(g_gl_present_surfaces.hiw_grows);
    r.hires_window_tiles = n;
    *out = r;
    return ready;
}

// While recording, the flag is queued whatever its value, and nothing is counted on this thread.
// Otherwise a non-zero flag counts when the pipeline is ready and a wide target is current.
extern "C" void gl_renderer_note_wide_triangle_recovery(int flag) {
    if (rth_record_mode()) {
        // The render thread counts it against its own wide target; a refused
        // record is not counted.
        if (uint8_t* p = rt_cmd_begin(RT_OP_WIDE_TRIANGLE_RECOVERY, 0, 4)) {
            const uint32_t v = uint32_t(flag);
            std::memcpy(p, &v, 4);
            rt_cmd_commit();
        }
        return;
    }
    if (flag && g_gl_context.pipeline_ready && gl_wide_target_current()) ++g_wide_triangle_recovery_count;
}

extern "C" uint64_t gl_renderer_wide_triangle_recovery_count(void) {
    gl_rth_acquire("wide_triangle_recovery_count");
    return g_wide_triangle_recovery_count;
}

// Also turns the ablation mode off. Of the three present probes it clears the dirty marks; the
// skip and swap counts are cleared by gl_renderer_present_probe_reset.
extern "C" void gl_diag_power_on_reset(void) {
    g_rt_up_diag = {};
    g_scene_prims = 0;
    g_scene_prims_tex = 0;
    g_ws_ablate = 0;
    g_wide_triangle_recovery_count = 0;
    g_gl_coherence.probe_dirty_marks = 0;
}
