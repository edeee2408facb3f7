/*
 * Checks that the processor's copy of VRAM and the GL target stay in step whichever side was
 * written last. Processor writes queue as rectangles and are uploaded; drawing marks areas that
 * ensure_cpu later reads back. The queue, dirty areas and event log live in shared state,
 * g_gl_coherence among it, which tests set up directly and clear again. In the pipeline tests that
 * supply their own pixels, VRAM is bound before init and the uploads are flushed or read through
 * before the target is compared. Further cases cover 24-bit movies, palette and page sampling, and
 * pixel reads with their size limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/gl_state.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "tests/support/gl_fixture.h"

namespace {

// Corners are inclusive, so {0, 0, 9, 9} is ten by ten. The transfer lists below reuse the struct
// with x2 and y2 holding width and height.
struct R {
    int x1, y1, x2, y2;
};

// Copies the queue in its stored order, so the expected lists have to name rectangles in the order
// in which they were queued.
std::vector<R> queued() {
    std::vector<R> out;
    for (int i = 0; i < g_gl_coherence.up_nrects; ++i)
        out.push_back({g_gl_coherence.up_rects[i].x1, g_gl_coherence.up_rects[i].y1, g_gl_coherence.up_rects[i].x2,
                       g_gl_coherence.up_rects[i].y2});
    return out;
}

// Order counts as well as content. Comparing bytes works because the struct is four ints with no
// padding between them.
bool same(const std::vector<R>& a, const std::vector<R>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(R)) != 0) return false;
    return true;
}

std::string show(const std::vector<R>& v) {
    std::string s;
    for (const R& r : v)
        s += "(" + std::to_string(r.x1) + "," + std::to_string(r.y1) + ")-(" + std::to_string(r.x2) + "," +
             std::to_string(r.y2) + ") ";
    return s;
}

// Queueing without a GL pipeline: merging, wrap and the 16-entry collapse.
TEST(GlUploadQueue, MergesWrapsAndCollapses) {
    struct Case {
        const char* what;
        std::vector<R> adds;        // up_add rectangles
        std::vector<R> transfers;   // up_add_transfer {x, y, w, h}
        std::vector<R> expect;
    };
    std::vector<R> seventeen;
    // Each rectangle ends 15 columns short of the next, so no two can merge and the seventeenth
    // overflows the queue. With no pipeline to upload to, all of them become one box ending at 16
    // x 20 + 5 = 325 and 16 x 10 + 5 = 165.
    for (int i = 0; i < 17; ++i) seventeen.push_back({i * 20, i * 10, i * 20 + 5, i * 10 + 5});
    const Case cases[] = {
        {"same rectangle twice", {{10, 10, 20, 20}, {10, 10, 20, 20}}, {}, {{10, 10, 20, 20}}},
        {"side by side with equal rows", {{0, 5, 9, 8}, {10, 5, 19, 8}}, {}, {{0, 5, 19, 8}}},
        {"stacked with equal columns", {{4, 0, 9, 9}, {4, 10, 9, 30}}, {}, {{4, 0, 9, 30}}},
        {"inside an entry", {{0, 0, 100, 100}, {10, 10, 20, 20}}, {}, {{0, 0, 100, 100}}},
        {"entry inside", {{10, 10, 20, 20}, {0, 0, 100, 100}}, {}, {{0, 0, 100, 100}}},
        {"gap keeps two", {{0, 0, 9, 9}, {11, 0, 20, 9}}, {}, {{0, 0, 9, 9}, {11, 0, 20, 9}}},
        {"inverted ignored, edges clamped", {{5, 5, 4, 9}, {1000, 500, 2000, 900}}, {}, {{1000, 500, 1023, 511}}},
        {"transfer across the right edge", {}, {{1000, 0, 100, 4}}, {{1000, 0, 1023, 3}, {0, 0, 75, 3}}},
        {"transfer across both edges", {}, {{1020, 510, 8, 4}},
         {{1020, 510, 1023, 511}, {0, 510, 3, 511}, {1020, 0, 1023, 1}, {0, 0, 3, 1}}},
        {"transfer coordinates wrap", {}, {{1024 + 8, 512 + 2, 4, 1}}, {{8, 2, 11, 2}}},
        {"transfer sizes clamp", {}, {{0, 0, 5000, 5000}}, {{0, 0, 1023, 511}}},
        {"empty transfer", {}, {{0, 0, 0, 5}, {0, 0, 5, -1}}, {}},
        {"17 apart collapse without a pipeline", seventeen, {}, {{0, 0, 325, 165}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_gl_coherence.up_nrects = 0;
        for (const R& r : c.adds) up_add(r.x1, r.y1, r.x2, r.y2);
        // VRAM wraps at 1024 columns and 512 rows, so one transfer can become four rectangles: 8 x
        // 4 at (1020, 510) covers columns 1020-1023 and 0-3 on rows 510-511 and 0-1.
        for (const R& t : c.transfers) up_add_transfer(t.x1, t.y1, t.x2, t.y2);
        EXPECT_TRUE(same(queued(), c.expect)) << show(queued());
    }
    g_gl_coherence.up_nrects = 0;
}

TEST(GlPresentDirty, TilesSetClearAndQuery) {
    for (uint64_t& t : g_gl_coherence.present_dirty) t = 0;
    present_dirty_rect(16, 16, 31, 31, 1);
    // A tile is 16 x 16 pixels: each of the 32 words is a row of tiles and each of its 64 bits a
    // column. Pixels 16 to 31 both ways are therefore bit 1 of word 1.
    EXPECT_EQ(g_gl_coherence.present_dirty[1], 1ull << 1);
    present_dirty_rect(1000, 500, 5000, 5000, 1);
    // Coordinates past the edge are clamped: columns 1000 to 1023 are tiles 62 and 63, and rows
    // 500 to 511 are tile row 31.
    EXPECT_EQ(g_gl_coherence.present_dirty[31], 3ull << 62);
    present_dirty_rect(0, 0, 1023, 511, 1);
    for (uint64_t t : g_gl_coherence.present_dirty) EXPECT_EQ(t, ~0ull);
    // The last argument chooses between setting and clearing. Rows 0 to 15 are exactly one tile
    // row, so the word after it must keep all its bits.
    present_dirty_rect(0, 0, 1023, 15, 0);
    EXPECT_EQ(g_gl_coherence.present_dirty[0], 0u);
    EXPECT_EQ(g_gl_coherence.present_dirty[1], ~0ull);
    for (uint64_t& t : g_gl_coherence.present_dirty) t = 0;
}

using GlCoherence = GlTest;

// Neighbouring words differ by 7919 and words one row apart by 48128 (modulo 65536), so a read
// shifted by a column or a row cannot match by chance.
std::vector<uint16_t> every_value_pattern() {
    std::vector<uint16_t> v(1024 * 512);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(i * 7919u);  // odd step: every value, eight times
    return v;
}

TEST_F(GlCoherence, EveryWordRoundTripsThroughTheTargetAtScales1And2) {
    const std::vector<uint16_t> pattern = every_value_pattern();
    uint16_t* vram = gpu_get_vram();
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        std::memcpy(vram, pattern.data(), pattern.size() * 2);
        gl_renderer_bind_vram(vram);
        // The scale is requested ahead of init, and the loop ends with a shutdown, so each scale
        // gets targets of its own.
        gl_renderer_request_scale(scale);
        ASSERT_TRUE(init());
        ASSERT_EQ(gl_renderer_hr_scale(), scale);
        gl_renderer_flush_cpu_uploads();
        // Wipe the 16-bit texture so that what comes back must come from the target.
        const std::vector<uint16_t> zeros(1024 * 512, 0);
        g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.vram_raw_tex);
        g_glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT, zeros.data());
        gl_state_settle();

        // The mask bit lives in stencil bit 0 of every covered sample.
        std::vector<uint8_t> st(size_t(1024 * scale) * 512 * scale);
        g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
        g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_glReadPixels(0, 0, 1024 * scale, 512 * scale, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st.data());
        gl_state_settle();
        // Mismatches are counted, not reported one by one, as scale 2 alone has over two million
        // samples. Sample (5, 3) at scale 2 belongs to word (2, 1), and its stencil bit must equal
        // bit 15 of that word.
        size_t stencil_bad = 0;
        for (int y = 0; y < 512 * scale; ++y)
            for (int x = 0; x < 1024 * scale; ++x)
                stencil_bad += (st[size_t(y) * 1024 * scale + x] & 1) != (pattern[(y / scale) * 1024 + x / scale] >> 15);
        EXPECT_EQ(stencil_bad, 0u);

        std::vector<uint16_t> peek(1024 * 512, 0);
        ASSERT_TRUE(gl_renderer_fbo_peek(0, 0, 1024, 512, peek.data()));
        EXPECT_EQ(std::memcmp(peek.data(), pattern.data(), pattern.size() * 2), 0);

        // Both other holders of the words are cleared once more, the raw texture in case the peek
        // wrote to it, so ensure_cpu can restore the pattern only from the target.
        std::memset(vram, 0, pattern.size() * 2);
        g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.vram_raw_tex);
        g_glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT, zeros.data());
        gl_state_settle();
        // Nothing was drawn in this test, so without this mark ensure_cpu would see no GL pixels
        // newer than the processor's and leave the zeros in place.
        gl_coherence_mark_all_drawn_for_test();
        ensure_cpu();
        EXPECT_EQ(std::memcmp(vram, pattern.data(), pattern.size() * 2), 0);
        EXPECT_EQ(g_gl_coherence.gpu_dirty, 0);
        gl_renderer_shutdown();
    }
}

TEST_F(GlCoherence, ProcessorRasterInHdModePacksFromTheProcessorCopy) {
    uint16_t* vram = gpu_get_vram();
    std::memset(vram, 0, 1024 * 512 * 2);
    gl_renderer_bind_vram(vram);
    ASSERT_TRUE(init());
    gl_renderer_flush_cpu_uploads();
    gl_renderer_set_hd_texture_mode(1);
    struct Case {
        const char* cpu_raster;
        const char* pbo;
        bool from_cpu;
    };
    // The first two cases take the processor's pixels with the PBO setting off and on; the third
    // turns processor raster off, so the peek has to answer from the target.
    for (const Case& c : {Case{"1", "0", true}, Case{"1", "1", true}, Case{"0", "1", false}}) {
        SCOPED_TRACE(testing::Message() << c.cpu_raster << c.pbo);
        setenv("PSX_HD_CPU_RASTER", c.cpu_raster, 1);
        setenv("PSX_GL_PBO_UPLOAD", c.pbo, 1);
        env_reset_for_test();
        // The software rasteriser drew here; the GL target never saw it.
        for (int y = 100; y < 110; ++y)
            for (int x = 200; x < 233; ++x) vram[y * 1024 + x] = uint16_t(x * y + c.pbo[0] + 1);
        // 33 words make 66-byte rows, which are no multiple of GL's default row alignment of 4, so
        // a wrong alignment would shift every row after the first. The 0xFFFF fill shows words
        // that were not written.
        std::vector<uint16_t> got(33 * 10, 0xFFFF);
        ASSERT_TRUE(gl_renderer_fbo_peek(200, 100, 33, 10, got.data()));
        int same = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 33; ++x) same += got[y * 33 + x] == vram[(100 + y) * 1024 + 200 + x];
        // The drawn values start at 20000 + 49 and stay below 65536, so they never equal the zeros
        // in the target. The count is therefore all 33 x 10 = 330 words or none.
        EXPECT_EQ(same, c.from_cpu ? 330 : 0);
    }
    unsetenv("PSX_HD_CPU_RASTER");
    unsetenv("PSX_GL_PBO_UPLOAD");
    env_reset_for_test();
    gl_renderer_set_hd_texture_mode(0);
}

TEST_F(GlCoherence, PeekBoundsDisplayReadAndShutdownReadBack) {
    uint16_t* vram = gpu_get_vram();
    std::memset(vram, 0, 1024 * 512 * 2);
    vram[511 * 1024 + 1023] = 0x801F;  // red with the mask bit
    vram[0] = 0x7C00;                  // blue
    gl_renderer_bind_vram(vram);
    ASSERT_TRUE(init());
    struct Peek {
        int x, y, w, h;
        int ok;
    };
    // The area has to lie wholly inside VRAM and not be empty. 1000 + 24 columns and all 512 rows
    // reach the edge exactly and pass; peeks do not wrap as transfers do.
    const Peek peeks[] = {{1023, 511, 1, 1, 1}, {1024, 0, 1, 1, 0}, {0, 512, 1, 1, 0}, {-1, 0, 1, 1, 0},
                          {0, 0, 0, 1, 0},      {0, 0, 1025, 1, 0}, {1000, 0, 24, 512, 1}};
    std::vector<uint16_t> out(1024 * 512);
    for (const Peek& p : peeks) {
        SCOPED_TRACE(p.x);
        EXPECT_EQ(gl_renderer_fbo_peek(p.x, p.y, p.w, p.h, out.data()), p.ok);
    }
    ASSERT_TRUE(gl_renderer_fbo_peek(1023, 511, 1, 1, out.data()));
    EXPECT_EQ(out[0], 0x801F);

    uint32_t argb[4] = {};
    int w = 0, h = 0;
    // The pitch is in bytes and the capacity in pixels: two 4-byte pixels need 8 and the picture
    // needs 4. The answer is the number of pixels in the picture.
    EXPECT_EQ(gl_read_display_argb(0, 0, 2, 2, argb, 8, 4, &w, &h), 4);
    EXPECT_EQ(w, 2);
    // Blue is the top five colour bits of 0x7C00, all set: 31 x 8 = 0xF8. The low three bits stay
    // zero, and alpha is full.
    EXPECT_EQ(argb[0], 0xFF0000F8u);  // B in the low byte read as BGRA: 0xAARRGGBB
    EXPECT_EQ(argb[1], 0xFF000000u);
    uint32_t cap[4] = {};
    EXPECT_EQ(gl_renderer_capture_display_hires(cap, 8, 0, 0, 2, 2), 4);
    EXPECT_EQ(cap[0], argb[0]);
    EXPECT_EQ(gl_renderer_capture_display_hires(cap, 4, 0, 0, 2, 2), 0);
    uint16_t one = 0;
    EXPECT_EQ(gl_renderer_fbo_peek_deferred(1023, 511, 1, 1, &one), 1);
    EXPECT_EQ(one, 0x801F);
    EXPECT_EQ(gl_read_display_argb(0, 0, 2, 2, argb, 6, 4, &w, &h), 0);
    EXPECT_EQ(gl_read_display_argb(0, 0, 2, 2, argb, 8, 3, &w, &h), 0);

    // The read reaches (rows - 1) * pitch + width pixels: a pitch wider than
    // the picture needs that much room, and nothing past it or in the row
    // padding is written.
    struct Read {
        int w, h, pitch, capacity, answer;
    };
    const Read reads[] = {
        {2, 2, 8, 4, 4},    // rows packed: the picture's own size
        {2, 2, 16, 4, 0},   // four-pixel rows need 4 + 2
        {2, 2, 16, 5, 0},
        {2, 2, 16, 6, 4},   // exactly the reach
        {1, 3, 12, 7, 3},   // 2 x 3 + 1
        {1, 3, 12, 6, 0},
        {2, 2, 4, 16, 0},   // narrower than a row
        {2, 2, 10, 16, 0},  // not whole pixels
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + " pitch " + std::to_string(r.pitch) +
                     " capacity " + std::to_string(r.capacity));
        // 32 words are more than any read here may reach, so the marker value reveals a write past
        // the end as well as one in the padding.
        std::vector<uint32_t> buf(32, 0x12345678u);
        int rw = -1, rh = -1;
        EXPECT_EQ(gl_read_display_argb(0, 0, r.w, r.h, buf.data(), r.pitch, r.capacity, &rw, &rh), r.answer);
        const int stride = r.pitch / 4;
        for (int i = 0; i < 32; ++i) {
            // With a 2 x 2 picture and a 16-byte pitch, the words written are 0, 1, 4 and 5, while
            // 2 and 3 are padding. For a refused read the whole buffer counts as outside.
            const bool in_picture = r.answer && i / stride < r.h && i % stride < r.w;
            if (!in_picture) {
                EXPECT_EQ(buf[size_t(i)], 0x12345678u) << "word " << i;
            }
        }
        if (r.answer) {
            EXPECT_EQ(buf[0], argb[0]);
            EXPECT_EQ(rw, r.w);
            EXPECT_EQ(rh, r.h);
        } else {
            // A refused read leaves the reported size alone too, so the caller has to look at the
            // answer before using it.
            EXPECT_EQ(rw, -1);
        }
    }

    // Dual raster: a VRAM read never takes GL pixels.
    gl_renderer_set_cpu_auth_dual(1);
    const int v0[2] = {0, 0}, v1[2] = {10, 0}, v2[2] = {0, 10};
    mark_prim_dirty(v0, v1, 0, v2);
    // The processor has drawn the same primitive itself in this mode, so neither side is marked as
    // newer.
    EXPECT_EQ(g_gl_coherence.gpu_dirty, 0);
    EXPECT_FALSE(g_gl_coherence.cpu_dirty.valid);
    gl_renderer_set_cpu_auth_dual(0);

    // Shutdown leaves what GL drew in the processor copy.
    vram[0] = 0;
    // The processor's first word was just cleared without queueing an upload, so the target still
    // holds the blue. This mark makes GL the newer side, and without it shutdown would have
    // nothing to read back.
    mark_prim_dirty(v0, v1, 0, v2);
    EXPECT_EQ(g_gl_coherence.gpu_dirty, 1);
    gl_renderer_shutdown();
    EXPECT_EQ(vram[0], 0x7C00);
}

TEST_F(GlCoherence, SeventeenthRectangleUploadsTheFirstSixteen) {
    ASSERT_TRUE(init());
    gl_renderer_flush_cpu_uploads();
    const uint64_t before = gl_renderer_coh_total();
    // The columns between the rectangles keep them from merging. The seventeenth finds the queue
    // full and, as a pipeline exists, the sixteen before it are uploaded, leaving it alone in the
    // queue.
    for (int i = 0; i < 17; ++i) up_add(i * 20, 0, i * 20 + 5, 5);
    EXPECT_EQ(g_gl_coherence.up_nrects, 1);
    EXPECT_EQ(gl_renderer_coh_total() - before, 16u);
    GlCoherenceEvent e = {};
    // The count before the uploads is also the index of the first new event, which belongs to the
    // first rectangle: they go out in the order they were queued.
    ASSERT_TRUE(gl_renderer_coh_get(before, &e));
    EXPECT_EQ(e.kind, k_coh_flush);
    EXPECT_EQ(e.x2, 5);
    // Valid indexes end at the total minus one.
    EXPECT_FALSE(gl_renderer_coh_get(gl_renderer_coh_total(), &e));
}

}  // namespace

namespace {

// GP1(08h) display mode: 320 wide, 24-bit colour when `d24`.
void display_mode(bool d24) { gpu_write_gp1(0x08000000u | (d24 ? 0x10u : 0u)); }

TEST_F(GlCoherence, MovieBandReadsBackAsZeroAfterTheMovieEnds) {
    uint16_t* vram = gpu_get_vram();
    for (int i = 0; i < 1024 * 512; ++i) vram[i] = 0x1234;
    gl_renderer_bind_vram(vram);
    ASSERT_TRUE(init());
    gl_renderer_flush_cpu_uploads();
    display_mode(true);
    ASSERT_TRUE(gpu_display_is_depth24());
    // The policy acts on the display mode when it is called, so it has to run after each mode
    // change. In 24-bit mode it stops uploads to the target.
    depth24_upload_policy();
    EXPECT_EQ(g_gl_coherence.depth24_skip_up, 1);
    depth24_mark_scanout_band();
    ASSERT_TRUE(g_gl_coherence.d24_skip_fb.valid);
    const GlRect band = g_gl_coherence.d24_skip_fb;
    GpuDisplayInfo info = {};
    gpu_get_display_info(&info);
    // The band is measured in 16-bit words: 320 pixels x 3 bytes are 960 bytes, or 480 words, cut
    // off at the right edge of VRAM. The added 1 rounds an odd byte count up.
    EXPECT_EQ(band.x2 - band.x1 + 1, std::min((info.width * 3 + 1) / 2, 1024 - band.x1));  // 3 bytes a pixel
    // While the movie plays, drawing never makes GL the authority.
    const int v0[2] = {0, 0}, v1[2] = {5, 0}, v2[2] = {0, 5};
    mark_prim_dirty(v0, v1, 0, v2);
    EXPECT_EQ(g_gl_coherence.gpu_dirty, 0);

    display_mode(false);
    depth24_upload_policy();
    EXPECT_EQ(g_gl_coherence.depth24_skip_up, 0);
    EXPECT_FALSE(g_gl_coherence.d24_skip_fb.valid);
    // Leaving 24-bit mode cleared the skipped band, so reading back brings zeros inside it, while
    // the far corner outside keeps 0x1234.
    ensure_cpu();
    EXPECT_EQ(vram[band.y1 * 1024 + band.x1], 0);
    EXPECT_EQ(vram[band.y2 * 1024 + band.x2], 0);
    EXPECT_EQ(vram[511 * 1024 + 1023], 0x1234);
    // Puts the display mode back, which the GPU core would otherwise carry into later tests.
    gpu_power_on_reset();
}

TEST_F(GlCoherence, SamplingCheckPacksOnlyWhenTheDrawReadsDrawnPixels) {
    ASSERT_TRUE(init());
    gl_renderer_flush_cpu_uploads();
    struct Case {
        const char* what;
        int tx, ty, depth, clut_x, clut_y;
        bool bounds;
        int uv[4];
        bool packs;
    };
    // Drawn region: columns 100-199, rows 300-309.
    const Case cases[] = {
        {"15-bit page overlapping", 64, 256, 2, 0, 0, false, {}, true},
        {"15-bit page elsewhere", 256, 0, 2, 150, 305, false, {}, false},
        {"4-bit page of 64 columns stops short", 0, 256, 0, 0, 0, false, {}, false},
        {"4-bit palette row overlapping", 0, 0, 0, 190, 305, false, {}, true},
        {"4-bit palette of 16 words stops short", 0, 0, 0, 80, 305, false, {}, false},
        {"8-bit palette of 256 words reaches", 0, 0, 1, 0, 309, false, {}, true},
        {"UV bounds inside the page miss", 64, 256, 2, 0, 0, true, {0, 20, 0, 20}, false},
        {"UV bounds reaching the region", 64, 256, 2, 0, 0, true, {40, 60, 45, 50}, true},
        {"no page given, palette overlapping", -1, 0, 0, 100, 300, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set afresh for each case, because a case that packs clears it and the next would then
        // have nothing to overlap.
        g_gl_coherence.pack_dirty = {100, 300, 199, 309, 1};
        // Page width depends on depth: 64 columns at 4 bits, 256 at 15 bits. UV bounds narrow the
        // page: 40-60 by 45-50 on the page at (64, 256) is columns 104-124, rows 301-306, inside
        // the region. A 16-word palette from 80 ends at 95, short of column 100.
        flush_pack_if_sampling_rect(c.tx, c.ty, c.depth, c.clut_x, c.clut_y, c.bounds ? c.uv : nullptr);
        EXPECT_EQ(!g_gl_coherence.pack_dirty.valid, c.packs);
    }
    g_gl_coherence.pack_dirty = {};
}

}  // namespace

namespace {

TEST(GlCoherenceRing, KeepsTheLast65536Events) {
    // Three more events than the ring holds, then one of another kind, so the oldest entries are
    // overwritten and the newest can be told apart.
    for (uint32_t i = 0; i < k_gl_coh_ring_entries + 3; ++i) gl_coh_log(k_coh_fill, int(i & 1023), 1, 2, 3);
    gl_coh_log(k_coh_copy, 9, 8, 7, 6);
    const uint64_t total = gl_renderer_coh_total();
    GlCoherenceEvent e = {};
    struct Case {
        uint64_t back;  // index = total - back
        int ok;
    };
    // An index equal to the total has not been written yet. Going back 65536 gives the oldest
    // event still held, and one further is already overwritten.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{k_gl_coh_ring_entries, 1}, Case{k_gl_coh_ring_entries + 1, 0}}) {
        SCOPED_TRACE(c.back);
        EXPECT_EQ(gl_renderer_coh_get(total - c.back, &e), c.ok);
    }
    ASSERT_TRUE(gl_renderer_coh_get(total - 1, &e));
    EXPECT_EQ(e.kind, k_coh_copy);
    // Packs four coordinates into one number, 9000 + 800 + 70 + 6, so a swapped or lost field
    // changes the result.
    EXPECT_EQ(e.x1 * 1000 + e.y1 * 100 + e.x2 * 10 + e.y2, 9876);
    EXPECT_EQ(e.frame, uint32_t(g_frame_count));
    // This event exists, so the refusal is due to the missing output alone.
    EXPECT_FALSE(gl_renderer_coh_get(total - 2, nullptr));
}

}  // namespace
