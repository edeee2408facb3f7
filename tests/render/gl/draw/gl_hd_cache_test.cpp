/*
 * Checks the GL renderer's cache of HD replacement textures and its hand-over between texture
 * banks and HD texture mode. The plain tests run without a GL pipeline and cover the budget switch
 * and the answers given when nothing can be drawn; the fixture tests call init() first and work on
 * real textures. Images go in through hd_gl_texture_for, and the tests then look at the cache from
 * outside, through lookups by key and generation and through its counters. The budget is read from
 * the environment once, so a test sets the variable and resets the environment before the cache
 * first asks for it, and undoes both at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "render/effects/framegen/fg_state.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/gl_state.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "tests/support/gl_fixture.h"

namespace {

constexpr uint64_t k_mib = 1ull << 20;

// A small stand-in for the HD texture session: decoded images by key, leased
// into the records the renderer gets.
class TestSession {
public:
    explicit TestSession(uint64_t generation) : generation_(generation) {}
    // Fills the image with the low byte of its key. Adding a key again reassigns its pixels, so
    // records acquired earlier for that key must no longer be used.
    void add(uint64_t key, int w, int h) {
        Image& im = images_[key];
        im.w = w;
        im.h = h;
        im.pixels.assign(size_t(w) * size_t(h) * 4, uint8_t(key));
    }
    // The record borrows the session's pixel buffer instead of copying it, so the session has to
    // outlive every use of the record. An unknown key throws from at().
    GpuHdTextureImage acquire(uint64_t key) const {
        const Image& im = images_.at(key);
        GpuHdTextureImage r = {};
        r.pixels = im.pixels.data();
        r.width = im.w;
        r.height = im.h;
        r.stride = im.w * 4;
        r.key = key;
        r.generation = generation_;
        // The extents must not be zero: the cache refuses an image without a native extent, as a
        // case further down shows.
        r.u_extent = 16;
        r.v_extent = 16;
        r.kind = 1;
        return r;
    }
    // Feeds one draw's image to the renderer and releases it.
    GLuint draw(uint64_t key) const {
        GpuHdTextureImage im = acquire(key);
        const GLuint t = hd_gl_texture_for(&im);
        // The record is released straight after the upload, so later hits have to come from the GL
        // texture and not from the lease.
        gpu_hd_textures_release_image(&im);
        return t;
    }

private:
    struct Image {
        int w = 0, h = 0;
        std::vector<uint8_t> pixels;
    };
    uint64_t generation_;
    std::map<uint64_t, Image> images_;
};

// A lookup must not count as a use. The eviction test queries keys 1, 3, 4, 5 between two
// insertions and still expects 3, not 1, to go next.
bool cached(uint64_t key, uint64_t generation) {
    return gl_renderer_hd_texture_cached(key, generation, nullptr, nullptr);
}

HdGlCacheStats stats() {
    HdGlCacheStats s = {};
    hd_gl_cache_stats(&s);
    return s;
}

TEST(GlHdCache, BudgetFromTheSwitch) {
    struct Case {
        const char* text;
        uint64_t mib;
    };
    // The result is held between 64 and 16384 MiB: "10" rises to 64 and "16385" drops to 16384,
    // while 65 passes unchanged. Text that is no number ends at the minimum, whereas an unset
    // variable gives 2048.
    const Case cases[] = {
        {nullptr, 2048}, {"10", 64}, {"100000", 16384}, {"64", 64}, {"65", 65},
        {"500", 500},    {"16384", 16384}, {"16385", 16384}, {"0", 64}, {"-7", 64}, {"junk", 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_EQ(hd_gl_cache_budget_for(c.text), c.mib * k_mib);
    }
    setenv("PSX_HD_GL_CACHE_MIB", "10", 1);
    env_reset_for_test();
    EXPECT_EQ(hd_gl_cache_budget(), 64 * k_mib);
    setenv("PSX_HD_GL_CACHE_MIB", "100000", 1);
    EXPECT_EQ(hd_gl_cache_budget(), 64 * k_mib);  // read once
    env_reset_for_test();
    EXPECT_EQ(hd_gl_cache_budget(), 16384 * k_mib);
    // The variable and the remembered value are both process-wide, so both are cleared for the
    // tests that follow.
    unsetenv("PSX_HD_GL_CACHE_MIB");
    env_reset_for_test();
}

TEST(GlHdCache, BankZeroAlwaysAcceptedAndModeWithoutPipeline) {
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 0);
    struct Case {
        uint32_t bank;
        int live;
        int result;
    };
    // 0x10000 is accepted like bank 0, so bits above the low sixteen do not make it another bank.
    // Bank 5 is refused by both selectors because there is no pipeline to hold it.
    for (const Case& c : {Case{0, 0, 1}, Case{0, 1, 1}, Case{0x10000, 0, 1}, Case{5, 0, 0}, Case{5, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.bank << " " << c.live);
        // Set beforehand so that the zero expected below proves the call cleared it, on refusal as
        // well as on success.
        g_selected_bank_live_clut = 1;
        EXPECT_EQ(c.live ? gl_renderer_select_texture_bank_live_clut(c.bank) : gl_renderer_select_texture_bank(c.bank),
                  c.result);
        EXPECT_EQ(g_selected_bank_live_clut, 0);
        EXPECT_EQ(g_selected_bank_tex, 0u);
    }
    // No pipeline: nothing waits for a render-thread frame.
    g_rt_mirror.vram_upload_open = 1;
    gl_renderer_set_hd_texture_mode(1);
    EXPECT_EQ(gl_renderer_hd_texture_mode(), 1);
    EXPECT_EQ(g_hd_authority_pending, 0);
    gl_renderer_set_hd_texture_mode(0);
    EXPECT_EQ(gl_renderer_hd_texture_mode(), 0);
    g_rt_mirror.vram_upload_open = 0;
    // No image is cached without a pipeline.
    TestSession session(1);
    session.add(1, 4, 4);
    EXPECT_EQ(session.draw(1), 0u);
    EXPECT_EQ(stats().entries, 0);
}

using GlHdCacheGl = GlTest;

// With a budget of 64 MiB and images of 2048 x 2048 x 4 bytes = 16 MiB, exactly four fit and a
// fifth must push one out.
TEST_F(GlHdCacheGl, LeastRecentlyUsedWithinTheBudget) {
    setenv("PSX_HD_GL_CACHE_MIB", "10", 1);  // raised to 64 MiB
    env_reset_for_test();
    ASSERT_TRUE(init());
    TestSession session(7);
    for (uint64_t k = 1; k <= 6; ++k) session.add(k, 2048, 2048);  // 16 MiB each

    // Four images reach the budget exactly, which is still allowed: nothing is evicted at 64 of 64
    // MiB.
    for (uint64_t k = 1; k <= 4; ++k) EXPECT_NE(session.draw(k), 0u);
    EXPECT_EQ(stats().bytes, 64 * k_mib);
    const GLuint first = session.draw(1);  // a hit: now the most recent
    int w = 0, h = 0;
    EXPECT_TRUE(gl_renderer_hd_texture_cached(1, 7, &w, &h));
    EXPECT_EQ(w, 2048);
    EXPECT_FALSE(cached(1, 8));  // another session generation

    struct Step {
        uint64_t insert;
        std::vector<uint64_t> present, gone;
    };
    // After the hit the order from oldest to newest is 2, 3, 4, 1. Inserting 5 drops 2 and leaves
    // 3, 4, 1, 5; inserting 6 then drops 3.
    const Step steps[] = {
        {5, {1, 3, 4, 5}, {2}},
        {6, {1, 4, 5, 6}, {2, 3}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.insert);
        EXPECT_NE(session.draw(s.insert), 0u);
        for (uint64_t k : s.present) EXPECT_TRUE(cached(k, 7)) << k;
        for (uint64_t k : s.gone) EXPECT_FALSE(cached(k, 7)) << k;
        EXPECT_EQ(stats().entries, 4);
        EXPECT_EQ(stats().bytes, 64 * k_mib);
    }
    // The same GL name comes back, so image 1 stayed in place through both evictions and was not
    // uploaded again.
    EXPECT_EQ(session.draw(1), first);

    // Images that cannot be cached leave everything as it was.
    std::vector<uint8_t> px(64);
    GpuHdTextureImage ok = session.acquire(1);
    struct Bad {
        const char* what;
        GpuHdTextureImage image;
    };
    // Starts from a valid record and gives it a key the cache has not seen. With key 1 kept, the
    // call could be answered by the cached texture before the bad field mattered.
    auto with = [&](auto change) {
        GpuHdTextureImage im = ok;
        im.key = 999;
        change(im);
        return im;
    };
    // Each record breaks one rule. The first is 4096 x 4097 x 4 bytes, one row over 64 MiB, and
    // its pixel pointer covers just 16 MiB, so the refusal has to come before any pixels are read.
    const Bad bad[] = {
        {"larger than the budget",
         with([&](GpuHdTextureImage& im) { im.width = 4096, im.height = 4097, im.stride = 4096 * 4; })},
        {"row stride not width x 4", with([&](GpuHdTextureImage& im) { im.width = 4, im.height = 4, im.stride = 20; })},
        {"no pixels", with([&](GpuHdTextureImage& im) { im.pixels = nullptr; })},
        {"no native extent", with([&](GpuHdTextureImage& im) { im.u_extent = 0; })},
        {"wider than the GPU takes", with([&](GpuHdTextureImage& im) {
             im.width = g_gl_scale.max_dimension + 1, im.height = 1, im.stride = im.width * 4;
         })},
        {"empty", with([&](GpuHdTextureImage& im) { im.width = 0, im.stride = 0; })},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(hd_gl_texture_for(&b.image), 0u);
        // A refusal must also come before room is made, or a bad image would cost the cache good
        // ones.
        EXPECT_EQ(stats().entries, 4);
        for (uint64_t k : {1, 4, 5, 6}) EXPECT_TRUE(cached(k, 7)) << k;
    }

    gl_renderer_clear_hd_texture_cache();
    EXPECT_EQ(stats().entries, 0);
    EXPECT_EQ(stats().bytes, 0u);
    // A head of -1 stands for an empty list.
    EXPECT_EQ(stats().head, -1);
    EXPECT_FALSE(cached(1, 7));
    unsetenv("PSX_HD_GL_CACHE_MIB");
    env_reset_for_test();
}

TEST_F(GlHdCacheGl, FullSlotsEvictAndMarkersRebuildTheHints) {
    setenv("PSX_HD_GL_CACHE_MIB", "64", 1);
    env_reset_for_test();
    ASSERT_TRUE(init());
    // 16,384 images of 4 KiB fill both the slots and the 64 MiB budget.
    std::vector<uint8_t> px(2048 * 1024 * 4, 9);
    auto image = [&](uint64_t key, int w, int h) {
        GpuHdTextureImage im = {};
        im.pixels = px.data();
        im.width = w;
        im.height = h;
        im.stride = w * 4;
        im.key = key;
        im.generation = 3;
        im.u_extent = im.v_extent = 8;
        return im;
    };
    // Keys count up from 1 in order of insertion, so the lowest key still held is the least
    // recently used one.
    uint64_t key = 1;
    for (int i = 0; i < k_hd_gl_slots; ++i) {
        GpuHdTextureImage im = image(key++, 32, 32);
        ASSERT_NE(hd_gl_texture_for(&im), 0u) << i;
    }
    EXPECT_EQ(stats().entries, k_hd_gl_slots);
    EXPECT_EQ(stats().bytes, 64 * k_mib);
    // No free slot: each further image evicts the oldest.
    for (int i = 0; i < 3; ++i) {
        GpuHdTextureImage im = image(key++, 32, 32);
        ASSERT_NE(hd_gl_texture_for(&im), 0u);
        EXPECT_FALSE(cached(uint64_t(i) + 1, 3));
        EXPECT_TRUE(cached(uint64_t(i) + 2, 3));
        EXPECT_EQ(stats().entries, k_hd_gl_slots);
    }
    // Three evictions leave at most three markers; fewer remain if a new hint took the place of
    // one.
    EXPECT_LE(stats().markers, 3);
    // An 8 MiB image evicts 2,048 small ones, each leaving a marker (its own
    // hint may reuse one). The insertion whose evictions pass 8,192 markers
    // rebuilds the table before its hint goes in.
    const uint64_t first_big = key;
    bool rebuilt = false;
    // Markers start at 0 to 3 and grow by 2047 or 2048 per image, so they stand at 6141 to 6147
    // after three. The fourth image therefore passes the limit if more than 6144 were there, and
    // otherwise the fifth does.
    for (int n = 1; n <= 5 && !rebuilt; ++n) {
        SCOPED_TRACE(n);
        const int before = stats().markers;
        GpuHdTextureImage im = image(key++, 2048, 1024);
        ASSERT_NE(hd_gl_texture_for(&im), 0u);
        if (before + 2048 > k_hd_gl_marker_limit) {
            EXPECT_EQ(stats().markers, 0);
            rebuilt = true;
        } else {
            EXPECT_GE(stats().markers, before + 2047);
            EXPECT_LE(stats().markers, before + 2048);
        }
    }
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(stats().bytes, 64 * k_mib);
    // Everything still held is found through the rebuilt hints.
    int found = 0;
    // Counts hits over all keys used so far. A hint lost in the rebuild would make the sum smaller
    // than the number of entries.
    for (uint64_t k = 1; k < key; ++k) found += cached(k, 3);
    EXPECT_EQ(found, stats().entries);
    for (uint64_t k = first_big; k < key; ++k) EXPECT_TRUE(cached(k, 3)) << k;
    // The newest small image survives, since the big ones took their room from the oldest end.
    EXPECT_TRUE(cached(first_big - 1, 3));
    unsetenv("PSX_HD_GL_CACHE_MIB");
    env_reset_for_test();
}

const uint16_t k_bank7[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Knows bank 7 alone. For another bank it returns null and leaves the sizes unwritten, which the
// selector must turn into a refusal.
const uint16_t* bank_source(uint32_t bank, int* w, int* h) {
    if (bank != 7) return nullptr;
    *w = 4;
    *h = 2;
    return k_bank7;
}

TEST_F(GlHdCacheGl, BanksAndEnteringHdTextureMode) {
    uint16_t* vram = gpu_get_vram();
    std::vector<uint16_t> pat(1024 * 512);
    for (size_t i = 0; i < pat.size(); ++i) pat[i] = uint16_t(i * 31u + 5);
    std::memcpy(vram, pat.data(), pat.size() * 2);
    gl_renderer_bind_vram(vram);
    ASSERT_TRUE(init());
    gl_hd_bank_source_for_test(bank_source);

    EXPECT_EQ(gl_renderer_texture_banks_supported(), 1);
    EXPECT_EQ(gl_renderer_select_texture_bank(8), 0);  // no pixels
    EXPECT_EQ(g_selected_bank_tex, 0u);
    ASSERT_EQ(gl_renderer_select_texture_bank(7), 1);
    const GLuint bank7 = g_selected_bank_tex;
    EXPECT_NE(bank7, 0u);
    EXPECT_EQ(g_selected_bank_live_clut, 0);
    EXPECT_EQ(gl_renderer_select_texture_bank_live_clut(7 | 0x30000), 1);
    EXPECT_EQ(g_selected_bank_tex, bank7);  // made once
    EXPECT_EQ(g_selected_bank_live_clut, 1);
    // The bank's words arrive as they are.
    GLuint fb = 0;
    // Attaches the bank texture to a temporary framebuffer to read it back. The integer format
    // returns the stored words without scaling them to a 0 to 1 range.
    g_glGenFramebuffers(1, &fb);
    g_glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bank7, 0);
    uint16_t back[8] = {};
    g_glPixelStorei(GL_PACK_ALIGNMENT, 2);
    g_glReadPixels(0, 0, 4, 2, GL_RED_INTEGER, GL_UNSIGNED_SHORT, back);
    g_glDeleteFramebuffers(1, &fb);
    gl_state_settle();
    EXPECT_EQ(std::memcmp(back, k_bank7, sizeof back), 0);

    // Dual raster refuses banks outside a netplay session that needs them.
    gl_renderer_set_cpu_auth_dual(1);
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(7), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(0), 1);
    gl_renderer_set_cpu_auth_dual(0);
    // Selected again so that the mode switch below has a bank to drop.
    ASSERT_EQ(gl_renderer_select_texture_bank(7), 1);

    // GL pixels the processor copy lacks come back when the mode is entered.
    gl_renderer_flush_cpu_uploads();
    std::memset(vram, 0, pat.size() * 2);
    gl_coherence_mark_all_drawn_for_test();

    // While a VRAM upload is open the switch is put off: the mode stays 0, the request is
    // remembered as pending and the bank stays selected.
    g_rt_mirror.vram_upload_open = 1;
    gl_renderer_set_hd_texture_mode(1);
    EXPECT_EQ(gl_renderer_hd_texture_mode(), 0);
    EXPECT_EQ(g_hd_authority_pending, 1);
    EXPECT_EQ(g_selected_bank_tex, bank7);
    g_rt_mirror.vram_upload_open = 0;
    // Cleared so that the 1 expected below must come from entering the mode.
    g_fg.ctl.broken = 0;
    gl_renderer_set_hd_texture_mode(1);
    EXPECT_EQ(gl_renderer_hd_texture_mode(), 1);
    EXPECT_EQ(g_hd_authority_pending, 0);
    EXPECT_EQ(g_fg.ctl.broken, 1);
    EXPECT_EQ(g_selected_bank_tex, 0u);
    EXPECT_EQ(g_gl_coherence.gpu_dirty, 0);
    EXPECT_EQ(std::memcmp(vram, pat.data(), pat.size() * 2), 0);
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 0);

    // Leaving uploads the whole processor copy again.
    vram[5] = 0x1234;
    gl_renderer_set_hd_texture_mode(0);
    EXPECT_EQ(gl_renderer_hd_texture_mode(), 0);
    EXPECT_EQ(g_gl_coherence.up_nrects, 0);
    uint16_t word = 0;
    ASSERT_TRUE(gl_renderer_fbo_peek(5, 0, 1, 1, &word));
    EXPECT_EQ(word, 0x1234);
    // The bank source and the frame generation flag are globals, so they are put back for later
    // tests.
    gl_hd_bank_source_for_test(nullptr);
    g_fg.ctl.broken = 0;
}

}  // namespace
