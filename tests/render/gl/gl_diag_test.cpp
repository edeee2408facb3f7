/*
 * Checks the renderer's diagnostic queries, first on plain global state and then against a live GL
 * context. The tests without a context write counters and rectangle lists straight into the shared
 * globals, read them back through the public calls and clear what would disturb later tests. The
 * tests with a context compare the processor's VRAM with the GL copy, and count uploads as
 * differences between two readings. Many outputs are filled with a marker pattern beforehand, so
 * both a missing write and an unwanted one show up.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/gl/gl_diag.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "tests/support/gl_fixture.h"

namespace {

constexpr uint64_t k_mib = 1ull << 20;

TEST(GlDiag, LargestUsableScale) {
    struct Case {
        int limit;
        uint64_t budget;
        int expect;
    };
    // The rows fit a cost of 4 MiB times the scale squared: 100 MiB gives 5, and one byte short of
    // 4096 MiB gives 31 instead of 32. A positive limit counts as limit / 512, so 4096 with 64 MiB
    // gives 8 although the budget alone gives 4. Zero or negative limits are ignored, and the
    // results stay within 1 to 32.
    const Case cases[] = {
        {8192, 256 * k_mib, 16},  // 8 from the budget, raised to 8192 / 512
        {0, 0, 32},
        {0, 15 * k_mib, 1},
        {0, 16 * k_mib, 2},
        {0, 4096 * k_mib, 32},
        {0, 4096 * k_mib - 1, 31},
        {-1, 100 * k_mib, 5},
        {2048, 0, 4},
        {16384, 0, 32},
        {1023, 0, 1},
        {4096, 64 * k_mib, 8},
        {8192, 15 * k_mib, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.budget);
        EXPECT_EQ(gl_max_scale(c.limit, c.budget), c.expect);
    }
}

TEST(GlDiag, RingWindowsAnswerOnlyHeldEntries) {
    struct Case {
        uint64_t total, index, entries;
        bool held;
    };
    // An entry is held when its index is below the total and at most the ring size behind it. With
    // 70000 written into 65536 places, 4464 is the oldest index still held and 4463 has been
    // overwritten.
    const Case cases[] = {
        {0, 0, 65536, false},
        {10, 10, 65536, false},
        {10, 9, 65536, true},
        {10, 0, 65536, true},
        {70000, 70000 - 65536, 65536, true},
        {70000, 70000 - 65537, 65536, false},
        {5000, 5000 - 4096, 4096, true},
        {5000, 5000 - 4097, 4096, false},
        {5000, 4999, 4096, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " " << c.index << " " << c.entries);
        EXPECT_EQ(gl_ring_holds(c.index, c.total, c.entries), c.held);
    }
    // Refused reads leave the output untouched.
    gl_coh_log(k_coh_fill, 1, 2, 3, 4);
    GlCoherenceEvent e;
    // The structure is filled with a byte pattern and compared whole, so a refused read that
    // writes even one field is caught.
    std::memset(&e, 0xA5, sizeof e);
    const GlCoherenceEvent before = e;
    // The total is one past the newest event, which makes it the first index that cannot be read
    // yet.
    EXPECT_EQ(gl_renderer_coh_get(gl_renderer_coh_total(), &e), 0);
    EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0);
    GlPresentEvent p;
    std::memset(&p, 0x5A, sizeof p);
    const GlPresentEvent pbefore = p;
    EXPECT_EQ(gl_renderer_pres_get(gl_renderer_pres_total(), &p), 0);
    EXPECT_EQ(std::memcmp(&p, &pbefore, sizeof p), 0);
}

TEST(GlDiag, AblationModes) {
    struct Case {
        unsigned mode;
        int stored;
    };
    // Modes above 3 are stored as 0 and not cut down to 3. The order matters: 3 comes before 7 and
    // 1 before 4, so each stored 0 is a real change and not a leftover.
    for (const Case& c : {Case{3, 3}, Case{7, 0}, Case{1, 1}, Case{4, 0}, Case{2, 2}, Case{0, 0}}) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(gl_renderer_set_ws_ablate(c.mode), c.stored);
        EXPECT_EQ(gl_renderer_get_ws_ablate(), c.stored);
    }
}

TEST(GlDiag, ProbeTakeZeroesWhatItTakes) {
    g_gl_present.probe_skips = 5;
    g_gl_present.probe_swaps = 6;
    g_gl_coherence.probe_dirty_marks = 7;
    g_force_present_remaining = 2;
    uint64_t skip = 0, swap = 0, marks = 0;
    int force = 0;
    gl_renderer_present_probe_take(&skip, &swap, &marks, &force);
    EXPECT_EQ(skip, 5u);
    EXPECT_EQ(swap, 6u);
    EXPECT_EQ(marks, 7u);
    EXPECT_EQ(force, 2);
    gl_renderer_present_probe_take(&skip, &swap, &marks, &force);
    EXPECT_EQ(skip + swap + marks, 0u);
    EXPECT_EQ(force, 2);  // only read

    // A null output is skipped and its counter kept.
    g_gl_present.probe_skips = 9;
    g_gl_present.probe_swaps = 8;
    gl_renderer_present_probe_take(nullptr, &swap, nullptr, nullptr);
    EXPECT_EQ(swap, 8u);
    EXPECT_EQ(g_gl_present.probe_skips, 9u);
    g_gl_coherence.probe_dirty_marks = 3;
    // The reset also clears the skip counter that the null output above had kept at 9.
    gl_renderer_present_probe_reset();
    EXPECT_EQ(g_gl_present.probe_skips + g_gl_present.probe_swaps + g_gl_coherence.probe_dirty_marks, 0u);
    g_force_present_remaining = 0;
}

TEST(GlDiag, PrimitiveCountsAndSplit) {
    // Starting from -1 shows that 0.0 is written even when there are no primitives to divide by.
    // The count must be zero on entry, since this test does not clear it.
    double fraction = -1;
    EXPECT_EQ(gl_renderer_perf_prim_split(&fraction), 0u);
    EXPECT_EQ(fraction, 0.0);
    EXPECT_EQ(gl_renderer_perf_prim_split(nullptr), 0u);

    // The coherence code counts every noted primitive.
    const int a[2] = {0, 0}, b[2] = {10, 0}, c[2] = {0, 10};
    for (int i = 0; i < 4; ++i) mark_prim_dirty(a, b, 3, c);
    // Only the total is counted by the marking call; the textured count is set by hand, which
    // gives 1 of 4, or 0.25.
    g_scene_prims_tex = 1;
    EXPECT_EQ(gl_renderer_perf_prim_split(&fraction), 4u);
    EXPECT_DOUBLE_EQ(fraction, 0.25);
    uint64_t total = 0, textured = 0;
    gl_renderer_scene_prim_counts(&total, &textured);
    EXPECT_EQ(total, 4u);
    EXPECT_EQ(textured, 1u);
    gl_renderer_scene_prim_counts(nullptr, &textured);
    gl_renderer_scene_prim_counts(&total, nullptr);

    GlPerfAggregate agg;
    // With every byte 0xFF a floating-point value reads as NaN, which is unequal to 0.0, so the
    // loop passes only if each value was really written.
    std::memset(&agg, 0xFF, sizeof agg);
    EXPECT_EQ(gl_renderer_perf_aggregate(0, &agg), 0);
    for (double v : agg.v) EXPECT_EQ(v, 0.0);
}

TEST(GlDiag, WithoutPipeline) {
    EXPECT_EQ(gl_renderer_scale_info(nullptr), 0);
    GlScaleInfo info;
    // The marker bytes make the zeros below meaningful: the report must be cleared even though the
    // call returns 0.
    std::memset(&info, 0x7F, sizeof info);
    EXPECT_EQ(gl_renderer_scale_info(&info), 0);
    EXPECT_EQ(info.effective_scale, 0);
    EXPECT_EQ(info.fbo_w, 0);
    EXPECT_EQ(info.hr_scale, 0);
    EXPECT_EQ(info.window_w, 0);
    EXPECT_EQ(info.hires_window_tiles, 0);

    // Here the rule is the other way round from the scale report: without a pipeline the
    // comparison leaves its output alone.
    uint32_t count = 77;
    EXPECT_EQ(gl_renderer_vram_diff(&count, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(count, 77u);

    gl_renderer_note_wide_triangle_recovery(1);
    EXPECT_EQ(gl_renderer_wide_triangle_recovery_count(), 0u);

    GlHostLedger ledger;
    std::memset(&ledger, 0x11, sizeof ledger);
    gl_renderer_host_ledger(&ledger);
    EXPECT_EQ(ledger.swaps, g_dyn_ledger.swaps);
    gl_renderer_host_ledger(nullptr);

    int dirty = -1, up[5], pack[5];
    // The pending rectangles are shared with the rest of the renderer, so they are emptied before
    // this part and again after it.
    g_gl_coherence.up_nrects = 0;
    g_gl_coherence.pack_dirty = {};
    gl_renderer_diag(&dirty, up, pack);
    EXPECT_EQ(up[0] + up[1] + up[2] + up[3] + up[4], 0);
    EXPECT_EQ(pack[0], 0);
    up_add(10, 20, 30, 40);
    up_add(100, 5, 200, 6);
    rect_add(&g_gl_coherence.pack_dirty, 7, 8, 9, 10);
    gl_renderer_diag(nullptr, up, pack);
    // The first number is the count of upload rectangles, followed by the box around them all:
    // (10,20)-(30,40) and (100,5)-(200,6) join to (10,5)-(200,40). The second list starts with 1
    // because a rectangle is pending.
    const int want_up[5] = {2, 10, 5, 200, 40}, want_pack[5] = {1, 7, 8, 9, 10};
    EXPECT_EQ(std::memcmp(up, want_up, sizeof up), 0);
    EXPECT_EQ(std::memcmp(pack, want_pack, sizeof pack), 0);
    g_gl_coherence.up_nrects = 0;
    g_gl_coherence.pack_dirty = {};
}

using GlDiagGl = GlTest;

std::vector<uint16_t> pattern() {
    std::vector<uint16_t> v(1024 * 512);
    // An odd multiplier gives 65536 different values in a row before the sequence repeats, which
    // is 64 lines of VRAM. A read shifted by a few pixels or lines therefore cannot match by
    // chance.
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(i * 40503u + 17);
    return v;
}

TEST_F(GlDiagGl, VramDiffFindsExactlyThePlantedDifferences) {
    uint16_t* vram = gpu_get_vram();
    const std::vector<uint16_t> pat = pattern();
    std::memcpy(vram, pat.data(), pat.size() * 2);
    gl_renderer_bind_vram(vram);
    gl_renderer_request_scale(2);
    ASSERT_TRUE(init());

    struct Case {
        int planted;
        int result;
    };
    // The result is one plus the number of samples, and every 977th difference is sampled, up to
    // eight. So 978 differences give samples 0 and 977 and the result 3, while 977 * 8 + 5 would
    // give nine samples and is held at eight.
    for (const Case& c : {Case{0, 1}, Case{978, 3}, Case{1, 2}, Case{977 * 8 + 5, 9}}) {
        SCOPED_TRACE(c.planted);
        std::memcpy(vram, pat.data(), pat.size() * 2);
        // Marking all of VRAM and flushing makes both copies equal again, which removes the
        // differences planted by the previous round.
        up_add(0, 0, 1023, 511);
        gl_renderer_flush_cpu_uploads();
        // Changes in the processor copy only: the GL copy keeps the pattern.
        std::vector<int> at;
        // The largest case ends at offset 3001 + 7820 * 61 = 480021, still inside the 524288
        // pixels.
        for (int i = 0; i < c.planted; ++i) at.push_back(3001 + i * 61);
        // This flips the lowest bit of each 5-bit colour channel and leaves bit 15 alone, so every
        // planted pixel is sure to differ.
        for (int off : at) vram[off] ^= 0x0421;
        const uint64_t before = gl_renderer_coh_total();
        uint32_t count = 0;
        int box[4] = {}, pos[16], keep[16];
        uint16_t val[16];
        std::memset(pos, 0x33, sizeof pos);
        std::memcpy(keep, pos, sizeof pos);
        EXPECT_EQ(gl_renderer_vram_diff(&count, box, pos, val), c.result);
        EXPECT_EQ(count, uint32_t(c.planted));
        if (at.empty()) {
            // With no differences the box keeps its starting values, an inverted box whose minimum
            // lies above its maximum.
            const int none[4] = {1024, 512, -1, -1};
            EXPECT_EQ(std::memcmp(box, none, sizeof box), 0);
            EXPECT_EQ(std::memcmp(pos, keep, sizeof pos), 0);
        } else {
            int want[4] = {1024, 512, -1, -1};
            for (int off : at) {
                want[0] = std::min(want[0], off % 1024);
                want[1] = std::min(want[1], off / 1024);
                want[2] = std::max(want[2], off % 1024);
                want[3] = std::max(want[3], off / 1024);
            }
            EXPECT_EQ(std::memcmp(box, want, sizeof box), 0);
            for (int s = 0; s < c.result - 1; ++s) {
                const int off = at[size_t(s) * 977];
                EXPECT_EQ(pos[2 * s], off % 1024);
                EXPECT_EQ(pos[2 * s + 1], off / 1024);
                // Each pair holds the GL value first and the processor's value second.
                EXPECT_EQ(val[2 * s], pat[size_t(off)]);
                EXPECT_EQ(val[2 * s + 1], uint16_t(pat[size_t(off)] ^ 0x0421));
            }
        }
        // One kind-11 event over all of VRAM.
        int diffs = 0;
        for (uint64_t i = before; i < gl_renderer_coh_total(); ++i) {
            GlCoherenceEvent e = {};
            ASSERT_TRUE(gl_renderer_coh_get(i, &e));
            if (e.kind != k_coh_diff) continue;
            ++diffs;
            EXPECT_EQ(e.x1 + e.y1, 0);
            EXPECT_EQ(e.x2, 1023);
            EXPECT_EQ(e.y2, 511);
        }
        EXPECT_EQ(diffs, 1);
    }
}

TEST_F(GlDiagGl, ScaleReportAndUploadCounters) {
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    // The environment is cached, so a changed variable takes effect only after this reset.
    env_reset_for_test();
    gl_renderer_request_scale(3);
    ASSERT_TRUE(init());
    GlScaleInfo info = {};
    EXPECT_EQ(gl_renderer_scale_info(&info), 1);
    EXPECT_EQ(info.requested_scale, 3);
    EXPECT_EQ(info.effective_scale, gl_renderer_out_scale());
    EXPECT_EQ(info.hr_scale, gl_renderer_hr_scale());
    EXPECT_EQ(info.fbo_w, 1024 * gl_renderer_hr_alloc());
    EXPECT_EQ(info.fbo_h, 512 * gl_renderer_hr_alloc());
    EXPECT_GT(info.gl_max_dim, 0);
    EXPECT_EQ(info.gl_budget_mib, 2048);  // the default budget
    EXPECT_EQ(info.gl_max_scale, gl_max_scale(info.gl_max_dim, 2048 * k_mib));
    EXPECT_EQ(info.window_w, 64);
    EXPECT_EQ(info.window_h, 64);
    EXPECT_EQ(info.hires_window_tiles, 0);

    // This empties the pending list before the first reading, so the full upload is not counted in
    // the differences below.
    gl_renderer_flush_cpu_uploads();  // the power-on full upload
    GlUploadDiag d0 = {}, d1 = {};
    gl_renderer_runtime_diag(&d0);
    up_add(0, 0, 9, 9);
    up_add(100, 100, 119, 104);
    gl_renderer_flush_cpu_uploads();
    gl_renderer_runtime_diag(&d1);
    EXPECT_EQ(d1.flushes - d0.flushes, 1u);
    EXPECT_EQ(d1.rects - d0.rects, 2u);
    // Corners are inclusive: 0 to 9 both ways is 10 * 10, and 100 to 119 by 100 to 104 is 20 * 5.
    EXPECT_EQ(d1.pixels - d0.pixels, 100u + 100u);
    gl_renderer_flush_cpu_uploads();  // nothing pending: not a flush
    gl_renderer_runtime_diag(&d0);
    EXPECT_EQ(d0.flushes, d1.flushes);

    // Off, nothing is counted.
    setenv("PSX_RUNTIME_PERF_DIAG", "0", 1);
    env_reset_for_test();
    up_add(0, 0, 9, 9);
    gl_renderer_flush_cpu_uploads();
    gl_renderer_runtime_diag(&d0);
    EXPECT_EQ(std::memcmp(&d0, &d1, sizeof d0), 0);
    unsetenv("PSX_RUNTIME_PERF_DIAG");
    env_reset_for_test();
}

}  // namespace
