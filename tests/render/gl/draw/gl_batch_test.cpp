/*
 * Checks how triangles gather in the GL renderer's textured and flat batches, and which changes
 * send a batch out early. Triangles enter through tex_batch_add or the GL_BACKEND table, and the
 * tests then read vertex counts, break reasons and flush counters. A triangle of one kind flushes
 * the batch of the other kind, so drawing order is kept. Batches, counters and draw state are
 * shared by the whole process, so the tests that fill batches reset them first and restore changed
 * blend and window settings. The last test sends random command words through the GPU core to the
 * same table.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/support/gl_fixture.h"

namespace {

GlBatchDiag diag() {
    GlBatchDiag d = {};
    gl_renderer_batch_diag(&d);
    return d;
}

// The class is worked out from the mask-check state at the time of the call, so set_mask_bits has
// to come before it. The other keys stay zero, so two calls with equal arguments under the same
// state can share a batch.
GlTexKeys keys(int semi, int bank_ok = 1) {
    GlTexKeys k = {};
    k.cls = gl_batch_classify(semi, g_gl_draw.mask_check, bank_ok);
    return k;
}

// All three corners lie at the origin, since only the batching matters here. The answer is the
// reason for which the earlier batch was broken, or -1 when none was.
int add_tex(const GlTexKeys& k) {
    GlTexVertex v[3] = {};
    for (GlTexVertex& x : v) x.a = 1.0f;
    return tex_batch_add(k, v);
}

TEST(GlBatchClassify, PoliciesAndTheirName) {
    EXPECT_STREQ(gl_batch_policy_name(), "HLE");
    // The low 32 bits are the class and bit 32 marks a bank that cannot be batched. Without mask
    // checking the first policy gives opaque and modes 0, 1 and 3 the common class 4 and leaves
    // mode 2 apart. With mask checking the mode itself is the class, and -1 reads as 0xFFFFFFFF.
    // The second policy differs only for opaque without mask checking.
    const struct {
        int semi, check, bank_ok;
        uint64_t hle, lle;
    } cases[] = {
        {-1, 0, 1, 4, 0xFFFFFFFFu},
        {0, 0, 1, 4, 4},
        {1, 0, 1, 4, 4},
        {3, 0, 1, 4, 4},
        {2, 0, 1, 2, 2},
        {-1, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0, 1, 1, 0, 0},
        {3, 1, 1, 3, 3},
        {2, 1, 1, 2, 2},
        {1, 0, 0, 4 | (1ull << 32), 4 | (1ull << 32)},
        {-1, 1, 0, 0xFFFFFFFFu | (1ull << 32), 0xFFFFFFFFu | (1ull << 32)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gl_batch_classify(c.semi, c.check, c.bank_ok), c.hle) << c.semi << " " << c.check;
        EXPECT_EQ(gl_batch_policy_hle(c.semi, c.check, c.bank_ok), c.hle);
        EXPECT_EQ(gl_batch_policy_lle(c.semi, c.check, c.bank_ok), c.lle) << c.semi << " " << c.check;
    }
}

using GlBatch = GlTest;

TEST_F(GlBatch, AnUntexturedTriangleSplitsATexturedRun) {
    ASSERT_TRUE(init());
    gl_batch_power_on_reset();
    add_tex(keys(-1));
    GL_BACKEND.draw_flat_triangle(0, 0, 8, 0, 0, 8, 0x1F);
    EXPECT_EQ(g_gl_batch.textured.count, 0);
    EXPECT_EQ(g_gl_batch.flat.count, 3);
    add_tex(keys(-1));
    EXPECT_EQ(g_gl_batch.flat.count, 0);
    flush_batches(k_site_ensure_cpu);
    const GlBatchDiag d = diag();
    // Two textured runs went out; the flat batch between them is not part of this total. A switch
    // between kinds is no key change, so no reason is counted.
    EXPECT_EQ(d.total, 2u);
    for (uint64_t r : d.reason) EXPECT_EQ(r, 0u);
}

TEST_F(GlBatch, BreakReasons) {
    ASSERT_TRUE(init());
    struct Case {
        const char* what;
        int mask_check;
        int window_batching;
        GlTexKeys first, second;
        int reason;  // -1: shares the batch
    };
    // The key set is taken by value, so the shared opaque base stays unchanged from one case to
    // the next.
    auto with = [](GlTexKeys k, auto f) {
        f(k);
        return k;
    };
    const GlTexKeys opaque = {4, 0, 0, 0, 0, 0, 0, 0, {}};
    const Case cases[] = {
        {"class 4: opaque then average", 0, 0, opaque, with(opaque, [](GlTexKeys& k) { k.cls = gl_batch_classify(0, 0, 1); }), -1},
        {"class 4: opaque then add-quarter", 0, 0, opaque, with(opaque, [](GlTexKeys& k) { k.cls = gl_batch_classify(3, 0, 1); }), -1},
        {"subtract starts a new batch", 0, 0, opaque, with(opaque, [](GlTexKeys& k) { k.cls = gl_batch_classify(2, 0, 1); }), k_break_semi},
        {"bank texture differs", 0, 0, opaque, with(opaque, [](GlTexKeys& k) { k.bank_tex = 5; }), k_break_source},
        {"unbatchable bank", 0, 0, opaque, with(opaque, [](GlTexKeys& k) { k.cls |= 1ull << 32; }), k_break_source},
        {"filter differs under mask checking", 1, 0, with(opaque, [](GlTexKeys& k) { k.cls = gl_batch_classify(-1, 1, 1); }),
         with(opaque, [](GlTexKeys& k) { k.cls = gl_batch_classify(-1, 1, 1); k.filter = 1; }), k_break_filter},
        {"filter differs without mask checking", 0, 0, opaque, with(opaque, [](GlTexKeys& k) { k.filter = 1; }), -1},
        {"gate differs", 0, 0, opaque, with(opaque, [](GlTexKeys& k) { k.gate = 1; }), k_break_gate},
        {"window differs, batching off", 0, 0, opaque, with(opaque, [](GlTexKeys& k) { k.twin[0] = 3; }), k_break_window},
        {"window differs, batching on", 0, 1, opaque, with(opaque, [](GlTexKeys& k) { k.twin[2] = 1; }), -1},
        {"window differs, batching on but mask checking", 1, 1,
         with(opaque, [](GlTexKeys& k) { k.cls = gl_batch_classify(-1, 1, 1); }),
         with(opaque, [](GlTexKeys& k) { k.cls = gl_batch_classify(-1, 1, 1); k.twin[1] = 2; }), k_break_window},
        {"depth differs", 0, 0, opaque, with(opaque, [](GlTexKeys& k) { k.depth = 1; }), k_break_depth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gl_batch_power_on_reset();
        GL_BACKEND.set_mask_bits(0, c.mask_check);
        gl_renderer_set_texture_window_batching(c.window_batching);
        // The batch was just emptied by the reset, so the first triangle has nothing to break
        // whatever its keys are.
        EXPECT_EQ(add_tex(c.first), -1);
        EXPECT_EQ(add_tex(c.second), c.reason);
        const GlBatchDiag d = diag();
        for (int r = 0; r < 8; ++r) EXPECT_EQ(d.reason[r], r == c.reason ? 1u : 0u) << r;
        // A triangle whose bank cannot be batched is drawn at once and leaves the batch empty.
        // Otherwise the count is 6 when both triangles share a batch, or 3 when the second starts
        // a new one.
        const bool alone = (c.second.cls >> 32) & 1;
        EXPECT_EQ(g_gl_batch.textured.count, c.reason < 0 ? 6 : alone ? 0 : 3);
        // Flushed before the mask state is put back, so the pending triangles go out under the
        // state they were added with.
        flush_batches(k_site_ensure_cpu);
        GL_BACKEND.set_mask_bits(0, 0);
    }
    gl_renderer_set_texture_window_batching(0);
}

// The mask-set bit is not among the keys passed in, and both calls pass equal keys. The break
// therefore comes from the draw state that tex_batch_add looks at itself.
TEST_F(GlBatch, MaskSetBreaksTheBatch) {
    ASSERT_TRUE(init());
    gl_batch_power_on_reset();
    add_tex(keys(-1));
    GL_BACKEND.set_mask_bits(1, 0);
    EXPECT_EQ(add_tex(keys(-1)), k_break_mask);
}

TEST_F(GlBatch, TheTriangleAfterAFullBatchFlushesIt) {
    ASSERT_TRUE(init());
    gl_batch_power_on_reset();
    // 2730 triangles make 8190 vertices. Filling the batch does not send it out; only the next
    // triangle, finding no room for three more, does, and it then starts the new batch with 3.
    for (int i = 0; i < 2730; ++i) ASSERT_EQ(add_tex(keys(-1)), -1) << i;
    EXPECT_EQ(g_gl_batch.textured.count, 8190);
    EXPECT_EQ(diag().total, 0u);
    EXPECT_EQ(add_tex(keys(-1)), k_break_full);
    EXPECT_EQ(diag().total, 1u);
    EXPECT_EQ(diag().reason[k_break_full], 1u);
    EXPECT_EQ(g_gl_batch.textured.count, 3);
}

TEST_F(GlBatch, FlatBatchKeysAndCapacity) {
    ASSERT_TRUE(init());
    gl_batch_power_on_reset();
    GL_BACKEND.init(gpu_get_vram());
    // One triangle short of full: 2729 x 3 = 8187. The next one still fits and brings it to 8190,
    // and the one after that flushes.
    for (int i = 0; i < 2729; ++i) GL_BACKEND.draw_flat_triangle(0, 0, 4, 0, 0, 4, 1);
    EXPECT_EQ(g_gl_batch.flat.count, 8187);
    GL_BACKEND.draw_flat_triangle(0, 0, 4, 0, 0, 4, 1);
    EXPECT_EQ(g_gl_batch.flat.count, 8190);
    GL_BACKEND.draw_flat_triangle(0, 0, 4, 0, 0, 4, 1);
    EXPECT_EQ(g_gl_batch.flat.count, 3);
    // The flush counter has already moved because of the full batch, so the key changes below are
    // measured from here.
    const uint64_t before = gl_renderer_flat_flushes();
    GL_BACKEND.set_semi_transparency(1, 1);
    GL_BACKEND.draw_flat_triangle(0, 0, 4, 0, 0, 4, 1);
    EXPECT_EQ(gl_renderer_flat_flushes(), before + 1);
    EXPECT_EQ(g_gl_batch.flat.semi, 1);
    GL_BACKEND.set_mask_bits(1, 0);
    GL_BACKEND.draw_flat_triangle(0, 0, 4, 0, 0, 4, 1);
    EXPECT_EQ(gl_renderer_flat_flushes(), before + 2);
    EXPECT_EQ(g_gl_batch.flat.mask, 1);
    GL_BACKEND.set_mask_bits(0, 0);
    GL_BACKEND.set_semi_transparency(0, 0);
}

TEST_F(GlBatch, SiteTablesCountPerCodeAndHold128) {
    ASSERT_TRUE(init());
    gl_batch_power_on_reset();
    // An empty batch notes nothing.
    batch_site_note(1, 5);
    EXPECT_EQ(gl_renderer_batch_sites(1, nullptr, nullptr, 128), 0);
    // A site is noted only while its batch holds something, so one triangle has to be waiting
    // before the codes are fed in.
    GL_BACKEND.draw_flat_triangle(0, 0, 4, 0, 0, 4, 1);
    // 128 consecutive codes have 128 different low seven bits, so they fill the table without a
    // clash. The repeated 1000 then raises a count, and 5000 finds no slot left and is dropped.
    for (int code = 1000; code < 1128; ++code) batch_site_note(1, code);
    batch_site_note(1, 1000);
    batch_site_note(1, 5000);
    std::vector<int32_t> codes(200);
    std::vector<uint64_t> counts(200);
    ASSERT_EQ(gl_renderer_batch_sites(1, codes.data(), counts.data(), 200), 128);
    for (int i = 0; i < 128; ++i) {
        // Every code lands in the slot of its low seven bits.
        EXPECT_EQ(codes[i], 1000 + ((i - (1000 & 127)) & 127)) << i;
        // Code 1000 has the low bits 104 and sits in slot 104, while slot 0 holds 1000 + 24 =
        // 1024. Only 1000 was noted twice.
        EXPECT_EQ(counts[i], codes[i] == 1000 ? 2u : 1u);
    }
    EXPECT_EQ(gl_renderer_batch_sites(0, nullptr, nullptr, 128), 0);
    // The textured table is the other one.
    add_tex(keys(-1));
    batch_site_note(0, 7);
    ASSERT_EQ(gl_renderer_batch_sites(0, codes.data(), counts.data(), 200), 1);
    EXPECT_EQ(codes[0], 7);
}

TEST_F(GlBatch, ChecksAndDrawsKeepTheFlushesCounted) {
    ASSERT_TRUE(init());
    gl_batch_power_on_reset();
    GL_BACKEND.init(gpu_get_vram());
    GL_BACKEND.draw_flat_triangle(0, 0, 4, 0, 0, 4, 1);
    // The fill has to go over the waiting triangle, so it flushes the flat batch first, and that
    // flush is noted under the fill's own code.
    GL_BACKEND.fill_rect(0, 0, 16, 16, 2);
    std::vector<int32_t> codes(8);
    std::vector<uint64_t> counts(8);
    ASSERT_EQ(gl_renderer_batch_sites(1, codes.data(), counts.data(), 8), 1);
    EXPECT_EQ(codes[0], k_site_fill);
}

TEST_F(GlBatch, TheOpenGlTableIsSelectableOnceThePipelineIsReady) {
    // Before init there is no table to offer, so this check has to come first.
    EXPECT_EQ(gl_backend_get(), nullptr);
    ASSERT_TRUE(init());
    ::testing::internal::CaptureStdout();
    gr_set_backend(1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "kelvane: renderer = opengl (opengl)\n");
    EXPECT_EQ(gr_active_table(), &GL_BACKEND);
    gr_set_backend(0);
    EXPECT_EQ(gr_active_table(), &SW_BACKEND);
}

// Random GP0 words through the GPU core on the GL table end cleanly.
TEST_F(GlBatch, RandomGp0WordsEndCleanly) {
    ASSERT_TRUE(init());
    gl_batch_power_on_reset();
    gr_install_backend_for_test(&GL_BACKEND);
    gpu_init();
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(12345);
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 20000; ++i) {
            uint32_t w = rng();
            // Bias toward drawing commands so most words reach the backend.
            if (i % 4 == 0) w = (w & 0x00FFFFFFu) | (uint32_t(0x20 + (rng() % 0x60)) << 24);
            // These become commands 0xE1 to 0xE6, which change drawing state between primitives.
            // Where both conditions hold, as at 0 and 388, this one wins.
            if (i % 97 == 0) w = (w & 0x00FFFFFFu) | (uint32_t(0xE1 + (rng() % 6)) << 24);
            gpu_write_gp0(w);
        }
        // A random round can stop in the middle of a command, which would swallow the first words
        // of the next round as its parameters.
        gpu_write_gp1(0x01000000);  // reset the command buffer
        ensure_cpu();
    }
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    // Guards against a hollow pass: the run must have drawn enough to flush many flat batches.
    EXPECT_GT(gl_renderer_flat_flushes(), 100u);
    gr_install_backend_for_test(nullptr);
    gpu_init();
}

}  // namespace
